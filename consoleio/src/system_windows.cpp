// The console layer's system calls on Windows: the Win32 API alone, on the
// raw bytes of the standard handles.
#include "system.h"

#include "base/console.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <windows.h>

namespace base {

const std::string_view kLineEnd = "\r\n";

namespace system {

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

// Set while Ctrl-C or Ctrl-Break is being delivered to the process.
HANDLE interrupted = nullptr;
// How long a console read that gave nothing waits to learn whether Ctrl-C
// caused it. The console ends such a read with success and no bytes, just as
// it ends one for Ctrl-Z then Enter, and starts the thread that runs the
// control handlers a moment later; only that thread tells the two apart.
constexpr DWORD kInterruptWait = 200; // milliseconds

BOOL WINAPI NoteInterrupt(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        SetEvent(interrupted);
    return FALSE; // the default handler goes on to end the process
}

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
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

Transfer Read(StreamHandle stream, char* into, std::size_t size)
{
    DWORD got = 0;
    if (ReadFile(Native(stream), into, static_cast<DWORD>(std::min(size, kMaxTransfer)), &got,
                 nullptr)) {
        // A console read cut short by Ctrl-C is no end of the input: the run
        // was cancelled, and ends with nothing more written, as the default
        // handler would end it.
        if (got == 0 && IsConsole(Native(stream)) && interrupted != nullptr &&
            WaitForSingleObject(interrupted, kInterruptWait) == WAIT_OBJECT_0)
            ExitProcess(STATUS_CONTROL_C_EXIT);
        return {got, 0};
    }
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
    // There is no gathering write for pipes and consoles: several pieces are
    // joined first, so that they still leave in one call.
    std::string joined;
    std::string_view bytes;
    if (count == 1) {
        bytes = pieces[0];
    } else {
        for (std::size_t i = 0; i < count; ++i)
            joined.append(pieces[i]);
        bytes = joined;
    }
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

std::string ErrorText(int error)
{
    char* message = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<LPSTR>(&message), 0, nullptr);
    std::string text = length == 0 ? "error " + std::to_string(static_cast<DWORD>(error))
                                   : std::string(message, length);
    if (message != nullptr)
        LocalFree(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

void PrepareProcess()
{
    // A failed write is already an error here; nothing ends the process.
    interrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(NoteInterrupt, TRUE);
}

std::size_t LargeSize(std::size_t size)
{
    return size;
}

void* LargeAllocate(std::size_t size)
{
    return std::malloc(size);
}

void* LargeResize(void* block, std::size_t /*oldSize*/, std::size_t newSize)
{
    return std::realloc(block, newSize);
}

void LargeFree(void* block, std::size_t /*size*/)
{
    std::free(block);
}

void LargePrepare(void* /*from*/, std::size_t /*size*/)
{
    // The heap's pages fault in as they are written; nothing to say ahead.
}

} // namespace system

} // namespace base
