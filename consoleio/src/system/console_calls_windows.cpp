// The console's calls (console_calls.h) as the system makes them. In an object file of its own, so
// that a test program's stand-in takes its place at link time.
#include "console_calls.h"

#include <windows.h>

namespace Qv518io::detail::system::console {

namespace {

HANDLE Native(StreamHandle stream)
{
    return reinterpret_cast<HANDLE>(stream);
}

// The console's units are UTF-16, as wchar_t is on Windows.
static_assert(sizeof(Unit) == sizeof(wchar_t));

wchar_t* Wide(Unit* units)
{
    return reinterpret_cast<wchar_t*>(units);
}

const wchar_t* Wide(const Unit* units)
{
    return reinterpret_cast<const wchar_t*>(units);
}

} // namespace

bool IsConsole(StreamHandle stream)
{
    DWORD mode = 0;
    return GetConsoleMode(Native(stream), &mode) != 0;
}

bool ReadUtf16(StreamHandle console, Unit* into, std::uint32_t size, std::uint32_t* count)
{
    DWORD got = *count;
    const BOOL done = ReadConsoleW(Native(console), Wide(into), size, &got, nullptr);
    *count = got;
    return done != 0;
}

std::uint32_t InputCodePage()
{
    return GetConsoleCP();
}

int ToCodePage(std::uint32_t codePage, const Unit* units, int count, char* into, int size)
{
    return WideCharToMultiByte(codePage, 0, Wide(units), count, into, size, nullptr, nullptr);
}

bool WriteUtf16(StreamHandle console, const Unit* units, std::uint32_t count,
                std::uint32_t* written)
{
    DWORD put = 0;
    const BOOL done = WriteConsoleW(Native(console), Wide(units), count, &put, nullptr);
    *written = put;
    return done != 0;
}

bool WriteBytes(StreamHandle stream, const void* bytes, std::uint32_t count, std::uint32_t* written)
{
    DWORD put = 0;
    const BOOL done = WriteFile(Native(stream), bytes, count, &put, nullptr);
    *written = put;
    return done != 0;
}

std::uint32_t OutputCodePage()
{
    return GetConsoleOutputCP();
}

std::uint32_t MessageText(std::uint32_t error, Unit* into, std::uint32_t size)
{
    return FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                          error, 0, Wide(into), size, nullptr);
}

std::uint32_t LastError()
{
    return GetLastError();
}

void ClearLastError()
{
    SetLastError(ERROR_SUCCESS);
}

} // namespace Qv518io::detail::system::console
