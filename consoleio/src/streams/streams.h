// The standard streams: standard input in text mode, read in large blocks, and standard output
// written through at once. The same contract holds on every system; system.h is what each system
// provides beneath it. Internal to the library and not installed: the library's operations are
// built on it (streams_testing.h adds what only the tests and fuzz targets use).
//
// The line rules, stated here in full for the library's maintainers (man/line-rules.man states them
// for users, in qv518io(3) and qv518(7); every other text refers to one of these):
// - every carriage return (13) is dropped wherever it stands, so a line may end in CR LF;
// - a Ctrl-Z byte (26) ends the input for good: neither it nor anything after it is delivered;
// - a newline (10) ends a line; it is consumed and never delivered;
// - every other byte is delivered as it came: zero bytes, tabs and bytes of 128 and up alike. A
//   line may be of any length, and a last line without a newline is still a line.
// A failed read counts as the end of the input and is remembered until the failures are taken
// (TakeFailures).
//
// Output: every write reaches the system as one call (on Windows, output of more than 4 KiB may
// take several), retried after a short write or an interruption, each newline byte sent as the
// system's line end. A write that fails is dropped and remembered; from then on every write is
// dropped at once, without a system call, until the failures are taken. Writing allocates no
// memory. On POSIX systems a write to a pipe whose reader has gone fails only where the process
// ignores SIGPIPE (RunProgram does while its body runs); under the default action the signal ends
// the process.
#pragma once

#include "handle.h"

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace Qv518io::detail {

// The room a line is read into. A line is read into the room of its text: kFirstRoom first, as
// nearly every reply is short, then kDirectRoom more at a time (or more, where the text gives it).
// Room of kDirectRoom and more is filled by the system directly, at most kReadLimit a read, which
// is also the size of the block that standard input is read into otherwise: a line far longer than
// a block is never copied twice.
inline constexpr std::size_t kFirstRoom = 120;
inline constexpr std::size_t kDirectRoom = 64 * 1024;
inline constexpr std::size_t kReadLimit = 256 * 1024;

// Consumes and gives the next byte of standard input (a newline included), or -1 at its end.
int ReadByte();

// How a call to TakeLinePart ended.
struct LinePart {
    std::size_t count = 0; // bytes of the line put into the room
    bool complete = false; // the newline was consumed, or the input has ended
};

// Moves the next bytes of the current line of standard input into `room`, at most `size` of them,
// by the line rules, and consumes them; stops after the newline or at the end of the input. When
// nothing is held back and the room is kDirectRoom or more, reads from the system straight into it.
// Waits only when no byte is there.
LinePart TakeLinePart(char* room, std::size_t size);

// Writes the pieces, one after the other, to standard output as one write call, each newline byte
// in them sent as the system's line end.
void WriteOutput(std::initializer_list<std::string_view> pieces);

// Writes the pieces to standard error as WriteOutput writes them, whatever became of standard
// output. A failure there has nowhere left to be reported and is given up quietly.
void WriteError(std::initializer_list<std::string_view> pieces) noexcept;

// The error code of the first write to standard output that failed since the failures were last
// taken (or since the start), or 0 when none did.
int OutputFailure() noexcept;

// What failed since the failures were last taken.
struct Failures {
    int input = 0;  // the error code of the first read that failed, or 0
    int output = 0; // as OutputFailure gives it
};

// Gives the failures and forgets them, so that each is reported once: from now on the next read and
// the next write try their streams afresh, and input that a failed read ended is no longer at its
// end.
Failures TakeFailures();

// Writes "<name>: <what>: <reason>" and a line end to standard error, as WriteError writes, the
// reason being the system's text for `error`: where standard error is a Windows console, every
// character of it as the user's language has it; to a file, a pipe or a terminal, its bytes as
// system::ErrorText gives them. Allocates nothing; a line that cannot be written is given up
// quietly.
void WriteFailure(std::string_view name, std::string_view what, int error) noexcept;

// When standard input is a regular file, moves its offset back to just after the last byte
// consumed, so that whatever runs next reads on from there, by the rule that qv518io(3), INPUT,
// states in full: which carriage returns and Ctrl-Z bytes count as consumed, and that nothing is
// moved once a read of the input has failed (here: until input is attached anew). A pipe or a
// terminal is left alone.
void GiveBackUnreadInput();

} // namespace Qv518io::detail
