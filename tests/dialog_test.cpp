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

TEST(DialogTest, EachPromptIsVisibleBeforeTheReadAndTheRunWaitsForEnter)
{
    for (const DialogCase& row : Dialogs()) {
        SCOPED_TRACE(row.label);
        Session session = testing_support::StartOnPipes(row.program);
        std::string expected;
        for (const auto& [prompt, reply] : row.exchanges) {
            expected += prompt;
            ASSERT_TRUE(testing_support::WaitFor(session, prompt)) << session.seen;
            testing_support::Type(session, reply + "\n");
        }
        expected += row.report;
        ASSERT_TRUE(testing_support::WaitFor(session, row.report)) << session.seen;

        EXPECT_TRUE(testing_support::StaysOpen(session, 300ms)) << "ended before the closing Enter";
        testing_support::Type(session, "\n");
        EXPECT_EQ(testing_support::WaitForExit(session), 0);
        EXPECT_EQ(session.seen, expected);
    }
}

// Each line end the program writes reaches a terminal's screen as CR LF.
std::string OnScreen(const std::string& written)
{
    std::string screen;
    for (const char c : written)
        screen += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return screen;
}

// The same dialogs at a terminal, typed as a person types them: Enter sends
// a carriage return, the terminal echoes each reply, and the screen must show
// exactly the prompts, the echoed replies and the report.
TEST(TerminalTest, EachProgramRunsAtATerminalAndEndsOnEnter)
{
    for (const DialogCase& row : Dialogs()) {
        SCOPED_TRACE(row.label);
        Session session = testing_support::StartOnTerminal(row.program);
        std::string screen;
        for (const auto& [prompt, reply] : row.exchanges) {
            screen += prompt;
            ASSERT_TRUE(testing_support::WaitFor(session, screen)) << session.seen;
            testing_support::Type(session, reply + "\r");
            screen += reply + "\r\n";
        }
        screen += OnScreen(row.report);
        ASSERT_TRUE(testing_support::WaitFor(session, screen)) << session.seen;

        EXPECT_TRUE(testing_support::StaysOpen(session, 300ms)) << "ended before the closing Enter";
        testing_support::Type(session, "\r");
        EXPECT_EQ(testing_support::WaitForExit(session), 0);
        EXPECT_EQ(session.seen, screen + "\r\n");
    }
}

} // namespace
