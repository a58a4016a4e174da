// The standard streams on POSIX systems: what only they can show.
#include "Qv518io.h"
#include "streams_testing.h"
#include "system_posix.h"

#include <gtest/gtest.h>

#include "support/attached.h"
#include "support/deadline.h"
#include "support/process.h"
#include "support/streams.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace Qv518io;

using testing_support::Attached;
using testing_support::Row;
using testing_support::Standard;

volatile std::sig_atomic_t brokenPipeWrites = 0;

// Every write to a pipe nobody reads raises SIGPIPE, so counting the signals counts the write calls
// that were made.
TEST(WriteFailureTest, AfterTheFirstFailedWriteNoMoreAreMade)
{
    const Row bounded("a pipe without a reader", "its writes to fail");
    const testing_support::Pipe pipe = testing_support::MakePipe();
    testing_support::CloseStream(pipe.read);
    brokenPipeWrites = 0;
    const auto previous =
        std::signal(SIGPIPE, [](int) { brokenPipeWrites = brokenPipeWrites + 1; });
    {
        const Attached output(Standard::Output, pipe.write);
        ShowText("nobody reads this");
        for (int i = 0; i < 1000; ++i)
            ShowTextNumberLine("nor this ", i);
        EXPECT_EQ(detail::OutputFailure(), EPIPE);
    }
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(brokenPipeWrites, 1);
}

TEST(WriteFailureTest, AFullDeviceIsAWriteFailure)
{
    const Row bounded("/dev/full", "its write to fail");
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "no device that is always full (/dev/full) here";
    const Attached output(Standard::Output, full);
    ShowTextLine("lost");
    EXPECT_EQ(detail::OutputFailure(), ENOSPC);
}

// Standard streams that another program left in non-blocking mode: a read or write that would block
// waits until the stream is ready, and no byte is lost or reported as a failure.
TEST(NonBlockingStreamTest, ReadsWaitForTheirBytes)
{
    const Row bounded("a pipe in non-blocking mode", "its two lines and its end");
    const testing_support::Pipe pipe = testing_support::MakePipe();
    ASSERT_EQ(fcntl(static_cast<int>(pipe.read), F_SETFL, O_NONBLOCK), 0);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        testing_support::WriteTo(pipe.write, "late\nline");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        testing_support::WriteTo(pipe.write, "s\n");
        testing_support::CloseStream(pipe.write);
    });
    {
        const Attached input(Standard::Input, pipe.read);
        EXPECT_EQ(std::string(TakeLine().View()), "late");
        EXPECT_EQ(std::string(TakeLine().View()), "lines");
        EXPECT_EQ(detail::ReadByte(), -1);
        EXPECT_EQ(detail::InputFailure(), 0);
    }
    writer.join();
}

// A text far larger than a pipe holds, so the writes find it full.
const std::string kPipesWorth(std::size_t{4} << 20, 'w');

// Reads the whole of what arrives at `from` after `delay`, until its writing end is closed.
std::string ReadAllAfter(int from, std::chrono::milliseconds delay)
{
    std::this_thread::sleep_for(delay);
    std::string received;
    char block[4096];
    for (ssize_t got; (got = read(from, block, sizeof block)) > 0;)
        received.append(block, static_cast<std::size_t>(got));
    return received;
}

TEST(NonBlockingStreamTest, WritesWaitForRoom)
{
    const Row bounded("a pipe in non-blocking mode", "4 MiB to be written through it");
    const testing_support::Pipe pipe = testing_support::MakePipe();
    ASSERT_EQ(fcntl(static_cast<int>(pipe.write), F_SETFL, O_NONBLOCK), 0);
    std::string received;
    std::thread reader([&] {
        received = ReadAllAfter(static_cast<int>(pipe.read), std::chrono::milliseconds(50));
    });
    {
        const Attached output(Standard::Output, pipe.write);
        ShowTextLine(AnsiString(kPipesWorth));
        EXPECT_EQ(detail::OutputFailure(), 0);
    }
    reader.join();
    testing_support::CloseStream(pipe.read);
    EXPECT_EQ(received.size(), kPipesWorth.size() + 1);
    EXPECT_EQ(received, kPipesWorth + "\n");
}

