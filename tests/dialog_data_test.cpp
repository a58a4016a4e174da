// The tests' own data: tests/dialogs.txt holds a dialog for each program of programs.txt, and
// none for another.
#include "programs.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace programs;

// Each program that programs.txt lists has a dialog in dialogs.txt, which
// every test that runs the programs plays.
using DialogListTest = ProgramTest;

TEST_P(DialogListTest, HasADialogForTheProgram)
{
    const bool found = std::any_of(AllDialogs().begin(), AllDialogs().end(),
                                   [&](const Dialog& dialog) { return dialog.name == GetParam(); });
    EXPECT_TRUE(found) << "dialogs.txt has no dialog for " << GetParam();
}

// A dialog of a program that programs.txt does not list (renamed or removed)
// would be played by no test.
TEST(DialogFileTest, EachDialogIsOfAProgramOfProgramsTxt)
{
    for (const Dialog& dialog : AllDialogs())
        EXPECT_TRUE(Listed(dialog.name)) << "dialogs.txt has a dialog for " << dialog.name
                                         << ", which programs.txt does not list";
}

INSTANTIATE_TEST_SUITE_P(Programs, DialogListTest, EachProgram(), ProgramName);

} // namespace
