// The Windows layer's console calls as the system makes them. In an object file of its own, so that
// a test program's stand-in takes its place at link time (system_windows.h).
#include "system_windows.h"

namespace Qv518io::detail::system::console {

BOOL GetMode(HANDLE handle, DWORD* mode)
{
    return GetConsoleMode(handle, mode);
}

BOOL ReadUtf16(HANDLE handle, wchar_t* into, DWORD size, DWORD* count)
{
    return ReadConsoleW(handle, into, size, count, nullptr);
}

UINT InputCodePage()
{
    return GetConsoleCP();
}

int ToCodePage(UINT codePage, const wchar_t* units, int count, char* into, int size)
{
    return WideCharToMultiByte(codePage, 0, units, count, into, size, nullptr, nullptr);
}

BOOL WriteUtf16(HANDLE handle, const wchar_t* units, DWORD count, DWORD* written)
{
    return WriteConsoleW(handle, units, count, written, nullptr);
}

BOOL WriteBytes(HANDLE handle, const void* bytes, DWORD count, DWORD* written)
{
    return WriteFile(handle, bytes, count, written, nullptr);
}

UINT OutputCodePage()
{
    return GetConsoleOutputCP();
}

DWORD MessageText(DWORD error, wchar_t* into, DWORD size)
{
    return FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                          error, 0, into, size, nullptr);
}

DWORD LastError()
{
    return GetLastError();
}

void ClearLastError()
{
    SetLastError(ERROR_SUCCESS);
}

} // namespace Qv518io::detail::system::console
