// Running the programs as real processes, for the tests.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace testing_support {

// What a finished run left behind.
struct Outcome {
    std::string out;
    std::string err;
    // The exit status, or 128 plus the signal number when a signal ended it.
    int status = -1;
};

// How a run starts: where its standard streams come from and go to (apart
// from the usual captured files), its arguments and its limits.
struct Streams {
    std::string input;                  // bytes on standard input (a file holding them)
    std::string inputPath;              // instead of `input`: open this path for reading
    std::string outputPath;             // instead of capturing: open this path for writing
    bool closeOutput = false;           // start with standard output closed
    std::vector<std::string> arguments; // command-line arguments after the program's name
    std::size_t memoryLimit = 0;        // address-space limit in bytes; 0 for none
};

// Runs `program` to its end with the given streams and gives what it wrote.
Outcome RunProcess(const std::string& program, const Streams& streams);
inline Outcome RunProcess(const std::string& program, std::string input)
{
    Streams streams;
    streams.input = std::move(input);
    return RunProcess(program, streams);
}

// Runs `program` with `input` on standard input and standard output a packet
// socket, which keeps the bytes of each write call apart: gives what each
// write call wrote, in order.
std::vector<std::string> RunRecordingWrites(const std::string& program, const std::string& input);

// A program running with its standard input and output connected to the
// test: over pipes, or over a pseudo-terminal whose screen the test reads.
struct Session {
    pid_t pid = -1;
    int toProgram = -1;   // what the test writes is the program's input
    int fromProgram = -1; // what the program writes, as the test sees it
    std::string seen;     // everything read from the program so far
};

Session StartOnPipes(const std::string& program);
Session StartOnTerminal(const std::string& program);

// Reads until `seen` ends with `expected` or `timeout` runs out; gives
// whether it does.
bool WaitFor(Session& session, std::string_view expected,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Reads whatever arrives within `quiet`; gives false if the program closed
// its output (ended) meanwhile.
bool StaysOpen(Session& session, std::chrono::milliseconds quiet);
// Writes `bytes` to the program's input.
void Type(Session& session, std::string_view bytes);
// Closes the program's input and waits for the program to end; gives its
// status as in Outcome (-1 if it did not end within `timeout`, and then it is
// killed).
int Finish(Session& session, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Waits for the program to end without closing its input.
int WaitForExit(Session& session, std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace testing_support
