// What the standard streams ask of the operating system for their I/O, and nothing more (memory.h
// holds what the texts ask of it). One implementation per system: system_posix.cpp and
// system_windows.cpp; the build picks one.
#pragma once

#include "handle.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Qv518io::detail::system {

// The outcome of one read or write call: how many bytes moved, or the system's error code (0 when
// the call succeeded).
struct Transfer {
    std::size_t count = 0;
    int error = 0;
};

// The line end written for each newline byte: the newline alone on POSIX systems, carriage return
// and newline on Windows.
extern const std::string_view kLineEnd;

// The standard streams, as the system names them.
StreamHandle StandardInput();
StreamHandle StandardOutput();
StreamHandle StandardError();

// One read of at most `size` (at least 1) bytes into `into`, waiting until at least one byte is
// there; interruptions are retried. A count of 0 without an error is the end of the input: a read
// that gives nothing, and on Windows a pipe whose writing end has closed. Files, pipes and
// terminals give their bytes as they are. A Windows console gives the characters typed, in its
// input code page, by the rules of console_input.h.
Transfer Read(StreamHandle stream, char* into, std::size_t size);

// Forgets what the layer holds of the input read so far, for input attached anew: on Windows, a
// console's converted bytes not yet given and a surrogate held for its pair. Nothing on POSIX
// systems. In the library that the tests build alone (QV518_TESTING), as only they attach input.
void ForgetInput();

// One write call of the `count` pieces, one after the other (the count given may be short of their
// total: on Windows, which has no gathering write, it covers the first piece at most).
// Interruptions are retried; so is a write that a stream takes nothing of, after a pause (Windows;
// a count of 0 for bytes that have some never comes back, but as an error after seconds of
// nothing). Allocates nothing.
Transfer Write(StreamHandle stream, const std::string_view* pieces, std::size_t count);

// When `stream` is a regular file, moves its offset back by `count` bytes and gives true; does
// nothing for any other stream.
bool MoveBack(StreamHandle stream, std::uint64_t count);

// The room that ErrorText is given for an error line: every system text the layer gives whole fits
// it (on Windows, 511 UTF-16 units, at most two bytes each in the ANSI code page).
inline constexpr std::size_t kErrorTextRoom = 1024;

// The system's text for an error code, without a line end, as bytes for a file or a pipe: in the
// system's own storage (POSIX: in the language PrepareErrorTexts made ready, in the C locale's for
// a code it has no text ready for, and in the program's own locale before PrepareErrorTexts), or in
// `room` (at least 64 bytes; Windows, in its ANSI code page, giving "error N" when it has none,
// when it is longer than 511 units, as at a console, or when it does not fit `room`). Allocates
// nothing once PrepareErrorTexts has been called.
std::string_view ErrorText(int error, std::span<char> room);

// Where `stream` is a console that takes text in UTF-16 (Windows), writes the bytes of `pieces` as
// the console shows them, then the system's text for `error` in the user's language, every
// character of it, and a line end, as one line, and gives true. Gives false, having written
// nothing, for any other stream, on POSIX systems (where a terminal takes the line as bytes), and
// for a line the console cannot be given in UTF-16 (pieces that make more than 512 units together,
// bytes its code page cannot convert, a console that takes none of it): the caller then writes the
// line's bytes, as to a file. A line that the console stops taking half-way is given up. Allocates
// nothing.
bool WriteErrorToConsole(StreamHandle stream, std::span<const std::string_view> pieces, int error);

// Makes ErrorText ready to give the system's texts in the user's language without allocating
// memory, for a run's body to come: on POSIX systems, the language that the environment names
// (LC_ALL, LC_MESSAGES, LANG) in its character set (LC_CTYPE), whatever locale the program has set,
// the program's own locale left as it is; on Windows, where the system gives that language, nothing
// is done. The first call does the work, while memory is there; later calls do nothing.
void PrepareErrorTexts();

// Runs `step` with `context`, and gives what it gave, with output that cannot be written (a pipe
// nobody reads, a file past its size limit) failing as a write error instead of ending the process:
// on POSIX systems SIGPIPE and SIGXFSZ are ignored while it runs and given back as they were found
// when it returns, nested calls each giving back what they found. Allocates nothing.
int WithOutputSignalsIgnored(int (*step)(void*), void* context);

} // namespace Qv518io::detail::system
