// Running the programs as real processes, for the tests. Every wait for a program has a deadline:
// one that is still running at its limit is killed, and the row fails, saying what it waited for.
#pragma once

#include "deadline.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

// What a finished run left behind.
struct Outcome {
    std::string out;
    std::string err;
    // The exit status, or 128 plus the signal number when a signal ended it.
    int status = -1;
    // Where the offset of the input file (or the named input) stood after the run; -1 when the
    // input was neither.
    std::int64_t inputOffset = -1;
    // With OutputKind::Recorded: what each write call wrote, in order.
    std::vector<std::string> writes;
};

// Where standard input comes from.
enum class InputKind {
    File,       // a file holding the bytes
    Pipe,       // a pipe that another process fills with the bytes, then closes
    Unreadable, // a stream every read of which fails
    Named,      // the file or device Streams::inputPath names, opened for reading (POSIX only)
};

// Where standard output goes.
enum class OutputKind {
    Captured,   // a file, read back into Outcome::out
    Full,       // a device that is always full (POSIX systems only)
    ClosedPipe, // a pipe whose reading end is closed
    Missing,    // no stream at all
    // A packet socket, which keeps the bytes of each write call apart: read back into Outcome::out
    // and, a call at a time, Outcome::writes. Only where kHasBlockStreams holds on a POSIX system.
    Recorded,
};

// Why a run's standard stream failed, as the system words it in English: the text itself, written
// out, never asked of the code under test.
enum class Failure { Unreadable, Full, ClosedPipe, Missing };
std::string ReasonFor(Failure failure);
// Whether the Windows programs run under wine, whose texts are its own.
extern const bool kUnderWine;
// Whether OutputKind::Full exists here (macOS and Windows have no such device; wine gives Linux's,
// /dev/full).
extern const bool kHasFullDevice;
// The emulator and its arguments that the programs run under, when they are built for another
// machine; empty when they run natively.
extern const std::vector<const char*> kEmulator;
// Whether this build runs under AddressSanitizer, which maps memory of its own as it goes and
// reserves far more address space than a limit allows.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
// Why an address-space limit of `limit` bytes (Streams::memoryLimit) would not bind a program
// started here; empty where it does. Found out, not assumed: a child process sets the limit, and a
// mapping larger than the limit must then be refused. A system that refuses the limit (macOS, below
// what dyld's shared cache already maps), or takes it without enforcing it, has none; nor has
// Windows. A row that needs the limit skips, saying why.
std::string MemoryLimitMissing(std::size_t limit);

// Why a program started here cannot run where an anonymous mapping with a descriptor other than -1
// is refused (Streams::anonymousMappingsWithoutDescriptor); empty where it can. Found out: a child
// sets the refusal, and then such a mapping must fail with EINVAL while one with -1 is made.
// Neither under an emulator, whose own calls the refusal would judge, nor on Windows.
std::string MappingFilterMissing();

// How a run starts: its standard streams, its arguments and its limits.
struct Streams {
    std::string input;
    InputKind inputKind = InputKind::File;
    // With InputKind::File: how many bytes of nothing come before the input in its file and after
    // it (a hole, which takes no room on disk), the program starting at the input's first byte. For
    // files past 2 GiB (POSIX only).
    std::uint64_t holeBefore = 0;
    std::uint64_t holeAfter = 0;
    std::string inputPath; // with InputKind::Named
    OutputKind outputKind = OutputKind::Captured;
    std::vector<std::string> arguments; // command-line arguments after the program's name
    // Variables the program is given besides the test process's own, each NAME=VALUE (LANG,
    // LC_ALL, LOCPATH and the like among them). The test's own LANG, LANGUAGE and LC_ settings are
    // not passed on (POSIX), so that a program runs in the C locale unless its row names another.
    std::vector<std::string> environment;
    std::size_t memoryLimit = 0; // address-space limit in bytes; 0 for none (MemoryLimitMissing)
    std::uint64_t fileSizeLimit = 0; // file-size limit in bytes; 0 for none (POSIX only)
    unsigned cpuSeconds = 0;         // CPU time limit in seconds; 0 for none (POSIX only)
    // Whether the program starts with SIGPIPE ignored, as its parent may leave it; otherwise it
    // starts with the default action (POSIX only).
    bool brokenPipeIgnored = false;
    // Whether the program is one of this machine's own (a tool such as localedef), started as it is
    // even where the tests start the programs they test through an emulator (POSIX only).
    bool machinesOwn = false;
    // Whether the program runs where an anonymous mapping whose descriptor is not -1 is refused
    // (support/mapping_filter.h); only where MappingFilterMissing() is empty (POSIX only).
    bool anonymousMappingsWithoutDescriptor = false;
    // A folder that becomes the root of the program's file system (chroot: root only), the
    // program's path then being one inside it; empty for none (POSIX only).
    std::string root;
    // How long the program may run: one still running then is killed, and the row fails, saying so.
    std::chrono::milliseconds limit = kProcessLimit;
};

