// What the console layer and the text type ask of the operating system, and
// nothing more. One implementation per system: system_posix.cpp and
// system_windows.cpp; the build picks one.
#pragma once

#include "base/handle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base::system {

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
// or Ctrl-Break cut short does not return: the process ends at once with
// STATUS_CONTROL_C_EXIT, as the default handler ends it (telling that from
// Ctrl-Z then Enter costs a short wait at the end of console input).
Transfer Read(StreamHandle stream, char* into, std::size_t size);

// One write call of the `count` pieces, one after the other (the count given
// may be short of their total). Interruptions are retried.
Transfer Write(StreamHandle stream, const std::string_view* pieces, std::size_t count);

// When `stream` is a regular file, moves its offset back by `count` bytes and
// gives true; does nothing for any other stream.
bool MoveBack(StreamHandle stream, std::uint64_t count);

// The system's text for an error code, without a line end.
std::string ErrorText(int error);

// Makes output that cannot be written (a pipe nobody reads, a file past its
// size limit) fail as a write error instead of ending the process; on
// Windows, also notes each Ctrl-C and Ctrl-Break for Read.
void PrepareProcess();

// Memory for large buffers, in whole huge pages where the system has them
// and the build asks for them.
// LargeSize rounds a size up to what LargeAllocate takes. LargeAllocate and
// LargeResize give nullptr when memory runs out (LargeResize leaving the old
// block as it was); LargeResize keeps the first `oldSize` bytes, moving the
// pages rather than copying them where it can.
std::size_t LargeSize(std::size_t size);
void* LargeAllocate(std::size_t size);
void* LargeResize(void* block, std::size_t oldSize, std::size_t newSize);
void LargeFree(void* block, std::size_t size);

// Says that the `size` bytes at `from`, inside a large block, are about to be
// written. Where the system can, their pages are made present now, in one
// call, instead of one fault at a time as the writes reach them; where it
// cannot, nothing happens and the writes fault as usual.
void LargePrepare(void* from, std::size_t size);

} // namespace base::system
