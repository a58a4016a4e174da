// The console layer's system calls on Windows: the Win32 API alone, on the raw bytes of the
// standard handles, but for a console, which is read in UTF-16 and converted to its input code page
// by the rules of console_input.h (Read says why), and which is shown an error line in UTF-16
// (WriteErrorToConsole). The calls whose answers depend on the console and the system's language
// are those of console_calls.h, which a test's stand-in replaces at link time to play each answer a
// real console gives.
#include "console_calls.h"
#include "console_input.h"
#include "system.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <span>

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

// The units of the console's calls are UTF-16, as wchar_t is on Windows.
static_assert(sizeof(console::Unit) == sizeof(wchar_t));

console::Unit* Units(wchar_t* wide)
{
    return reinterpret_cast<console::Unit*>(wide);
}

// ---------------------------------------------------------------- console input

// What the console's reads leave for the next (console_input.h).
constinit console_input::State consoleInput{};

static_assert(console_input::kSuccess == ERROR_SUCCESS &&
              console_input::kReadFault == ERROR_READ_FAULT &&
              console_input::kOperationAborted == ERROR_OPERATION_ABORTED &&
              console_input::kNoUnicodeTranslation == ERROR_NO_UNICODE_TRANSLATION);

// ---------------------------------------------------------------- error texts

// "error N", for an error that has no text or whose text does not fit.
template <typename Char> std::basic_string_view<Char> ErrorNumber(int error, std::span<Char> room)
{
    char digits[24] = "error ";
    const char* const end =
        std::to_chars(digits + 6, digits + sizeof digits, static_cast<DWORD>(error)).ptr;
    const auto length = std::min(static_cast<std::size_t>(end - digits), room.size());
    std::copy(digits, digits + length, room.data());
    return {room.data(), length};
}

// The system's text for `error`, in the user's language, without the line end and the spaces that
// FormatMessage appends: in `room`, or "error N" where there is none or it does not fit.
std::wstring_view MessageFor(int error, std::span<wchar_t> room)
{
    std::uint32_t length =
        console::MessageText(static_cast<std::uint32_t>(error), Units(room.data()),
                             static_cast<std::uint32_t>(room.size()));
    while (length > 0 &&
           (room[length - 1] == L'\n' || room[length - 1] == L'\r' || room[length - 1] == L' '))
        --length;
    if (length == 0)
        return ErrorNumber(error, room);
    return {room.data(), length};
}

// The room for the system's text of an error, in units, its line end and a terminating zero
// included: a text of up to 511 units shows whole, at a console and in a file alike, and a longer
// one gives "error N" on both paths. In the ANSI code page a unit takes two bytes at most, so the
// bytes of such a text fit the room ErrorText is given.
constexpr std::size_t kErrorTextUnits = 512;
static_assert(2 * kErrorTextUnits <= kErrorTextRoom);

// The units of an error line's start (the program's name and what failed, with their separators)
// that a console line holds: a longer start leaves the line to be written as a file takes it, as
// bytes.
constexpr std::size_t kErrorStartUnits = 512;

// A write that succeeds with nothing written, for bytes that have some (a full pipe in PIPE_NOWAIT
// mode; a console host that counts what it took otherwise), is made again after a pause, from 1 ms
// doubling to kEmptyWritePause: as a write to a full non-blocking stream waits on POSIX systems,
// but with no call to wait for room. After kEmptyWritesWait of them in a row it is a write error,
// not a processor spinning for ever.
constexpr DWORD kEmptyWritePause = 100;   // ms
constexpr DWORD kEmptyWritesWait = 2'000; // ms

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
    // A console's own conversion behind ReadConsoleA and ReadFile gives a NUL for each character
    // outside ASCII where the code page is UTF-8 (65001) or, under Windows Terminal before 1.18, a
    // double-byte one, and appends U+FFFD to an emoji cut by a read's end; reading UTF-16 and
    // converting it as that conversion does (WideCharToMultiByte, flags 0, no default character)
    // gives the bytes a sound console gives, in every code page.
    if (console::IsConsole(stream))
        return console_input::Read(consoleInput, stream, into, size);
    const HANDLE handle = Native(stream);
    DWORD got = 0;
    if (ReadFile(handle, into, static_cast<DWORD>(std::min(size, kMaxTransfer)), &got, nullptr))
        return {got, 0};
    const DWORD error = GetLastError();
    // A pipe whose writer has gone is the end of the input; a message longer than the room is
    // delivered in parts.
    if (error == ERROR_BROKEN_PIPE)
        return {0, 0};
    if (error == ERROR_MORE_DATA)
        return {got, 0};
    return {0, Code(error)};
}

