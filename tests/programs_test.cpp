// Each program as a real process: bytes on standard input, exact bytes on standard output and
// standard error, and the exit status.
#include "error_path.h"
#include "programs.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace programs;
using namespace std::string_literals;
using testing_support::Failure;
using testing_support::InputKind;
using testing_support::Outcome;
using testing_support::OutputKind;
using testing_support::RowLabel;
using testing_support::RunProcess;
using testing_support::Streams;

struct ProcessCase {
    const char* label;
    std::string input;
    std::string out;
    std::string err;
    int status;
    // Where the run leaves a file on its standard input; -1 where the row does not say.
    std::int64_t offset = -1;
};

// Runs the row with its input in a file and again through a pipe whose writer closes after the last
// byte; the two must not differ.
void ExpectRun(const std::string& program, const ProcessCase& row)
{
    const RowLabel labelled(row.label);
    for (const InputKind kind : {InputKind::File, InputKind::Pipe}) {
        const RowLabel input(kind == InputKind::File ? "input from a file"
                                                     : "input through a pipe");
        Streams streams;
        streams.input = row.input;
        streams.inputKind = kind;
        const Outcome outcome = RunProcess(program, streams);
        EXPECT_EQ(outcome.out, AsWritten(row.out));
        EXPECT_EQ(outcome.err, AsWritten(row.err));
        EXPECT_EQ(outcome.status, row.status);
        if (kind == InputKind::File && row.offset >= 0) {
            EXPECT_EQ(outcome.inputOffset, row.offset) << "where the input file was left";
        }
    }
}

std::string Walk(std::int64_t first, std::int64_t last, std::int64_t favourite)
{
    std::string lines;
    for (std::int64_t i = first; i <= last; ++i)
        lines += NumberLine(i) + (i == favourite ? kWinner : "");
    return lines;
}

const std::string kNotValid = " is not a valid integer value\n";

std::vector<ProcessCase> WalkCases()
{
    const std::string prompts = WalkPrompts();
    return {
        {"favourite inside the range", "1\n3\n2\n\n", prompts + Walk(1, 3, 2), "", 0},
        {"one number that is the favourite", "5\n5\n5\n\n", prompts + Walk(5, 5, 5), "", 0},
        {"first greater than last", "3\n1\n2\n\n", prompts, "", 0},
        {"favourite outside the range", "1\n3\n7\n\n", prompts + Walk(1, 3, 7), "", 0},
        {"negative numbers", "-2\n0\n-1\n\n", prompts + Walk(-2, 0, -1), "", 0},
        {"replies that are not numbers count as 0", "abc\n2\n\n\n", prompts + Walk(0, 2, 0), "", 0},
        {"the rest of a reply is ignored", "1x\n2.9\n2 and more\n\n", prompts + Walk(1, 2, 2), "",
         0},
        {"CR LF replies", "1\r\n2\r\n1\r\n\r\n", prompts + Walk(1, 2, 1), "", 0},
        {"walk ends after the largest number", "2147483645\n2147483647\n2147483647\n\n",
         prompts + Walk(2147483645, 2147483647, 2147483647), "", 0},
        {"walk from the smallest number", "-2147483648\n-2147483647\n0\n\n",
         prompts + Walk(-2147483648LL, -2147483647, 0), "", 0},
        {"empty input: every reply is 0, no wait", "", prompts + Walk(0, 0, 0), "", 0},
        {"input ends after the first reply", "2\n", prompts + Walk(2, 0, 0), "", 0},
        {"input ends after the second reply", "-1\n1\n", prompts + Walk(-1, 1, 0), "", 0},
        {"last reply without a newline", "1\n2\n2", prompts + Walk(1, 2, 2), "", 0},
        {"byte 26 ends the input",
         "1\n\x1a"
         "5\n5\n",
         prompts + Walk(1, 0, 0), "", 0},
        {"closing wait takes one byte, the rest is left", "1\n1\n0\nxyz\nmore\n",
         prompts + Walk(1, 1, 0), "", 0, 7},
        {"first reply too large", "99999999999\n1\n2\n\n",
         "Enter the first number: ", "numberwalk: '99999999999'" + kNotValid, 1},
        {"favourite too small", "1\n2\n-2147483649 x\n\n", prompts,
         "numberwalk: '-2147483649'" + kNotValid, 1},
        {"last reply one past the largest", "1\n2147483648\n",
         "Enter the first number: Enter the last number: ", "numberwalk: '2147483648'" + kNotValid,
         1},
    };
}

