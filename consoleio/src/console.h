// The console streams: standard input in text mode, read in large blocks,
// and standard output written through at once. The same contract holds on
// every system; src/system.h is what each system provides beneath it.
// Internal to the unit and not installed: the unit's operations are built on
// it, and the tests and fuzz targets use it to attach streams of their own.
//
// Input: every carriage return (13) is dropped wherever it stands; a byte 26
// ends the input for good, and neither it nor anything after it is delivered.
// A failed read counts as the end of the input and is remembered.
//
// Output: every write reaches the system as one call (on Windows, output of
// more than 4 KiB may take several), retried after a short write or an
// interruption, each newline byte sent as the system's line end. A failed write is
// dropped and remembered; from then on every write is dropped at once,
// without a system call, and the run goes on. Writing allocates no memory.
#pragma once

#include "handle.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace Qv518io::detail {

// The line rules of the input, applied once, wherever the bytes lie.
struct Scan {
    enum class Stop {
        Bytes,     // every byte given was used
        Newline,   // a newline ended the line; it was used, not delivered
        EndOfText, // a byte 26 ends the input; it and what follows are not used
        Room,      // a byte or newline to deliver is next, and the room is full
    };
    std::size_t used = 0;    // raw bytes used, carriage returns among them
    std::size_t written = 0; // bytes delivered into the room
    std::size_t kept = 0;    // raw bytes up to the last one delivered or the newline; 0 for none
    Stop stop = Stop::Bytes;
};

// Takes the raw bytes [from, from + count), as the system gave them, by the
// input's line rules: every carriage return (13) is dropped, a byte 26 ends
// the input, a newline ends the line; every other byte is delivered into
// `out`, at most `room` of them. `out` may be `from` itself, the rules then
// applying in place (what is written never overtakes what is read). Stops
// as Scan::Stop says.
Scan ScanInput(const char* from, std::size_t count, char* out, std::size_t room);

// Room at least this large is filled by the system directly, when no byte of
// the input is held back: a long line is then not copied twice.
inline constexpr std::size_t kDirectRoom = 64 * 1024;

// Whether standard input has ended: no byte is left to deliver. Waits only
// when no byte is there; consumes nothing but carriage returns.
bool InputEnded();

// Consumes and gives the next byte of standard input (a newline included),
// or -1 at its end.
int ReadByte();

// How a call to TakeLinePart ended.
struct LinePart {
    std::size_t count = 0; // bytes of the line put into the room
    bool complete = false; // the newline was consumed, or the input has ended
};

// Moves the next bytes of the current line of standard input into `room`, at
// most `size` of them, carriage returns dropped, and consumes them; stops
// after the newline (consumed, not stored) or at the end of the input. When
// nothing is held back and the room is kDirectRoom or more, reads from the
// system straight into it. Waits only when no byte is there.
LinePart TakeLinePart(char* room, std::size_t size);

// Writes the pieces, one after the other, to standard output as one write
// call, each newline byte in them sent as the system's line end.
void WriteOutput(std::initializer_list<std::string_view> pieces);

// Writes the pieces to standard error as WriteOutput writes them, whatever
// became of standard output. A failure there has nowhere left to be reported
// and is given up quietly.
void WriteError(std::initializer_list<std::string_view> pieces) noexcept;

// The system's error code of the first failed read or write since the start
// (or the last Attach), or 0 when there was none.
int InputFailure();
int OutputFailure();

// The system's own text for an error code, without a line end: in `room`
// (at least 64 bytes) or in the system's own storage. Allocates nothing.
std::string_view ErrorText(int error, std::span<char> room);

// When standard input is a regular file, moves its offset back to just after
// the last byte consumed, so that whatever runs next reads on from there. A
// carriage return dropped before that byte counts as consumed; a byte 26 and
// what follows it stay unread. A pipe or a terminal is left alone.
void GiveBackUnreadInput();

// Reads standard input from `stream` from now on, starting afresh: nothing
// buffered, not at the end, no failure remembered.
void AttachInput(StreamHandle stream);
// Writes standard output to `stream` from now on, with no failure remembered.
void AttachOutput(StreamHandle stream);

} // namespace Qv518io::detail