// A write that the system takes only one byte of goes on from the byte after it. Linux's pipe,
// holding 65535 bytes in its 16 pages, takes one byte of a write of 4097 into the room left in its
// last page; found out on a pipe of its own first, as another system's pipe takes other counts.
TEST(NonBlockingStreamTest, AWriteTakenOneByteAtFirstGoesOnFromTheNext)
{
    const Row bounded("a pipe in non-blocking mode with one byte of room",
                      "a write of 4097 bytes through it");
    const auto fill = [](const testing_support::Pipe& pipe) {
        const int write = static_cast<int>(pipe.write);
        EXPECT_EQ(fcntl(write, F_SETFL, O_NONBLOCK), 0);
        const std::string page(4096, 'p');
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(::write(write, page.data(), page.size()), 4096);
        EXPECT_EQ(::write(write, page.data(), 4095), 4095);
    };
    // Made whole and then marked, as GCC 12 warns falsely of "a" + std::string + "c" at -O3 on
    // i386.
    std::string text(4097, 'b');
    text.front() = 'a';
    text.back() = 'c';
    {
        const testing_support::Pipe probe = testing_support::MakePipe();
        fill(probe);
        if (::write(static_cast<int>(probe.write), text.data(), text.size()) != 1)
            GTEST_SKIP() << "this system's pipe does not take one byte of the write";
        testing_support::CloseStream(probe.read);
        testing_support::CloseStream(probe.write);
    }
    const testing_support::Pipe pipe = testing_support::MakePipe();
    fill(pipe);
    std::string received;
    std::thread reader([&] {
        received = ReadAllAfter(static_cast<int>(pipe.read), std::chrono::milliseconds(50));
    });
    {
        const Attached output(Standard::Output, pipe.write);
        ShowText(AnsiString(text));
        EXPECT_EQ(detail::OutputFailure(), 0);
    }
    reader.join();
    testing_support::CloseStream(pipe.read);
    EXPECT_EQ(received.size(), 65535 + text.size());
    EXPECT_EQ(received.substr(65535), text);
}

// The processor time this thread has used so far.
std::chrono::nanoseconds ThreadTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// While a stream in non-blocking mode is not ready, a read or write of the library's waits for it
// without spinning: with the other end idle for a second, the call uses a small part of that second
// of processor time.
TEST(NonBlockingStreamTest, AWaitUsesNextToNoProcessorTime)
{
    constexpr std::chrono::milliseconds kIdle(1000);
    const struct {
        const char* label;
        bool reads; // a reply is read, or a text far larger than the pipe written
    } rows[] = {{"a read waiting for its reply", true}, {"a write waiting for room", false}};
    for (const auto& row : rows) {
        const Row bounded(row.label, row.reads ? "the reply" : "the write");
        const testing_support::Pipe pipe = testing_support::MakePipe();
        const auto waited = static_cast<int>(row.reads ? pipe.read : pipe.write);
        ASSERT_EQ(fcntl(waited, F_SETFL, O_NONBLOCK), 0);
        std::string received;
        std::thread other([&] {
            if (row.reads) {
                std::this_thread::sleep_for(kIdle);
                testing_support::WriteTo(pipe.write, "reply\n");
            } else {
                received = ReadAllAfter(static_cast<int>(pipe.read), kIdle);
            }
        });
        const auto before = ThreadTime();
        {
            const Attached stream(row.reads ? Standard::Input : Standard::Output, waited);
            if (row.reads)
                EXPECT_EQ(std::string(TakeLine().View()), "reply");
            else
                ShowText(AnsiString(kPipesWorth));
        }
        const auto used = ThreadTime() - before;
        other.join();
        testing_support::CloseStream(row.reads ? pipe.write : pipe.read);
        EXPECT_LT(used, kIdle / 4)
            << "the wait kept the processor busy for "
            << std::chrono::duration_cast<std::chrono::milliseconds>(used).count() << " ms";
        if (!row.reads) {
            EXPECT_EQ(received.size(), kPipesWorth.size());
        }
    }
}

// The address space the process holds, in bytes, as Linux states it (/proc/self/statm); 0 where
// nothing states it.
std::size_t AddressSpace()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    if (!(statm >> pages))
        return 0;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Why the address space that texts take cannot be followed here: nothing states it, it does not