// numberwalk's own tests.
using NumberwalkTest = ProgramTest;

TEST_P(NumberwalkTest, WritesTheWalkForEachReply)
{
    const std::string numberwalk = Numberwalk();
    for (const ProcessCase& row : WalkCases())
        ExpectRun(numberwalk, row);
}

// The program's dialog (tests/dialogs.txt), its replies from a file and through a pipe.
using DialogRunTest = ProgramTest;

TEST_P(DialogRunTest, RunsItsDialog)
{
    const Dialog& dialog = DialogOf(GetParam());
    ExpectRun(dialog.Path(), {dialog.name.c_str(), dialog.Input(), dialog.Output(), "", 0});
}

// Command-line arguments and the environment are ignored: the dialog, with arguments that read as
// options, replies and files, and with variables a console program might consult (its language,
// its terminal and its width, a strict POSIX mode, one of the library's name), gives the same
// bytes.
TEST_P(DialogRunTest, GivesTheSameBytesWithArgumentsAndVariables)
{
    const Dialog& dialog = DialogOf(GetParam());
    const RowLabel labelled(dialog.name);
    Streams streams;
    streams.input = dialog.Input();
    streams.arguments = {"--help", "-", "5", "x y", "", "/dev/null"};
    streams.environment = {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8", "LANGUAGE=de", "TERM=dumb",
                           "COLUMNS=10",       "POSIXLY_CORRECT=1",  "QV518IO=1"};
    const Outcome outcome = RunProcess(dialog.Path(), streams);
    EXPECT_EQ(outcome.out, AsWritten(dialog.Output()));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, DialogRunTest, EachProgram(), ProgramName);

