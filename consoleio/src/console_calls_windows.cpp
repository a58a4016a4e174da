// The Windows layer's console calls as the system makes them. In an object
// file of its own, so that a test program's stand-in takes its place at link
// time (system_windows.h).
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

DWORD LastError()
{
    return GetLastError();
}

void ClearLastError()
{
    SetLastError(ERROR_SUCCESS);
}

} // namespace Qv518io::detail::system::console
