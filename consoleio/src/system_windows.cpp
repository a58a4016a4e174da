// The console layer's system calls on Windows: the Win32 API alone, on the
// raw bytes of the standard handles. The console calls go through the table
// in system_windows.h, which the tests fill with a stand-in console that
// plays each answer a real console gives.
#include "system_windows.h"
#include "system.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include <windows.h>

namespace Qv518io::detail {

namespace system {

constinit const std::string_view kLineEnd = "\r\n";

namespace {

// One call moves at most this much, well inside a DWORD.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

HANDLE Native(StreamHandle stream)
{
    return reinterpret_cast<HANDLE>(stream);
}

StreamHandle Standard(DWORD which)
{
    return reinterpret_cast<StreamHandle>(GetStdHandle(which));
}

int Code(DWORD error)
{
    return static_cast<int>(error);
}

// One console read asks for at most this much: the console hands a read its
// bytes through a buffer of limited size, and a line typed is far shorter.
constexpr DWORD kConsoleRead = 16 * 1024;

// A count that no read gives: what a read left untouched (cancelled from
// elsewhere) is told from one that Ctrl-C cut short (a count of 0).
constexpr DWORD kUntouched = static_cast<DWORD>(-1);

BOOL SystemGetMode(HANDLE handle, DWORD* mode)
{
    return GetConsoleMode(handle, mode);
}

BOOL SystemRead(HANDLE handle, void* into, DWORD size, DWORD* count)
{
    return ReadConsoleA(handle, into, size, count, nullptr);
}

DWORD SystemLastError()
{
    return GetLastError();
}

void SystemSetLastError(DWORD error)
{
    SetLastError(error);
}

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return consoleCalls.getMode(handle, &mode) != 0;
}

// One read from a console. ReadConsoleA gives the same bytes as ReadFile
// (the console's code page, CR LF for Enter, Ctrl-Z as the byte 26), and
// tells a read that Ctrl-C or Ctrl-Break cut short by
// ERROR_OPERATION_ABORTED: Windows 8 and later let the call succeed with a
// count of 0 and that error left behind, older Windows fail it with that
// error. Either is no end of the input: the read is made again, and the
// default handler ends the run meanwhile; where the process ignores Ctrl-C,
// the prompt simply goes on waiting. A read cancelled from elsewhere
// (CancelIoEx, CancelSynchronousIo) succeeds too but leaves the count as it
// was: that one is a read error. The last error is cleared before each call,
// so that one left from before is never taken for an interruption. Each of
// these answers is played to this function by the tests' stand-in console
// (ScriptedConsoleTest); at wine's console only plain reads and the default
// handler's ending of the run can be seen (WineConsoleTest).
Transfer ReadFromConsole(HANDLE handle, char* into, std::size_t size)
{
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, kConsoleRead));
    for (;;) {
        DWORD got = kUntouched;
        consoleCalls.setLastError(ERROR_SUCCESS);
        const BOOL done = consoleCalls.read(handle, into, wanted, &got);
        const DWORD error = consoleCalls.lastError();
        if (!done) {
            if (error == ERROR_OPERATION_ABORTED)
                continue;
            return {0, Code(error == ERROR_SUCCESS ? ERROR_READ_FAULT : error)};
        }
        if (got == kUntouched)
            return {0, Code(ERROR_OPERATION_ABORTED)};
        if (got == 0 && error == ERROR_OPERATION_ABORTED)
            continue;
        return {std::min<std::size_t>(got, wanted), 0};
    }
}

} // namespace

StreamHandle StandardInput()
{
    return Standard(STD_INPUT_HANDLE);
}

StreamHandle StandardOutput()
{
    return Standard(STD_OUTPUT_HANDLE);
}

StreamHandle StandardError()
{
    return Standard(STD_ERROR_HANDLE);
}

constinit ConsoleCalls consoleCalls{SystemGetMode, SystemRead, SystemLastError, SystemSetLastError};

Transfer Read(StreamHandle stream, char* into, std::size_t size)
{
    const HANDLE handle = Native(stream);
    if (IsConsole(handle))
        return ReadFromConsole(handle, into, size);
    DWORD got = 0;
    if (ReadFile(handle, into, static_cast<DWORD>(std::min(size, kMaxTransfer)), &got, nullptr))
        return {got, 0};
    const DWORD error = GetLastError();
    // A pipe whose writer has gone is the end of the input; a message longer
    // than the room is delivered in parts.
    if (error == ERROR_BROKEN_PIPE)
        return {0, 0};
    if (error == ERROR_MORE_DATA)
        return {got, 0};
    return {0, Code(error)};
}

Transfer Write(StreamHandle stream, const std::string_view* pieces, std::size_t count)
{
    // There is no gathering write for pipes and consoles, and joining the
    // pieces would take memory: one call writes the first piece that has
    // bytes, and the caller goes on with the rest. Short output comes here
    // already joined, as one piece.
    std::size_t first = 0;
    while (first + 1 < count && pieces[first].empty())
        ++first;
    const std::string_view bytes = count == 0 ? std::string_view() : pieces[first];
    DWORD put = 0;
    if (!WriteFile(Native(stream), bytes.data(),
                   static_cast<DWORD>(std::min(bytes.size(), kMaxTransfer)), &put, nullptr))
        return {0, Code(GetLastError())};
    return {put, 0};
}

bool MoveBack(StreamHandle stream, std::uint64_t count)
{
    if (GetFileType(Native(stream)) != FILE_TYPE_DISK)
        return false;
    LARGE_INTEGER distance;
    distance.QuadPart = -static_cast<LONGLONG>(count);
    return SetFilePointerEx(Native(stream), distance, nullptr, FILE_CURRENT) != 0;
}

std::string_view ErrorText(int error, std::span<char> room)
{
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(error), 0, room.data(),
                                  static_cast<DWORD>(room.size()), nullptr);
    if (length == 0) {
        constexpr std::string_view kError = "error ";
        std::memcpy(room.data(), kError.data(), kError.size());
        const char* const end = std::to_chars(room.data() + kError.size(),
                                              room.data() + room.size(), static_cast<DWORD>(error))
                                    .ptr;
        return {room.data(), static_cast<std::size_t>(end - room.data())};
    }
    while (length > 0 &&
           (room[length - 1] == '\n' || room[length - 1] == '\r' || room[length - 1] == ' '))
        --length;
    return {room.data(), length};
}

void PrepareProcess()
{
    // A failed write is already an error here, and nothing ends the process
    // for it. Ctrl-C and Ctrl-Break keep the default handler, which ends the
    // run with STATUS_CONTROL_C_EXIT.
}

void RestoreProcess()
{
    // PrepareProcess changed nothing.
}

std::size_t LargeStep()
{
    return std::size_t{2} << 20;
}

LargeBlock LargeAllocate(std::size_t size, std::size_t /*used*/)
{
    return {std::malloc(size), size};
}

bool LargeGrow(LargeBlock& block, std::size_t size, std::size_t /*keep*/)
{
    void* const grown = std::realloc(block.start, size);
    if (grown == nullptr)
        return false;
    block = {grown, size};
    return true;
}

void LargeFree(LargeBlock block)
{
    std::free(block.start);
}

char* LargeReady(char* /*ready*/, char* /*from*/, std::size_t /*count*/, char* end)
{
    // The heap's pages fault in as they are written; there is nothing to
    // say ahead, and all of the block is as ready as it gets.
    return end;
}

} // namespace system

} // namespace Qv518io::detail