TEST_P(NumberwalkTest, AWalkOfAMillionNumbers)
{
    // A million write calls, each waited for by the reader of the output: the walk is given the
    // time that many calls take on a loaded machine, under the sanitizers or an emulator, rather
    // than a dialog's.
    Streams streams;
    streams.input = "1\n1000000\n999999\n\n";
    streams.limit = std::chrono::minutes(3);
    const Outcome outcome = RunProcess(Numberwalk(), streams);
    EXPECT_EQ(outcome.out, AsWritten(WalkPrompts() + Walk(1, 1'000'000, 999'999)));
    EXPECT_EQ(outcome.status, 0);
}

TEST_P(NumberwalkTest, IgnoresCommandLineArguments)
{
    Streams streams;
    streams.input = "1\n2\n2\n\n";
    streams.arguments = {"--help", "5", "-"};
    const Outcome outcome = RunProcess(Numberwalk(), streams);
    EXPECT_EQ(outcome.out, AsWritten(WalkPrompts() + Walk(1, 2, 2)));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, NumberwalkTest, OneProgram("numberwalk"), ProgramName);

// Output that cannot be written and input that cannot be read must not end as a success; the run
// itself goes on as far as it can, and the message carries the program's own name.
void ExpectWriteError(const Dialog& dialog, OutputKind kind, Failure reason)
{
    const RowLabel labelled(testing_support::ReasonFor(reason));
    Streams streams;
    streams.input = dialog.Input();
    streams.outputKind = kind;
    const Outcome outcome = RunProcess(dialog.Path(), streams);
    EXPECT_EQ(outcome.err, AsWritten(dialog.name + ": write error: " +
                                     testing_support::ReasonFor(reason) + "\n"));
    EXPECT_EQ(outcome.status, 1);
}

using StreamFailureTest = ProgramTest;

TEST_P(StreamFailureTest, ReportsStreamsThatFail)
{
    const Dialog& dialog = DialogOf(GetParam());
    ExpectWriteError(dialog, OutputKind::ClosedPipe, Failure::ClosedPipe);
    ExpectWriteError(dialog, OutputKind::Missing, Failure::Missing);

    const RowLabel labelled("unreadable input");
    Streams unreadable;
    unreadable.inputKind = InputKind::Unreadable;
    const Outcome outcome = RunProcess(dialog.Path(), unreadable);
    EXPECT_EQ(outcome.out, AsWritten(dialog.Prompts() + dialog.ended));
    EXPECT_EQ(outcome.err, AsWritten(dialog.name + ": read error: " +
                                     testing_support::ReasonFor(Failure::Unreadable) + "\n"));
    EXPECT_EQ(outcome.status, 1);
}

TEST_P(StreamFailureTest, ReportsAFullDevice)
{
    if (!testing_support::kHasFullDevice)
        GTEST_SKIP() << "no device that is always full (/dev/full) here";
    ExpectWriteError(DialogOf(GetParam()), OutputKind::Full, Failure::Full);
}

INSTANTIATE_TEST_SUITE_P(Programs, StreamFailureTest, EachProgram(), ProgramName);

// A run hands the rest of a file on its standard input to whatever reads it next, as `{ nametally2;
// cat; } < replies` does: the offset stands just after the closing wait's byte (or the line that
// failed). Each program plays its dialog with more lines after it, and the rows of its own that the
// table has.
using InputFileTest = ProgramTest;

TEST_P(InputFileTest, LeavesTheRestOfItsInputFile)
{
    const struct {
        const char* program;
        const char* label;
        std::string input;
        std::int64_t offset;
    } cases[] = {
        {"numberwalk", "stopped by a number too large", "1\n99999999999\n3\n\n", 14},
        {"nametally2", "CR LF", "Jo Ann\r\n\r\nmore\r\n", 10},
        {"nametally1", "a closing byte that is no newline", "Jo Ann \nx\nmore\n", 9},
        {"glyphseek", "byte 26 left unread", "cat\na\n\x1amore", 6},
        {"nametally2", "a name longer than a block", std::string(600'000, 'a') + "\n\nmore\n",
         600'002},
    };
    const Dialog& dialog = DialogOf(GetParam());
    {
        const RowLabel labelled("its dialog, then more lines");
        const Outcome outcome = RunProcess(dialog.Path(), dialog.Input() + "more\nlines\n");
        EXPECT_EQ(outcome.inputOffset, static_cast<std::int64_t>(dialog.Input().size()));
    }
    for (const auto& row : cases) {
        if (!Listed(row.program))
            ADD_FAILURE() << "a row for " << row.program << ", which programs.txt does not list";
        if (row.program != GetParam())
            continue;
        const RowLabel labelled(row.label);
        const Outcome outcome = RunProcess(ProgramPath(row.program), row.input);
        EXPECT_EQ(outcome.inputOffset, row.offset);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, InputFileTest, EachProgram(), ProgramName);

// ---------------------------------------------------------------- name tallies

// The input and the counts each edition reports for it. The first edition never examines the
// reply's last byte, so the two differ exactly when that byte is not a space.
struct TallyCase {
    const char* label;
    std::string input;
    std::int64_t letters2, vowels2, consonants2;
    std::int64_t letters1, vowels1, consonants1;
};

// A reply, its newline and the closing Enter.
std::string Reply(const std::string& reply)
{
    return reply + "\n\n";
}

const TallyCase kTallyCases[] = {
    {"name", Reply("John Smith"), 9, 2, 7, 8, 2, 6},
    {"name and the trailing space", Reply("John Smith "), 9, 2, 7, 9, 2, 7},
    {"two trailing spaces", Reply("John Smith  "), 9, 2, 7, 9, 2, 7},
    {"empty line", Reply(""), 0, 0, 0, 0, 0, 0},
    {"a single space", Reply(" "), 0, 0, 0, 0, 0, 0},
    {"a single byte", Reply("a"), 1, 1, 0, 0, 0, 0},
    {"a single byte and a space", Reply("a "), 1, 1, 0, 1, 1, 0},
    {"upper-case vowels are consonants", Reply("Anna"), 4, 1, 3, 3, 0, 3},
    {"every vowel in both cases", Reply("AEIOU aeiou"), 10, 5, 5, 9, 4, 5},
    {"digits and punctuation", Reply("R2-D2"), 5, 0, 5, 4, 0, 4},
    {"a tab is a consonant", Reply("Jo\tAnn"), 6, 1, 5, 5, 1, 4},
    {"NUL and high bytes are consonants", Reply("a\0\xe9u"s), 4, 2, 2, 3, 1, 2},
    {"CR LF line end", Reply("Jo Ann\r"), 5, 1, 4, 4, 1, 3},
    {"spaces inside are not counted", Reply("  a  b  "), 2, 1, 1, 2, 1, 1},
    {"a long name", Reply(testing_support::Repeat("John Smith ", 1000)), 9000, 2000, 7000, 9000,
     2000, 7000},
    {"a long reply of every class, last byte examined or not",
     Reply(testing_support::Repeat("aeiou AEIOU\t\xff", 400) + "z"), 4801, 2000, 2801, 4800, 2000,
     2800},
    // Input that ends early: every reply then empty, no wait.
    {"no reply at all", "", 0, 0, 0, 0, 0, 0},
    {"reply without a newline", "Eve", 3, 1, 2, 2, 0, 2},
    {"byte 26 inside the reply",
     "Ev\x1a"
     "e\n\n",
     2, 0, 2, 1, 0, 1},
};

using Nametally2Test = ProgramTest;
using Nametally1Test = ProgramTest;

TEST_P(Nametally2Test, CountsTheReply)
{
    for (const TallyCase& row : kTallyCases) {
        ExpectRun(Nametally2(),
                  {row.label, row.input,
                   TallyPrompt2() + TallyReport(row.letters2, row.vowels2, row.consonants2), "",
                   0});
    }
}

TEST_P(Nametally1Test, CountsTheReply)
{
    for (const TallyCase& row : kTallyCases) {
        ExpectRun(Nametally1(),
                  {row.label, row.input,
                   TallyPrompt1() + TallyReport(row.letters1, row.vowels1, row.consonants1), "",
                   0});
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Nametally2Test, OneProgram("nametally2"), ProgramName);
INSTANTIATE_TEST_SUITE_P(Programs, Nametally1Test, OneProgram("nametally1"), ProgramName);

// ---------------------------------------------------------------- letter search

struct SeekCase {
    const char* label;
    std::string input;
    std::string report;
};

// The sentence and the letter, each with its newline, and the closing Enter.
std::string Replies(const std::string& sentence, const std::string& letter)
{
    return sentence + "\n" + letter + "\n\n";
}

const SeekCase kSeekCases[] = {
    {"found inside", Replies("The cat sat.", "t"), Found('t')},
    {"found at the first byte", Replies("The cat sat.", "T"), Found('T')},
    {"found at the last byte", Replies("Go", "o"), Found('o')},
    {"not found", Replies("The cat sat.", "z"), NotFound('z')},
    {"case matters", Replies("abc", "A"), NotFound('A')},
    {"only the first byte of the reply", Replies("The cat", "cat"), Found('c')},
    {"only the first byte of the reply, absent", Replies("dog", "cat"), NotFound('c')},
    {"a space is found", Replies("a b", " "), Found(' ')},
    {"a space is not found", Replies("ab", " "), NotFound(' ')},
    {"empty letter reply quotes the newline", Replies("abc", ""), NotFound('\n')},
    {"empty sentence", Replies("", "a"), NotFound('a')},
    {"NUL letter", Replies("a\0b"s, "\0"s), Found('\0')},
    {"high byte found", Replies("caf\xe9", "\xe9"), Found('\xe9')},
    {"high byte not found", Replies("cafe", "\xe9"), NotFound('\xe9')},
    {"CR LF replies", Replies("Go\r", "o\r"), Found('o')},
    {"a digit", Replies("R2-D2", "2"), Found('2')},
    // Input that ends early: every reply then empty, no wait.
    {"no replies", "", NotFound('\n')},
    {"sentence only", "Go\n", NotFound('\n')},
    {"letter reply without a newline", "Go\no", Found('o')},
};

using GlyphseekTest = ProgramTest;

TEST_P(GlyphseekTest, ReportsWhetherTheLetterOccurs)
{
    const std::string glyphseek = Glyphseek();
    const std::string prompts = SeekPrompts();
    for (const SeekCase& row : kSeekCases)
        ExpectRun(glyphseek, {row.label, row.input, prompts + row.report, "", 0});
}

INSTANTIATE_TEST_SUITE_P(Programs, GlyphseekTest, OneProgram("glyphseek"), ProgramName);

// The rows of the error path: what the body of error_path_program does and what the run then says.
struct ErrorPathCase {
    const char* mode;
    OutputKind output;
    std::string err;
};

// The rows, and with `noMemoryLeft` one more, where the library's own allocation is the one that
// fails.
std::vector<ErrorPathCase> ErrorPathCases(bool noMemoryLeft)
{
    const std::string name = error_path::kName;
    std::vector<ErrorPathCase> rows = {
        {"unknown", OutputKind::Captured, name + ": stopped by an error of unknown kind\n"},
        {"message", OutputKind::Captured, name + ": " + error_path::LongMessage() + "\n"},
        {"memory", OutputKind::Captured, name + ": out of memory\n"},
        {"write-error", OutputKind::ClosedPipe,
         name + ": write error: " + testing_support::ReasonFor(Failure::ClosedPipe) + "\n"},
    };
    if (noMemoryLeft)
        rows.push_back({"memory-in-unit", OutputKind::Captured, name + ": out of memory\n"});
    return rows;
}

// Runs each row of the error path with `streams` (its input, output and arguments set here), the
// program's memory exhausted first where `noMemoryLeft` says, and checks that the failure is said
// in full, the status is 1, and the input after the one line consumed is given back.
void ExpectErrorPaths(Streams streams, bool noMemoryLeft)
{
    for (const ErrorPathCase& row : ErrorPathCases(noMemoryLeft)) {
        const RowLabel labelled(row.mode);
        streams.input = "first\nsecond\n";
        streams.arguments = {row.mode};
        if (noMemoryLeft)
            streams.arguments.push_back("exhausted");
        streams.outputKind = row.output;
        const Outcome outcome = RunProcess(ERROR_PATH_PROGRAM_PATH, streams);
        EXPECT_EQ(outcome.err, AsWritten(row.err));
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.inputOffset, 6) << "the input after the first line was not given back";
    }
}

// With every allocation by operator new failing while the run ends, each failure is still said in
// full. (ExhaustedMemoryTest, on POSIX systems, makes the C library's allocations fail too.)
TEST(ErrorPathTest, EachFailureIsReportedWhileOperatorNewFails)
{
    ExpectErrorPaths({}, false);
}

// With no memory left at all, the C library's allocations and the library's own failing as well as
// operator new, each failure is still said in full: the program takes all the memory an
// address-space limit leaves it before it fails.
TEST(ErrorPathTest, EachFailureIsReportedWithNoMemoryLeft)
{
    if (testing_support::kAddressSanitizer)
        GTEST_SKIP() << "address-space limits do not mix with AddressSanitizer";
    if (!testing_support::kEmulator.empty())
        GTEST_SKIP() << "an address-space limit binds the emulator, not the program it runs";
    Streams streams;
    streams.memoryLimit = std::size_t{256} << 20;
    if (const std::string missing = testing_support::MemoryLimitMissing(streams.memoryLimit);
        !missing.empty())
        GTEST_SKIP() << missing;
    ExpectErrorPaths(streams, true);
}

// Each failure is reported once, by the first run to end after it: a program that runs RunProgram
// more than once (runs_program.cpp) gets each run's own report, and a run that meets no failure
// reports none.
TEST(RunsInOneProcessTest, EachRunReportsTheFailuresUpToItsEnd)
{
    const std::string written = testing_support::ReasonFor(Failure::ClosedPipe);
    const std::string read = testing_support::ReasonFor(Failure::Unreadable);
    const struct {
        const char* mode;
        InputKind input;
        OutputKind output;
        std::string err;
    } rows[] = {
        {"write-then-clean", InputKind::File, OutputKind::ClosedPipe,
         "runs: write error: " + written + "\nfirst gave 1\nsecond gave 3\n"},
        {"write-twice", InputKind::File, OutputKind::ClosedPipe,
         "runs: write error: " + written + "\nfirst gave 1\nruns: write error: " + written +
             "\nsecond gave 1\n"},
        {"nested", InputKind::File, OutputKind::ClosedPipe,
         "inner: write error: " + written + "\ninner gave 1\nouter gave 0\n"},
        // The outer body gave SIGPIPE its default action again: the inner run ignores it all the
        // same.
        {"nested-default", InputKind::File, OutputKind::ClosedPipe,
         "inner: write error: " + written + "\ninner gave 1\nouter gave 0\n"},
        // The global constructor's read fails before the first run.
        {"read-twice", InputKind::Unreadable, OutputKind::Captured,
         "runs: read error: " + read + "\nfirst gave 1\nruns: read error: " + read +
             "\nsecond gave 1\n"},
    };
    for (const auto& row : rows) {
        const RowLabel labelled(row.mode);
        Streams streams;
        streams.inputKind = row.input;
        streams.outputKind = row.output;
        streams.arguments = {row.mode};
        const Outcome outcome = RunProcess(RUNS_PROGRAM_PATH, streams);
        EXPECT_EQ(outcome.err, AsWritten(row.err));
        EXPECT_EQ(outcome.status, 0);
    }
}

} // namespace
