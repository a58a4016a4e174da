// The console streams: standard input in text mode, read in large blocks,
// and standard output written through at once.
//
// Input: every carriage return (13) is dropped wherever it stands; a byte 26
// ends the input for good, and neither it nor anything after it is delivered.
// A failed read counts as the end of the input and is remembered.
//
// Output: every write reaches the system as one call, retried after a short
// write or an interruption. A failed write is dropped and remembered; the run
// goes on.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace base {

// The line end that output sends for each newline byte it is given. The
// newline byte alone here; a system whose console wants a carriage return
// before it changes only this.
#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

// The bytes of standard input that are there now and not yet consumed, at
// least one of them, waiting only when none is there. Empty at the end of
// the input, and from then on at once, without reading again.
std::string_view InputChunk();

// Consumes the first `count` bytes of the last InputChunk(); `count` must not
// exceed its size.
void ConsumeInput(std::size_t count);

// Consumes and gives the next byte of standard input, or -1 at its end.
int ReadByte();

// Writes the pieces, one after the other, to standard output as one write
// call, each newline byte in them sent as kLineEnd.
void WriteOutput(std::initializer_list<std::string_view> pieces);

// Writes the pieces to standard error as one write call, as they are. A
// failure there has nowhere left to be reported and is ignored.
void WriteError(std::initializer_list<std::string_view> pieces);

// The error number of the first failed read or write since the start (or the
// last Attach), or 0 when there was none.
int InputFailure();
int OutputFailure();

// Reads standard input from `fd` from now on, starting afresh: nothing
// buffered, not at the end, no failure remembered.
void AttachInput(int fd);
// Writes standard output to `fd` from now on, with no failure remembered.
void AttachOutput(int fd);

} // namespace base
