// The programs as processes, in what only POSIX systems can show: limits on memory and file size,
// and the write calls one by one.
#include "programs.h"
#include "support/process.h"
#include "support/streams.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace programs;
using testing_support::Outcome;
using testing_support::RowLabel;
using testing_support::RunProcess;
using testing_support::Streams;

// Each reply a program reads is read whole, so one larger than the memory the process may have ends
// the run with a message and status 1, not with an abort, whichever reply it is. The rows are the
// program's dialog (tests/dialogs.txt) up to each of its replies, that reply made too large: the
// output is the prompts up to it. The sanitizers reserve far more address space than the limit
// allows, so the check runs in plain builds.
using OutOfMemoryTest = ProgramTest;

TEST_P(OutOfMemoryTest, AReplyTooLargeForMemoryIsReportedWithItsName)
{
    if (testing_support::kAddressSanitizer)
        GTEST_SKIP() << "address-space limits do not mix with AddressSanitizer";
    if (!testing_support::kEmulator.empty())
        GTEST_SKIP() << "an address-space limit binds the emulator, not the program it runs";
    const std::size_t limit = std::size_t{64} << 20;
    if (const std::string missing = testing_support::MemoryLimitMissing(limit); !missing.empty())
        GTEST_SKIP() << missing;
    const Dialog& dialog = DialogOf(GetParam());
    std::string repliesBefore;
    std::string prompts;
    for (std::size_t reply = 0; reply < dialog.exchanges.size(); ++reply) {
        const RowLabel labelled("reply " + std::to_string(reply + 1) + " too large");
        prompts += dialog.exchanges[reply].prompt;
        Streams streams;
        streams.input = repliesBefore + std::string(160 << 20, '7') + "\n";
        streams.memoryLimit = limit;
        const Outcome outcome = RunProcess(dialog.Path(), streams);
        EXPECT_EQ(outcome.out, prompts);
        EXPECT_EQ(outcome.err, dialog.name + ": out of memory\n");
        EXPECT_EQ(outcome.status, 1);
        repliesBefore += dialog.exchanges[reply].reply + "\n";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, OutOfMemoryTest, EachProgram(), ProgramName);

// A file that reaches its size limit fails the write that crosses it; the program is not killed by
// the signal the system sends for it.
TEST(FileSizeLimitTest, IsAWriteErrorNotADeath)
{
    Streams streams;
    streams.input = "1\n100000\n0\n\n";
    streams.fileSizeLimit = 4096;
    const Outcome outcome = RunProcess(Numberwalk(), streams);
    std::string walk = WalkPrompts();
    for (int i = 1; walk.size() < 8192; ++i)
        walk += NumberLine(i);
    EXPECT_EQ(outcome.out, walk.substr(0, 4096));
    EXPECT_EQ(outcome.err, "numberwalk: write error: File too large\n");
    EXPECT_EQ(outcome.status, 1);
}

// Once its output has failed, numberwalk stops walking: with all 2^32 numbers to walk and its
// output a pipe nobody reads, it ends with the write error well inside a CPU limit that the whole
// walk would take many times over (about a minute even with every write dropped). What is seen is
// the end within the limit: a walk that stopped some way after the failure would end within it too,
// since the walk's writes, once dropped, make no call that anything outside the process could
// count.
TEST(NumberwalkTest, AWalkOfEveryNumberEndsWithinACpuLimitOnceOutputHasFailed)
{
    Streams streams;
    streams.input = "-2147483648\n2147483647\n0\n\n";
    streams.outputKind = testing_support::OutputKind::ClosedPipe;
    streams.cpuSeconds = 10;
    const Outcome outcome = RunProcess(Numberwalk(), streams);
    EXPECT_EQ(outcome.err, "numberwalk: write error: " +
                               testing_support::ReasonFor(testing_support::Failure::ClosedPipe) +
                               "\n");
    EXPECT_EQ(outcome.status, 1);
}

// Outside RunProgram the process's own SIGPIPE disposition applies: early writes its first prompt
// from a global constructor, to a pipe whose reader has gone. With the default action the signal
// ends it there; where SIGPIPE is ignored, the write is dropped and remembered, and the first run
// reports it.
TEST(OutsideARunTest, AWriteToAPipeWithoutReaderFollowsTheSigpipeDisposition)
{
    const struct {
        const char* label;
        bool ignored;
        std::string err;
        int status;
    } rows[] = {
        {"the default action", false, "", 128 + SIGPIPE},
        {"SIGPIPE ignored", true,
         "early: write error: " + testing_support::ReasonFor(testing_support::Failure::ClosedPipe) +
             "\n",
         1},
    };
    for (const auto& row : rows) {
        const RowLabel labelled(row.label);
        Streams streams;
        streams.input = "Ada\n12\n\n";
        streams.outputKind = testing_support::OutputKind::ClosedPipe;
        streams.brokenPipeIgnored = row.ignored;
        const Outcome outcome = RunProcess(EARLY_EXAMPLE_PATH, streams);
        EXPECT_EQ(outcome.err, row.err);
        EXPECT_EQ(outcome.status, row.status);
    }
}

// Each write operation of the library reaches the system as one write call, its text and number
// composed first, so nothing is left in a buffer and no line arrives in pieces.
using WriteCallTest = ProgramTest;

TEST_P(WriteCallTest, EachWriteOperationIsOneWriteCall)
{
    if (!testing_support::kHasBlockStreams)
        GTEST_SKIP() << "no packet sockets (SOCK_SEQPACKET) to keep the write calls apart here";
    const Dialog& dialog = DialogOf(GetParam());
    // Each prompt, then each write of the report.
    std::vector<std::string> writes;
    for (const Exchange& exchange : dialog.exchanges)
        writes.push_back(exchange.prompt);
    writes.insert(writes.end(), dialog.writes.begin(), dialog.writes.end());
    testing_support::Streams streams;
    streams.input = dialog.Input();
    streams.outputKind = testing_support::OutputKind::Recorded;
    const Outcome outcome = testing_support::RunProcess(dialog.Path(), streams);
    EXPECT_EQ(outcome.writes, writes);
    EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, WriteCallTest, EachProgram(), ProgramName);

// Reading the system's huge-page size, which the first text of a process does, leaves no descriptor
// open behind it, whichever descriptor it got.
TEST(DescriptorTest, ALargeTextLeavesNoDescriptorOpen)
{
    const struct {
        const char* label;
        std::vector<std::string> arguments;
    } rows[] = {
        {"standard input open", {}},
        // The size is then read through descriptor 0, which must be closed again: left open, it
        // would be read as the program's input.
        {"standard input closed", {"closed-input"}},
    };
    for (const auto& row : rows) {
        const RowLabel labelled(row.label);
        Streams streams;
        streams.arguments = row.arguments;
        const Outcome outcome = RunProcess(DESCRIPTORS_PROGRAM_PATH, streams);
        ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        if (outcome.out == "no size to read\n")
            GTEST_SKIP() << "the system states no huge-page size "
                            "(/sys/kernel/mm/transparent_hugepage/hpage_pmd_size) to read";
        int before = -1;
        int after = -1;
        ASSERT_EQ(std::sscanf(outcome.out.c_str(), "%d %d", &before, &after), 2) << outcome.out;
        EXPECT_EQ(after, before);
    }
}

// A static program needs nothing of the system it runs on: it runs its dialog alone in an empty
// root, no C library, loader or locale beside it.
// Input that ended stays ended for the runs after: a program that runs RunProgram twice
// (runs_program.cpp), its input a terminal where the user ends the input (Ctrl-D) at the first
// read, ends its second run's read at once, instead of waiting for more typing.
TEST(RunsInOneProcessTest, InputEndedAtATerminalStaysEndedForTheNextRun)
{
    if (const std::string missing = testing_support::TerminalMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    const RowLabel labelled("read-twice at a terminal, the input ended at the first read");
    testing_support::Session session =
        testing_support::StartOnTerminal(RUNS_PROGRAM_PATH, {"read-twice"});
    testing_support::Type(session, "\x04");
    EXPECT_TRUE(testing_support::WaitFor(session, "second gave 0\r\n")) << session.seen;
    EXPECT_EQ(testing_support::WaitForExit(session), 0);
    EXPECT_EQ(session.seen, "first gave 0\r\nsecond gave 0\r\n");
}

using StaticProgramTest = ProgramTest;

TEST_P(StaticProgramTest, RunsInAnEmptyRoot)
{
    if (!QV518_STATIC_PROGRAMS)
        GTEST_SKIP() << "the programs are linked dynamically here (the static presets, and the "
                        "musl one, link them static)";
    if (!testing_support::kEmulator.empty())
        GTEST_SKIP() << "the emulator the programs run under would not be in the empty root";
    if (geteuid() != 0)
        GTEST_SKIP() << "chroot into an empty root needs root";
    const Dialog& dialog = DialogOf(GetParam());
    const Outcome outcome = testing_support::RunInEmptyRoot(dialog.Path(), dialog.Input());
    EXPECT_EQ(outcome.out, dialog.Output());
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, StaticProgramTest, EachProgram(), ProgramName);

} // namespace
