// Each program as a real process: bytes on standard input, exact bytes on
// standard output and standard error, and the exit status.
#include "programs.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace programs;
using namespace std::string_literals;
using testing_support::Outcome;
using testing_support::RunProcess;
using testing_support::Streams;

struct ProcessCase {
    const char* label;
    std::string input;
    std::string out;
    std::string err;
    int status;
};

void ExpectRun(const std::string& program, const ProcessCase& row)
{
    SCOPED_TRACE(row.label);
    const Outcome outcome = RunProcess(program, row.input);
    EXPECT_EQ(outcome.out, row.out);
    EXPECT_EQ(outcome.err, row.err);
    EXPECT_EQ(outcome.status, row.status);
}

std::string Walk(std::int64_t first, std::int64_t last, std::int64_t favourite)
{
    std::string lines;
    for (std::int64_t i = first; i <= last; ++i)
        lines += NumberLine(i) + (i == favourite ? kWinner : "");
    return lines;
}

const std::string kNotValid = " is not a valid integer value\n";

const ProcessCase kWalkCases[] = {
    {"favourite inside the range", "1\n3\n2\n\n", kWalkPrompts + Walk(1, 3, 2), "", 0},
    {"one number that is the favourite", "5\n5\n5\n\n", kWalkPrompts + Walk(5, 5, 5), "", 0},
    {"first greater than last", "3\n1\n2\n\n", kWalkPrompts, "", 0},
    {"favourite outside the range", "1\n3\n7\n\n", kWalkPrompts + Walk(1, 3, 7), "", 0},
    {"negative numbers", "-2\n0\n-1\n\n", kWalkPrompts + Walk(-2, 0, -1), "", 0},
    {"replies that are not numbers count as 0", "abc\n2\n\n\n", kWalkPrompts + Walk(0, 2, 0), "",
     0},
    {"the rest of a reply is ignored", "1x\n2.9\n2 and more\n\n", kWalkPrompts + Walk(1, 2, 2), "",
     0},
    {"CR LF replies", "1\r\n2\r\n1\r\n\r\n", kWalkPrompts + Walk(1, 2, 1), "", 0},
    {"walk ends after the largest number", "2147483645\n2147483647\n2147483647\n\n",
     kWalkPrompts + Walk(2147483645, 2147483647, 2147483647), "", 0},
    {"walk from the smallest number", "-2147483648\n-2147483647\n0\n\n",
     kWalkPrompts + Walk(-2147483648LL, -2147483647, 0), "", 0},
    {"empty input: every reply is 0, no wait", "", kWalkPrompts + Walk(0, 0, 0), "", 0},
    {"last reply without a newline", "1\n2\n2", kWalkPrompts + Walk(1, 2, 2), "", 0},
    {"byte 26 ends the input",
     "1\n\x1a"
     "5\n5\n",
     kWalkPrompts + Walk(1, 0, 0), "", 0},
    {"closing wait takes one byte, the rest is left", "1\n1\n0\nxyz\nmore\n",
     kWalkPrompts + Walk(1, 1, 0), "", 0},
    {"first reply too large", "99999999999\n1\n2\n\n",
     "Enter the first number: ", "numberwalk: '99999999999'" + kNotValid, 1},
    {"favourite too small", "1\n2\n-2147483649 x\n\n", kWalkPrompts,
     "numberwalk: '-2147483649'" + kNotValid, 1},
    {"last reply one past the largest", "1\n2147483648\n",
     "Enter the first number: Enter the last number: ", "numberwalk: '2147483648'" + kNotValid, 1},
};

TEST(NumberwalkTest, WritesTheWalkForEachReply)
{
    for (const ProcessCase& row : kWalkCases)
        ExpectRun(kNumberwalk, row);
}

TEST(NumberwalkTest, AWalkOfAMillionNumbers)
{
    const Outcome outcome = RunProcess(kNumberwalk, "1\n1000000\n999999\n\n");
    EXPECT_EQ(outcome.out, kWalkPrompts + Walk(1, 1'000'000, 999'999));
    EXPECT_EQ(outcome.status, 0);
}

struct FailureCase {
    const char* label;
    Streams streams;
    std::string out;
    std::string err;
};

// Output that cannot be written and input that cannot be read must not end
// as a success; the run itself goes on as far as it can.
TEST(NumberwalkTest, ReportsStreamsThatFail)
{
    Streams full;
    full.input = "1\n3\n2\n\n";
    full.outputPath = "/dev/full";
    Streams closed;
    closed.input = "1\n1\n1\n\n";
    closed.closeOutput = true;
    Streams directory;
    directory.inputPath = "/";

    const FailureCase cases[] = {
        {"output to a full disk", full, "", "numberwalk: write error: No space left on device\n"},
        {"output closed", closed, "", "numberwalk: write error: Bad file descriptor\n"},
        {"input a directory", directory, kWalkPrompts + Walk(0, 0, 0),
         "numberwalk: read error: Is a directory\n"},
    };
    for (const FailureCase& row : cases) {
        SCOPED_TRACE(row.label);
        const Outcome outcome = RunProcess(kNumberwalk, row.streams);
        EXPECT_EQ(outcome.out, row.out);
        EXPECT_EQ(outcome.err, row.err);
        EXPECT_EQ(outcome.status, 1);
    }
}

} // namespace