// Runs `program` to its end with the given streams and gives what it wrote. A program still running
// at `streams.limit` is killed; the row fails, saying which program it was and what the test was
// waiting for (that it take its input, close its output or end), and an exception ends the test,
// whose other rows would wait as long. A limit, root or start that the system refuses the child
// fails the row the same way, with the system's message: the program never runs without what the
// row asked for.
Outcome RunProcess(const std::string& program, const Streams& streams);
inline Outcome RunProcess(const std::string& program, std::string input)
{
    Streams streams;
    streams.input = std::move(input);
    return RunProcess(program, streams);
}

// Runs `program`, copied alone into an empty folder that becomes the root of its file system
// (chroot: root only), with `input` in a file on standard input. POSIX systems only.
Outcome RunInEmptyRoot(const std::string& program, const std::string& input);

// A program running with its standard input and output connected to the test: over pipes, or over a
// pseudo-terminal whose screen the test reads. Each wait on it has a timeout; a session that ends
// while its program still runs (a failed ASSERT returns early) kills the program and closes its
// ends.
struct Session {
    std::string program;            // the program's path, as it was started
    std::intptr_t process = -1;     // the process id, or its handle on Windows; -1 once ended
    std::intptr_t toProgram = -1;   // what the test writes is the program's input
    std::intptr_t fromProgram = -1; // what the program writes, as the test sees it
    std::string seen;               // everything read from the program so far

    Session() = default;
    Session(Session&& other) noexcept
        : program(std::move(other.program)), process(std::exchange(other.process, -1)),
          toProgram(std::exchange(other.toProgram, -1)),
          fromProgram(std::exchange(other.fromProgram, -1)), seen(std::move(other.seen))
    {
    }
    Session& operator=(Session&&) = delete;
    ~Session();
};

Session StartOnPipes(const std::string& program);
// Where TerminalMissing() gives nothing; `arguments` after the program's name.
Session StartOnTerminal(const std::string& program);
Session StartOnTerminal(const std::string& program, const std::vector<std::string>& arguments);
// Why no pseudo-terminal can be opened here; empty where one can. Found out by opening one: Windows
// has none, nor has a system whose pseudo-terminals are not there to open (a chroot without
// /dev/pts mounted), and a test that needs one skips there, saying why. Any other failure to open
// one (no descriptors left) is the test's failure: it throws.
std::string TerminalMissing();

// Reads until `seen` ends with `expected` or `timeout` runs out; gives whether it does.
bool WaitFor(Session& session, std::string_view expected,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Reads whatever arrives within `quiet`; gives false if the program closed its output (ended)
// meanwhile.
bool StaysOpen(Session& session, std::chrono::milliseconds quiet);
// Writes `bytes` to the program's input. A program that has not taken them within `timeout` is
// killed, and the row fails, saying so; an exception ends the test, whose other rows would wait as
// long.
void Type(Session& session, std::string_view bytes,
          std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Closes the program's input and waits for the program to end; gives its status as in Outcome (-1
// if it did not end within `timeout`, and then it is killed).
int Finish(Session& session, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Waits for the program to end without closing its input.
int WaitForExit(Session& session, std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace testing_support
