// The programs under test (programs.txt), their dialogs (dialogs.txt) and the texts they write.
// Each is looked up when a test asks for it, never while the test program starts: a program that
// programs.txt no longer lists fails the tests that name it, and only those.
#pragma once

#include "programs_list.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace programs {

// How a newline the programs write arrives: alone, or as CR LF on Windows.
inline const std::string kLineEnd = QV518_LINE_END;

// `text` as the programs write it: each newline byte as kLineEnd.
inline std::string AsWritten(std::string_view text)
{
    return testing_support::WithLineEnds(text, kLineEnd);
}

// Where the build put the program `name` of programs.txt; throws for a name it does not list, which
// fails the test that asked.
inline std::string ProgramPath(std::string_view name)
{
    for (const auto& [listed, path] : kProgramList)
        if (listed == name)
            return std::string(path);
    throw std::invalid_argument("not a program of programs.txt: " + std::string(name));
}

// ---------------------------------------------------------------- tests of each program

// A test of a program: its parameter is the program's name. A suite of them, instantiated as
//     INSTANTIATE_TEST_SUITE_P(Programs, SUITE, EachProgram(), ProgramName);
// has one test for each program of programs.txt, named for it (Programs/SUITE.TEST/numberwalk),
// which CTest labels with the program's name (tests/CMakeLists.txt). A suite of one program's own
// tests is instantiated over that program alone, with OneProgram("numberwalk").
using ProgramTest = testing::TestWithParam<std::string>;

inline auto EachProgram()
{
    std::vector<std::string> names;
    for (const auto& [name, path] : kProgramList)
        names.emplace_back(name);
    return testing::ValuesIn(names);
}

inline auto OneProgram(const char* name)
{
    return testing::Values(std::string(name));
}

inline std::string ProgramName(const testing::TestParamInfo<std::string>& info)
{
    return info.param;
}

// ---------------------------------------------------------------- dialogs

// One prompt of a dialog and the reply typed to it.
struct Exchange {
    std::string prompt;
    std::string reply; // the bytes typed before Enter
};

// A program's dialog, as tests/dialogs.txt gives it.
struct Dialog {
    std::string name; // the program under test
    std::vector<Exchange> exchanges;
    std::vector<std::string> writes; // each write call of the report, in order
    std::string ended;               // the report when the input ends at once

    // The replies as standard input: each with its newline, then the closing Enter.
    std::string Input() const
    {
        std::string input;
        for (const Exchange& exchange : exchanges)
            input += exchange.reply + "\n";
        return input + "\n";
    }
    // Every prompt, one after the other.
    std::string Prompts() const
    {
        std::string prompts;
        for (const Exchange& exchange : exchanges)
            prompts += exchange.prompt;
        return prompts;
    }
    // The report, as the program writes it (each newline before AsWritten).
    std::string Report() const
    {
        std::string report;
        for (const std::string& write : writes)
            report += write;
        return report;
    }
    // Everything written when the replies come from a file: the prompts, then the report.
    std::string Output() const { return Prompts() + Report(); }
    // Where the build put the program.
    std::string Path() const { return ProgramPath(name); }
};

} // namespace programs

#include "dialogs_list.h"

namespace programs {

// Whether programs.txt lists the program `name`.
inline bool Listed(std::string_view name)
{
    return std::any_of(std::begin(kProgramList), std::end(kProgramList),
                       [name](const auto& program) { return program.first == name; });
}

// Every dialog of tests/dialogs.txt, in its order.
inline const std::vector<Dialog>& AllDialogs()
{
    return kDialogs;
}

// The dialog of the program `name`; throws where dialogs.txt has none, which fails the test that
// asked.
inline const Dialog& DialogOf(std::string_view name)
{
    for (const Dialog& dialog : AllDialogs())
        if (dialog.name == name)
            return dialog;
    throw std::invalid_argument("dialogs.txt has no dialog for " + std::string(name));
}

// ---------------------------------------------------------------- the reports

// numberwalk
inline std::string Numberwalk()
{
    return ProgramPath("numberwalk");
}
inline std::string WalkPrompts()
{
    return DialogOf("numberwalk").Prompts();
}
inline const std::string kWinner = " You are winner because your number came up";
inline std::string NumberLine(std::int64_t n)
{
    return "\nThe number = " + std::to_string(n);
}

// nametally2 and nametally1
inline std::string Nametally2()
{
    return ProgramPath("nametally2");
}
inline std::string Nametally1()
{
    return ProgramPath("nametally1");
}
inline std::string TallyPrompt2()
{
    return DialogOf("nametally2").Prompts();
}
inline std::string TallyPrompt1()
{
    return DialogOf("nametally1").Prompts();
}
// The report a name tally writes for these counts.
inline std::string TallyReport(std::int64_t letters, std::int64_t vowels, std::int64_t consonants)
{
    return "Number of letters in your name is " + std::to_string(letters) +
           "\nNumber of vowels in your name is " + std::to_string(vowels) +
           "\nNumber of consonants in your name is " + std::to_string(consonants) + "\n";
}

// glyphseek
inline std::string Glyphseek()
{
    return ProgramPath("glyphseek");
}
inline std::string SeekPrompts()
{
    return DialogOf("glyphseek").Prompts();
}
inline std::string Found(char letter)
{
    return "Yes, the letter \"" + std::string(1, letter) + "\" is found in your sentence\n";
}
inline std::string NotFound(char letter)
{
    return "No, the letter \"" + std::string(1, letter) + "\" is not found in your sentence\n";
}

} // namespace programs
