// The console layer's system calls on Windows: the Win32 API alone, on the
// raw bytes of the standard handles, but for a console, which is read in
// UTF-16 and converted to its input code page (ReadFromConsole says why). The
// console calls are those of system_windows.h, which a test's stand-in
// console replaces at link time to play each answer a real console gives.
#include "system_windows.h"
#include "system.h"

#include <algorithm>
#include <charconv>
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

// The most bytes one UTF-16 unit becomes in a console's code page: four in
// GB18030 (54936), three in UTF-8 (four for a pair of units), two in the
// double-byte code pages, one in the others. Where a code page would give
// more (UTF-7), the conversion fails for want of room: a read error.
constexpr std::size_t kMostBytesPerUnit = 4;

// A count that no read gives: what a read left untouched (cancelled from
// elsewhere) is told from one that Ctrl-C cut short (a count of 0).
constexpr DWORD kUntouched = static_cast<DWORD>(-1);

// What a console read leaves for the next, constant-initialised like the
// rest of the unit's state, allocating nothing.
struct ConsoleInput {
    // A high surrogate that ended a read: its low surrogate comes with the
    // next one, and the pair is converted as one character.
    wchar_t high = 0;
    // The end or failure that a read met while `high` was held: the lone
    // surrogate is given first, and this at the next read.
    bool holding = false;
    Transfer held{};
    // Converted bytes not yet given: [begin, end) of `bytes`.
    std::size_t begin = 0;
    std::size_t end = 0;
    char bytes[(console::kReadUnits + 1) * kMostBytesPerUnit]{};
};

constinit ConsoleInput consoleInput{};

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return console::GetMode(handle, &mode) != 0;
}

// One read of what was typed at a console, as UTF-16 units: a count of 0
// without an error is the end of the input. A read that Ctrl-C or Ctrl-Break
// cut short is told by ERROR_OPERATION_ABORTED: Windows 8 and later let the
// call succeed with a count of 0 and that error left behind, older Windows
// fail it with that error. Either is no end of the input: the read is made
// again, and the default handler ends the run meanwhile; where the process
// ignores Ctrl-C, the prompt simply goes on waiting. A read cancelled from
// elsewhere (CancelIoEx, CancelSynchronousIo) succeeds too but leaves the
// count as it was: that one is a read error, as is a failure with no error
// set. The last error is cleared before each call, so that one left from
// before is never taken for an interruption. Each of these answers is played
// to this function by the tests' stand-in console (ScriptedConsoleTest); at
// wine's console only plain reads and the default handler's ending of the
// run can be seen (WineConsoleTest).
Transfer ReadTyped(HANDLE handle, wchar_t* into, DWORD size)
{
    for (;;) {
        DWORD got = kUntouched;
        console::ClearLastError();
        const BOOL done = console::ReadUtf16(handle, into, size, &got);
        const DWORD error = console::LastError();
        if (!done) {
            if (error == ERROR_OPERATION_ABORTED)
                continue;
            return {0, Code(error == ERROR_SUCCESS ? ERROR_READ_FAULT : error)};
        }
        if (got == kUntouched)
            return {0, Code(ERROR_OPERATION_ABORTED)};
        if (got == 0 && error == ERROR_OPERATION_ABORTED)
            continue;
        return {std::min<std::size_t>(got, size), 0};
    }
}

// Converts `count` UTF-16 units to the console's input code page, as it is
// at this read, into the bytes not yet given. Gives 0, or the error code.
int Convert(const wchar_t* units, std::size_t count)
{
    ConsoleInput& in = consoleInput;
    const int converted =
        WideCharToMultiByte(console::InputCodePage(), 0, units, static_cast<int>(count), in.bytes,
                            static_cast<int>(sizeof in.bytes), nullptr, nullptr);
    if (converted <= 0)
        return Code(GetLastError());
    in.begin = 0;
    in.end = static_cast<std::size_t>(converted);
    return 0;
}

// One read from a console: the bytes of the characters typed, in the
// console's input code page (the CR LF of Enter, and a Ctrl-Z as the byte
// 26, among them). The console's own conversion behind ReadConsoleA and
// ReadFile gives a NUL for each character outside ASCII where the code page
// is UTF-8 (65001) or, under Windows Terminal before 1.18, a double-byte one,
// and appends U+FFFD to an emoji cut by a read's end; reading UTF-16 with
// ReadConsoleW and converting it as that conversion does
// (WideCharToMultiByte, flags 0, no default character) gives the bytes a
// sound console gives, in every code page. Nothing is split or lost on the
// way: a surrogate pair that one read ends inside is joined with the next
// read, and converted bytes that do not fit in `size` are kept for the next
// call, in order.
Transfer ReadFromConsole(HANDLE handle, char* into, std::size_t size)
{
    ConsoleInput& in = consoleInput;
    for (;;) {
        if (in.begin < in.end) {
            const std::size_t count = std::min(size, in.end - in.begin);
            std::memcpy(into, in.bytes + in.begin, count);
            in.begin += count;
            return {count, 0};
        }
        if (in.holding) {
            in.holding = false;
            return in.held;
        }
        wchar_t units[console::kReadUnits + 1];
        std::size_t count = 0;
        if (in.high != 0) {
            units[count++] = in.high;
            in.high = 0;
        }
        const Transfer typed = ReadTyped(handle, units + count, console::kReadUnits);
        if (typed.error != 0 || typed.count == 0) {
            if (count == 0)
                return typed;
            // The held high surrogate is converted alone, before the end or
            // the failure counts.
            in.held = typed;
            in.holding = true;
        } else {
            count += typed.count;
            if (IS_HIGH_SURROGATE(units[count - 1]))
                in.high = units[--count];
        }
        if (count > 0) {
            if (const int error = Convert(units, count); error != 0)
                return {0, error};
        }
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

void ForgetInput()
{
    consoleInput.high = 0;
    consoleInput.holding = false;
    consoleInput.begin = consoleInput.end = 0;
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

} // namespace system

} // namespace Qv518io::detail
