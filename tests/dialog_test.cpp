// Each program in a live dialog (tests/dialogs.txt), over pipes and at a terminal: the test answers
// each prompt only once it is visible, with the program's input left open throughout, so a prompt
// written after its read began would leave the dialog stuck; and the program must still be waiting
// after its report until Enter comes.
#include "programs.h"
#include "support/process.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace programs;
using namespace std::chrono_literals;
using testing_support::RowLabel;
using testing_support::Session;

// How the test is connected to the program: what it sends for Enter, and what it sees of its own
// typing and of the program's line ends.
struct Connection {
    Session (*start)(const std::string& program);
    std::string enter;
    bool echoes;         // typed replies appear on the screen, each with CR LF
    std::string lineEnd; // how a newline the program writes arrives
};

const Connection kPipes{testing_support::StartOnPipes, "\n", false, kLineEnd};
// A terminal as a person uses it: Enter sends a carriage return, the terminal echoes each reply,
// and every line end reaches the screen as CR LF.
const Connection kTerminal{testing_support::StartOnTerminal, "\r", true, "\r\n"};

// Answers each prompt only once everything up to it has arrived, then checks that the program is
// still waiting after its report and ends on Enter.
void PlayDialog(const Dialog& dialog, const Connection& connection)
{
    const RowLabel labelled(dialog.name);
    Session session = connection.start(dialog.Path());
    std::string expected;
    for (const auto& [prompt, reply] : dialog.exchanges) {
        expected += prompt;
        ASSERT_TRUE(testing_support::WaitFor(session, expected)) << session.seen;
        testing_support::Type(session, reply + connection.enter);
        if (connection.echoes)
            expected += reply + "\r\n";
    }
    expected += testing_support::WithLineEnds(dialog.Report(), connection.lineEnd);
    ASSERT_TRUE(testing_support::WaitFor(session, expected)) << session.seen;

    EXPECT_TRUE(testing_support::StaysOpen(session, 300ms)) << "ended before the closing Enter";
    testing_support::Type(session, connection.enter);
    EXPECT_EQ(testing_support::WaitForExit(session), 0);
    if (connection.echoes)
        expected += "\r\n";
    EXPECT_EQ(session.seen, expected);
}

using DialogTest = ProgramTest;

TEST_P(DialogTest, EachPromptIsVisibleBeforeTheReadAndTheRunWaitsForEnter)
{
    PlayDialog(DialogOf(GetParam()), kPipes);
}

using TerminalTest = ProgramTest;

TEST_P(TerminalTest, RunsAtATerminalAndEndsOnEnter)
{
    if (const std::string missing = testing_support::TerminalMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    PlayDialog(DialogOf(GetParam()), kTerminal);
}

INSTANTIATE_TEST_SUITE_P(Programs, DialogTest, EachProgram(), ProgramName);
INSTANTIATE_TEST_SUITE_P(Programs, TerminalTest, EachProgram(), ProgramName);

} // namespace