Transfer Write(StreamHandle stream, const std::string_view* pieces, std::size_t count)
{
    // There is no gathering write for pipes and consoles, and joining the pieces would take memory:
    // one call writes the first piece that has bytes, and the caller goes on with the rest. Short
    // output comes here already joined, as one piece.
    std::size_t first = 0;
    while (first + 1 < count && pieces[first].empty())
        ++first;
    const std::string_view bytes = count == 0 ? std::string_view() : pieces[first];
    const auto size = static_cast<DWORD>(std::min(bytes.size(), kMaxTransfer));
    DWORD paused = 0;
    for (DWORD pause = 1;; pause = std::min(2 * pause, kEmptyWritePause)) {
        std::uint32_t put = 0;
        if (!console::WriteBytes(stream, bytes.data(), size, &put))
            return {0, Code(GetLastError())};
        if (put != 0 || size == 0)
            return {put, 0};
        if (paused >= kEmptyWritesWait)
            return {0, Code(ERROR_WRITE_FAULT)};
        Sleep(pause);
        paused += pause;
    }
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
    // In the ANSI code page, as FormatMessageA gives it: the bytes a file or a pipe takes.
    wchar_t text[kErrorTextUnits];
    const std::wstring_view message = MessageFor(error, text);
    const int length =
        WideCharToMultiByte(CP_ACP, 0, message.data(), static_cast<int>(message.size()),
                            room.data(), static_cast<int>(room.size()), nullptr, nullptr);
    if (length <= 0)
        return ErrorNumber(error, room);
    return {room.data(), static_cast<std::size_t>(length)};
}

bool WriteErrorToConsole(StreamHandle stream, std::span<const std::string_view> pieces, int error)
{
    if (!console::IsConsole(stream))
        return false;
    // The pieces' bytes as the console would show them, in its output code page; then the system's
    // text as it is, every character of it; then the line end. One line, on the stack. A start that
    // does not fit or cannot be converted, and a console that takes nothing of the line, leave the
    // line to the caller, who writes it as a file takes it.
    wchar_t line[kErrorStartUnits + kErrorTextUnits + 2];
    std::size_t used = 0;
    const std::uint32_t codePage = console::OutputCodePage();
    for (const std::string_view piece : pieces) {
        if (piece.empty())
            continue;
        if (piece.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
            return false;
        const auto size = static_cast<int>(piece.size());
        const int needed = MultiByteToWideChar(codePage, 0, piece.data(), size, nullptr, 0);
        if (needed <= 0 || static_cast<std::size_t>(needed) > kErrorStartUnits - used ||
            MultiByteToWideChar(codePage, 0, piece.data(), size, line + used, needed) != needed)
            return false;
        used += static_cast<std::size_t>(needed);
    }
    const std::wstring_view message = MessageFor(error, std::span(line + used, kErrorTextUnits));
    used += message.size();
    line[used++] = L'\r';
    line[used++] = L'\n';
    for (std::size_t at = 0; at < used;) {
        std::uint32_t written = 0;
        if (!console::WriteUtf16(stream, Units(line + at), static_cast<std::uint32_t>(used - at),
                                 &written) ||
            written == 0)
            return at != 0; // a line begun is given up; one not begun goes as bytes
        at += written;
    }
    return true;
}

#ifdef QV518_TESTING
void ForgetInput()
{
    consoleInput = {};
}
#endif

void PrepareErrorTexts()
{
    // FormatMessage gives the user's language, and finds each text without the process's memory.
}

int WithOutputSignalsIgnored(int (*step)(void*), void* context)
{
    // A failed write is already an error here, and nothing ends the process for it. Ctrl-C and
    // Ctrl-Break keep the default handler, which ends the run with STATUS_CONTROL_C_EXIT.
    return step(context);
}

} // namespace system

} // namespace Qv518io::detail
