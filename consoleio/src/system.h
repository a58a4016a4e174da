// What the console layer and the text type ask of the operating system, and
// nothing more. One implementation per system: system_posix.cpp and
// system_windows.cpp; the build picks one.
#pragma once

#include "handle.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Qv518io::detail::system {

// The outcome of one read or write call: how many bytes moved, or the
// system's error code (0 when the call succeeded).
struct Transfer {
    std::size_t count = 0;
    int error = 0;
};

StreamHandle StandardInput();
StreamHandle StandardOutput();
StreamHandle StandardError();

// One read of at most `size` (at least 1) bytes into `into`, waiting until at
// least one byte is there; interruptions are retried. A count of 0 without an
// error is the end of the input: a read that gives nothing, and on Windows a
// pipe whose writing end has closed. On Windows, a console read that Ctrl-C
// or Ctrl-Break cut short, as any version reports it, is made again (the
// default handler ends the run meanwhile), so it is never taken for the end
// of the input; a console read cancelled from elsewhere is an error.
Transfer Read(StreamHandle stream, char* into, std::size_t size);

// One write call of the `count` pieces, one after the other (the count given
// may be short of their total: on Windows, which has no gathering write, it
// covers the first piece at most). Interruptions are retried. Allocates
// nothing.
Transfer Write(StreamHandle stream, const std::string_view* pieces, std::size_t count);

// When `stream` is a regular file, moves its offset back by `count` bytes and
// gives true; does nothing for any other stream.
bool MoveBack(StreamHandle stream, std::uint64_t count);

// The system's text for an error code, without a line end: in the system's
// own storage (POSIX), or in `room` (at least 64 bytes; Windows, which gives
// "error N" when its text does not fit or it has none). Allocates nothing.
std::string_view ErrorText(int error, std::span<char> room);

// Makes output that cannot be written (a pipe nobody reads, a file past its
// size limit) fail as a write error instead of ending the process: on POSIX
// systems SIGPIPE and SIGXFSZ are ignored. RestoreProcess gives back what
// the outermost PrepareProcess found; calls nest.
void PrepareProcess();
void RestoreProcess();

// Memory for large buffers, in whole huge pages where the system has them
// and the build asks for them.
// LargeStep is the step in which a large text readies its room: the system's
// huge page where it says (Linux), 2 MiB otherwise; read once. On POSIX
// systems large blocks are also aligned to it and made of whole steps; on
// Windows they come from the heap as they are asked for.
// LargeSize rounds a size up to what LargeAllocate takes. LargeAllocate and
// LargeResize give nullptr when memory runs out (LargeResize leaving the old
// block as it was); LargeResize keeps the first `keep` bytes (at most
// `oldSize`), moving the pages rather than copying them where it can.
std::size_t LargeStep();
std::size_t LargeSize(std::size_t size);
void* LargeAllocate(std::size_t size);
void* LargeResize(void* block, std::size_t oldSize, std::size_t newSize, std::size_t keep);
void LargeFree(void* block, std::size_t size);

// Says that the `size` bytes at `from`, inside a large block, are about to be
// written. Where the system can, their pages are made present now, in one
// call, instead of one fault at a time as the writes reach them; where it
// cannot, nothing happens and the writes fault as usual.
void LargePrepare(void* from, std::size_t size);

} // namespace Qv518io::detail::system