// count a mapping made and undone (as under an emulator that keeps its own), or AddressSanitizer
// maps memory of its own as it goes. Empty where it can.
std::string AddressSpaceUnfollowed()
{
    if (testing_support::kAddressSanitizer)
        return "AddressSanitizer maps memory of its own as the texts come and go";
    constexpr std::size_t kProbe = std::size_t{64} << 20;
    const std::size_t before = AddressSpace();
    if (before == 0)
        return "nothing states the process's address space here (/proc/self/statm)";
    void* const mapped = mmap(nullptr, kProbe, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const std::size_t during = AddressSpace();
    munmap(mapped, kProbe);
    if (mapped == MAP_FAILED || during < before + kProbe || AddressSpace() != before)
        return "/proc/self/statm does not follow a mapping made and undone here";
    return {};
}

// Large texts take their memory from the system, a block each: one that grows where another lies
// just after it (made after that one, the system puts it just before) moves rather than writes
// over the other, and texts grown and freed give back all the address space they took, so that a
// process under an address-space limit runs out of memory no sooner for them.
TEST(LargeTextTest, GrowsPastAnotherAndGivesBackItsAddressSpace)
{
    const Row bounded("a large text grown past another", "the texts to grow");
    const std::string run(std::size_t{6} << 20, 'a');
    const std::string other(std::size_t{6} << 20, 'b');
    const std::string unfollowed = AddressSpaceUnfollowed();
    // Once before, so that the huge-page size has been read and the C heap has settled.
    AnsiString(run).Append(run);
    const std::size_t before = AddressSpace();
    {
        AnsiString first;
        first.Append(other);
        AnsiString second;
        for (int i = 0; i < 4; ++i)
            second.Append(run);
        EXPECT_TRUE(first.View() == other) << "the text made first was written over";
        EXPECT_EQ(second.View().size(), 4 * run.size());
        EXPECT_EQ(second.View().find_first_not_of('a'), std::string_view::npos);
    }
    if (!unfollowed.empty())
        GTEST_SKIP() << "the growth is checked, not the address space: " << unfollowed;
    EXPECT_EQ(AddressSpace(), before) << "address space left behind by texts freed";
}

// Once a read of a file on standard input has failed, where the file stands is not known any more:
// nothing is given back, even after a run (a nested one, say) has reported the failure and reads
// went on afresh. The block read first ends in two carriage returns, not yet consumed, which a
// give-back would return; then the descriptor is made a file that cannot be read, its offset well
// past its start, so the next read fails.
TEST(FailedReadTest, NothingIsGivenBackOnceAReadHasFailed)
{
    const Row bounded("a file made unreadable", "its reads and the give-back");
    const std::size_t block = detail::kReadLimit;
    const std::string input = "first\n" + std::string(block - 8, 'x') + "\r\rmore\n";
    const Attached attached(Standard::Input, testing_support::FileHolding(input));
    const int file = static_cast<int>(attached.Stream());
    EXPECT_EQ(std::string(TakeLine().View()), "first");

    std::string path = testing_support::TemporaryFolder() + "/qv518-unreadable-XXXXXX";
    const int made = mkstemp(path.data());
    ASSERT_GE(made, 0);
    const int unreadable = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    unlink(path.c_str());
    close(made);
    ASSERT_GE(unreadable, 0);
    testing_support::WriteTo(unreadable, std::string(1000, 'u'));
    ASSERT_EQ(dup2(unreadable, file), file);
    close(unreadable);

    EXPECT_EQ(TakeLine().Length(), static_cast<std::int64_t>(block - 8));
    EXPECT_EQ(detail::InputFailure(), EBADF);
    detail::TakeFailures();
    detail::GiveBackUnreadInput();
    EXPECT_EQ(lseek(file, 0, SEEK_CUR), 1000) << "given back after a failed read";
}

// A failed read is the failure of the run it happened in alone: once taken, the next run reads
// afresh, and where its reads succeed it has no read failure to report, though it never reaches the
// end of its input. The descriptor of standard input first cannot be read (a directory); between
// the runs a file takes its place (dup2), as a program may put one on its standard input.
TEST(FailedReadTest, TheNextRunWhoseReadsSucceedHasNoReadFailure)
{
    const Row bounded("a directory, then a file on the same descriptor", "its reads");
    const Attached attached(Standard::Input, testing_support::UnreadableStream());
    const int descriptor = static_cast<int>(attached.Stream());
    EXPECT_EQ(std::string(TakeLine().View()), "");
    EXPECT_EQ(detail::TakeFailures().input, EISDIR) << "the first run's read";

    const auto file = static_cast<int>(testing_support::FileHolding("line\nmore\n"));
    ASSERT_EQ(dup2(file, descriptor), descriptor);
    close(file);
    EXPECT_EQ(std::string(TakeLine().View()), "line");
    EXPECT_EQ(detail::TakeFailures().input, 0) << "the second run's reads, which succeeded";
}

// The wait that stands in where poll cannot wait on a descriptor (a macOS terminal), called
// directly: on a pipe and a pseudo-terminal in non-blocking mode, each made ready by another thread
// a little later, it returns once the read or write no longer would block, whatever the stack held
// before it.
struct Ends {
    int waited; // the end waited on, in non-blocking mode
    int other;  // the end the other thread uses
    short events;
};

struct WaitRow {
    const char* label;
    std::function<Ends()> open;
};

// Leaves the stack below the caller's frame full of set bits, so that a callee that reads memory
// of its frame it never set (a set of descriptors not cleared first) meets them.
[[gnu::noinline]] void DirtyTheStack()
{
    volatile unsigned char dirt[64 * 1024];
    for (std::size_t i = 0; i < sizeof dirt; ++i)
        dirt[i] = 0xff;
}

void ExpectReadyAfterTheWait(const WaitRow& row)
{
    const Row bounded(row.label, "the stream to be ready");
    const Ends ends = row.open();
    ASSERT_GE(ends.waited, 0);
    ASSERT_GE(ends.other, 0);
    ASSERT_EQ(fcntl(ends.waited, F_SETFL, O_NONBLOCK), 0);
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        char block[65536];
        if (ends.events == POLLIN)
            ASSERT_EQ(write(ends.other, "x\n", 2), 2);
        else
            ASSERT_GT(read(ends.other, block, sizeof block), 0);
    });
    DirtyTheStack();
    detail::system::WaitBySelect(ends.waited, ends.events);
    char byte = 'x';
    const ssize_t done =
        ends.events == POLLIN ? read(ends.waited, &byte, 1) : write(ends.waited, &byte, 1);
    EXPECT_EQ(done, 1) << "not ready after the wait: " << std::strerror(errno);
    other.join();
    close(ends.waited);
    close(ends.other);
}

