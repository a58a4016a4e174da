// Each program in a live dialog over pipes: the test answers each prompt
// only once it is visible, with the program's input left open throughout,
// and the program must still be waiting after its report until Enter comes.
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
    std::vector<std::pair<std::string, std::string>> exchanges; // prompt, then the reply typed
    std::string report;
};

TEST(DialogTest, EachPromptIsVisibleBeforeTheReadAndTheRunWaitsForEnter)
{
    const DialogCase cases[] = {
        {"numberwalk",
         kNumberwalk,
         {{"Enter the first number: ", "1\n"},
          {"Enter the last number: ", "3\n"},
          {"Enter your favourate number: ", "2\n"}},
         NumberLine(1) + NumberLine(2) + kWinner + NumberLine(3)},
        {"nametally2", kNametally2, {{kTallyPrompt2, "Jo Ann\n"}}, Tally(5, 1, 4)},
        {"nametally1", kNametally1, {{kTallyPrompt1, "Jo Ann \n"}}, Tally(5, 1, 4)},
        {"glyphseek",
         kGlyphseek,
         {{"Enter your non-empty sentence: ", "The cat sat.\n"},
          {"Enter the letter to search for: ", "T\n"}},
         Found('T')},
    };
    for (const DialogCase& row : cases) {
        SCOPED_TRACE(row.label);
        Session session = testing_support::StartOnPipes(row.program);
        std::string expected;
        for (const auto& [prompt, reply] : row.exchanges) {
            expected += prompt;
            ASSERT_TRUE(testing_support::WaitFor(session, prompt)) << session.seen;
            testing_support::Type(session, reply);
        }
        expected += row.report;
        ASSERT_TRUE(testing_support::WaitFor(session, row.report)) << session.seen;

        EXPECT_TRUE(testing_support::StaysOpen(session, 300ms)) << "ended before the closing Enter";
        testing_support::Type(session, "\n");
        EXPECT_EQ(testing_support::WaitForExit(session), 0);
        EXPECT_EQ(session.seen, expected);
    }
}

} // namespace
