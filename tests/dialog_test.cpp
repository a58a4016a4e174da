// Each program in a live dialog over pipes: the test answers each prompt
// only once it is visible, with the program's input left open throughout.
#include "programs.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace programs;
using namespace std::chrono_literals;
using testing_support::Session;

TEST(DialogTest, NumberwalkAnswersEachPromptAndWaitsForEnter)
{
    Session session = testing_support::StartOnPipes(kNumberwalk);
    ASSERT_TRUE(testing_support::WaitFor(session, "Enter the first number: ")) << session.seen;
    testing_support::Type(session, "1\n");
    ASSERT_TRUE(testing_support::WaitFor(session, "Enter the last number: ")) << session.seen;
    testing_support::Type(session, "3\n");
    ASSERT_TRUE(testing_support::WaitFor(session, "Enter your favourate number: ")) << session.seen;
    testing_support::Type(session, "2\n");
    const std::string walk = NumberLine(1) + NumberLine(2) + kWinner + NumberLine(3);
    ASSERT_TRUE(testing_support::WaitFor(session, walk)) << session.seen;

    EXPECT_TRUE(testing_support::StaysOpen(session, 300ms)) << "ended before the closing Enter";
    testing_support::Type(session, "\n");
    EXPECT_EQ(testing_support::WaitForExit(session), 0);
    EXPECT_EQ(session.seen, kWalkPrompts + walk);
}

} // namespace