TEST(WaitBySelectTest, WaitsUntilAPipeIsReady)
{
    const WaitRow rows[] = {
        {"a pipe, to read",
         [] {
             const testing_support::Pipe pipe = testing_support::MakePipe();
             return Ends{static_cast<int>(pipe.read), static_cast<int>(pipe.write), POLLIN};
         }},
        {"a full pipe, to write",
         [] {
             const testing_support::Pipe pipe = testing_support::MakePipe();
             const int write = static_cast<int>(pipe.write);
             fcntl(write, F_SETFL, O_NONBLOCK);
             const char block[4096] = {};
             while (::write(write, block, sizeof block) > 0) {
             }
             return Ends{write, static_cast<int>(pipe.read), POLLOUT};
         }},
    };
    for (const WaitRow& row : rows)
        ExpectReadyAfterTheWait(row);
}

TEST(WaitBySelectTest, WaitsUntilATerminalIsReady)
{
    if (const std::string missing = testing_support::TerminalMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    ExpectReadyAfterTheWait({"a pseudo-terminal, to read", [] {
                                 const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
                                 grantpt(master);
                                 unlockpt(master);
                                 const int terminal =
                                     open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
                                 return Ends{terminal, master, POLLIN};
                             }});
}

// RunProgram ignores the signals of output that cannot be written while the body runs, and gives
// back whatever the program had before: programs the body's caller starts later must not inherit an
// ignored SIGPIPE.
void CountingHandler(int) {}

struct Disposition {
    void (*handler)(int);
    int flags;
};

constexpr int kOutputSignals[] = {SIGPIPE, SIGXFSZ};
Disposition duringBody[2];

Disposition DispositionOf(int signal)
{
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    return {action.sa_handler, action.sa_flags & SA_RESTART};
}

void SetDisposition(int signal, Disposition disposition)
{
    struct sigaction action {};
    action.sa_handler = disposition.handler;
    action.sa_flags = disposition.flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

TEST(SignalDispositionTest, IsGivenBackWhenRunProgramReturns)
{
    struct Case {
        const char* label;
        Disposition before;
        bool nested;
    };
    const Case rows[] = {
        {"the default action", {SIG_DFL, 0}, false},
        {"a handler of the program's, restarting calls", {CountingHandler, SA_RESTART}, false},
        {"already ignored", {SIG_IGN, 0}, false},
        {"a handler, RunProgram inside RunProgram", {CountingHandler, 0}, true},
    };
    const Attached input(Standard::Input, testing_support::FileHolding(""));
    for (const Case& row : rows) {
        const Row bounded(row.label, "the run of an empty body");
        for (const int signal : kOutputSignals)
            SetDisposition(signal, row.before);
        auto body = [] {
            for (std::size_t i = 0; i < std::size(kOutputSignals); ++i)
                duringBody[i] = DispositionOf(kOutputSignals[i]);
            return 0;
        };
        const int status =
            row.nested ? RunProgram("outer",
                                    [] {
                                        const int inner = RunProgram("inner", [] { return 0; });
                                        for (std::size_t i = 0; i < std::size(kOutputSignals); ++i)
                                            duringBody[i] = DispositionOf(kOutputSignals[i]);
                                        return inner;
                                    })
                       : RunProgram("test", body);
        EXPECT_EQ(status, 0);
        for (std::size_t i = 0; i < std::size(kOutputSignals); ++i) {
            SCOPED_TRACE(kOutputSignals[i]);
            EXPECT_EQ(duringBody[i].handler, SIG_IGN);
            const Disposition after = DispositionOf(kOutputSignals[i]);
            EXPECT_EQ(after.handler, row.before.handler);
            EXPECT_EQ(after.flags, row.before.flags);
        }
    }
    for (const int signal : kOutputSignals)
        SetDisposition(signal, {SIG_DFL, 0});
}

} // namespace
