// The console layer's system calls on Windows: the Win32 API alone, on the
// raw bytes of the standard handles, but for a console, which is read in
// UTF-16 and converted to its input code page (ReadFromConsole says why),
// and shown an error line in UTF-16 (WriteErrorToConsole). The calls whose
// answers depend on the console and the system's language are those of
// system_windows.h, which a test's stand-in replaces at link time to play
// each answer a real console gives.
#include "system_windows.h"
#include "system.h"

#include <algorithm>
#include <charconv>
#include <cstring>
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

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return console::GetMode(handle, &mode) != 0;
}

// ---------------------------------------------------------------- console input

// A count that no read gives: what a read left untouched (cancelled from
// elsewhere) is told from one that Ctrl-C cut short (a count of 0).
constexpr DWORD kUntouched = static_cast<DWORD>(-1);

// Room for the bytes of one conversion. A read's units are converted as many
// at a time as fit: the conversion is asked the size first, so no code page
// makes a read fail for want of room. The most bytes a unit becomes: one in
// the single-byte code pages, two in the double-byte ones, three in UTF-8
// (four for a surrogate pair), four in GB18030 (54936), up to five in UTF-7
// (65000) for a character alone between plain ones (+AOk-), and in ISO-2022
// (50220 to 50222) nine for a kanji and a letter alternating (ESC $ B, two
// bytes, ESC ( B, one byte): 4.5 a unit.
constexpr std::size_t kConvertedRoom = std::size_t{console::kReadUnits} * 4;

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
    // Units read and not yet converted: [unitsBegin, unitsEnd) of `units`.
    std::size_t unitsBegin = 0;
    std::size_t unitsEnd = 0;
    wchar_t units[console::kReadUnits + 1]{};
    // Converted bytes not yet given: [begin, end) of `bytes`.
    std::size_t begin = 0;
    std::size_t end = 0;
    char bytes[kConvertedRoom]{};
};

constinit ConsoleInput consoleInput{};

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

// The error of a conversion that failed: the one it set, or, where it set
// none, that no character could be mapped.
int ConversionError()
{
    const DWORD error = console::LastError();
    return Code(error == ERROR_SUCCESS ? ERROR_NO_UNICODE_TRANSLATION : error);
}

// Converts the units not yet converted to the console's input code page, as
// it is at this read, into the bytes not yet given: as many units as fit in
// their room, halving until they do, a surrogate pair kept together. Gives 0,
// or the error code of a conversion that failed.
int ConvertUnits()
{
    ConsoleInput& in = consoleInput;
    const UINT codePage = console::InputCodePage();
    const wchar_t* const units = in.units + in.unitsBegin;
    std::size_t count = in.unitsEnd - in.unitsBegin;
    for (;;) {
        console::ClearLastError();
        const int needed =
            console::ToCodePage(codePage, units, static_cast<int>(count), nullptr, 0);
        if (needed <= 0)
            return ConversionError();
        if (static_cast<std::size_t>(needed) <= sizeof in.bytes)
            break;
        count /= 2;
        if (count > 1 && IS_HIGH_SURROGATE(units[count - 1]))
            --count;
    }
    console::ClearLastError();
    const int converted = console::ToCodePage(codePage, units, static_cast<int>(count), in.bytes,
                                              static_cast<int>(sizeof in.bytes));
    if (converted <= 0)
        return ConversionError();
    in.unitsBegin += count;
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
// read, and units and converted bytes that do not fit are kept for the next
// call, in order. A conversion that fails, with an error set or none, is a
// read error, and leaves nothing behind: the next read starts afresh.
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
        if (in.unitsBegin < in.unitsEnd) {
            if (const int error = ConvertUnits(); error != 0) {
                ForgetInput();
                return {0, error};
            }
            continue;
        }
        if (in.holding) {
            in.holding = false;
            return in.held;
        }
        std::size_t count = 0;
        if (in.high != 0) {
            in.units[count++] = in.high;
            in.high = 0;
        }
        const Transfer typed = ReadTyped(handle, in.units + count, console::kReadUnits);
        if (typed.error != 0 || typed.count == 0) {
            if (count == 0)
                return typed;
            // The held high surrogate is converted alone, before the end or
            // the failure counts.
            in.held = typed;
            in.holding = true;
        } else {
            count += typed.count;
            if (IS_HIGH_SURROGATE(in.units[count - 1]))
                in.high = in.units[--count];
        }
        in.unitsBegin = 0;
        in.unitsEnd = count;
    }
}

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

// The system's text for `error`, in the user's language, without the line
// end and the spaces that FormatMessage appends: in `room`, or "error N"
// where there is none or it does not fit.
std::wstring_view MessageFor(int error, std::span<wchar_t> room)
{
    DWORD length = console::MessageText(static_cast<DWORD>(error), room.data(),
                                        static_cast<DWORD>(room.size()));
    while (length > 0 &&
           (room[length - 1] == L'\n' || room[length - 1] == L'\r' || room[length - 1] == L' '))
        --length;
    if (length == 0)
        return ErrorNumber(error, room);
    return {room.data(), length};
}

// The units an error line holds at most: longer system texts give "error N".
constexpr std::size_t kErrorLineUnits = 512;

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
    // In the ANSI code page, as FormatMessageA gives it: the bytes a file or
    // a pipe takes.
    wchar_t text[kErrorLineUnits];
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
    const HANDLE handle = Native(stream);
    if (!IsConsole(handle))
        return false;
    // The pieces' bytes as the console would show them, in its output code
    // page; then the system's text as it is, every character of it; then
    // the line end. One line, on the stack.
    wchar_t line[kErrorLineUnits + 64];
    std::size_t used = 0;
    const UINT codePage = console::OutputCodePage();
    for (const std::string_view piece : pieces) {
        if (piece.empty())
            continue;
        const int length =
            MultiByteToWideChar(codePage, 0, piece.data(), static_cast<int>(piece.size()),
                                line + used, static_cast<int>(kErrorLineUnits - used));
        if (length <= 0)
            return true; // given up: the line cannot be made
        used += static_cast<std::size_t>(length);
    }
    const std::wstring_view message =
        MessageFor(error, std::span(line + used, std::size(line) - used - 2));
    used += message.size();
    line[used++] = L'\r';
    line[used++] = L'\n';
    for (std::size_t at = 0; at < used;) {
        DWORD written = 0;
        if (!console::WriteUtf16(handle, line + at, static_cast<DWORD>(used - at), &written) ||
            written == 0)
            break;
        at += written;
    }
    return true;
}

void ForgetInput()
{
    ConsoleInput& in = consoleInput;
    in.high = 0;
    in.holding = false;
    in.unitsBegin = in.unitsEnd = 0;
    in.begin = in.end = 0;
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
