// Each program in a live dialog, over pipes and at a terminal: the test
// answers each prompt only once it is visible, with the program's input left
// open throughout, and the program must still be waiting after its report
// until Enter comes.
#include "programs.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace programs;
using namespace std::chrono_literals;
using testing_support::Session;

struct DialogCase {
    const char* label;
    const std::string& program;
    std::vector<std::pair<std::string, std::string>>
        exchanges; // prompt, then the reply before Enter
    std::string report;
};

const std::vector<DialogCase>& Dialogs()
{
    static const std::vector<DialogCase> cases = {
        {"numberwalk",
         kNumberwalk,
         {{"Enter the first number: ", "1"},
          {"Enter the last number: ", "3"},
          {"Enter your favourate number: ", "2"}},
         NumberLine(1) + NumberLine(2) + kWinner + NumberLine(3)},
        {"nametally2", kNametally2, {{kTallyPrompt2, "Jo Ann"}}, Tally(5, 1, 4)},
        {"nametally1", kNametally1, {{kTallyPrompt1, "Jo Ann "}}, Tally(5, 1, 4)},
        {"glyphseek",
         kGlyphseek,
         {{"Enter your non-empty sentence: ", "The cat sat."},
          {"Enter the letter to search for: ", "T"}},
         Found('T')},
    };
    return cases;
}

// How the test is connected to the program: what it sends for Enter, and
// what it sees of its own typing and of the program's line ends.
struct Connection {
    Session (*start)(const std::string& program);
    std::string enter;
    bool echoes;         // typed replies appear on the screen, each with CR LF
    std::string lineEnd; // how a newline the program writes arrives
};

const Connection kPipes{testing_support::StartOnPipes, "\n", false, kLineEnd};
// A terminal as a person uses it: Enter sends a carriage return, the terminal
// echoes each reply, and every line end reaches the screen as CR LF.
const Connection kTerminal{testing_support::StartOnTerminal, "\r", true, "\r\n"};

std::string WithLineEnds(const std::string& written, const std::string& lineEnd)
{
    std::string arrived;
    for (const char c : written)
        arrived += c == '\n' ? lineEnd : std::string(1, c);
    return arrived;
}

// Answers each prompt only once everything up to it has arrived, then checks
// that the program is still waiting after its report and ends on Enter.
void PlayDialog(const DialogCase& row, const Connection& connection)
{
    SCOPED_TRACE(row.label);
    Session session = connection.start(row.program);
    std::string expected;
    for (const auto& [prompt, reply] : row.exchanges) {
        expected += prompt;
        ASSERT_TRUE(testing_support::WaitFor(session, expected)) << session.seen;
        testing_support::Type(session, reply + connection.enter);
        if (connection.echoes)
            expected += reply + "\r\n";
    }
    expected += WithLineEnds(row.report, connection.lineEnd);
    ASSERT_TRUE(testing_support::WaitFor(session, expected)) << session.seen;

    EXPECT_TRUE(testing_support::StaysOpen(session, 300ms)) << "ended before the closing Enter";
    testing_support::Type(session, connection.enter);
    EXPECT_EQ(testing_support::WaitForExit(session), 0);
    if (connection.echoes)
        expected += "\r\n";
    EXPECT_EQ(session.seen, expected);
}

TEST(DialogTest, EachPromptIsVisibleBeforeTheReadAndTheRunWaitsForEnter)
{
    for (const DialogCase& row : Dialogs())
        PlayDialog(row, kPipes);
}

TEST(TerminalTest, EachProgramRunsAtATerminalAndEndsOnEnter)
{
    if (!testing_support::kHasTerminal)
        GTEST_SKIP() << "no pseudo-terminal to run the programs on here";
    for (const DialogCase& row : Dialogs())
        PlayDialog(row, kTerminal);
}

} // namespace
