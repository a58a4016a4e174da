// The console calls of the Windows layer, one function each. The library
// defines them as the system's own calls, in an object file of their own
// (console_calls_windows.cpp). A test program that links a stand-in defining
// the same functions gets the stand-in instead: the linker then never takes
// that object file from the library. So the layer's Read runs as shipped
// against whatever answers the stand-in plays, as a real console gives them
// on each version of Windows, and the shipped programs hold no table of
// pointers that anything could change. Windows builds only; internal.
#pragma once

#include <windows.h>

namespace Qv518io::detail::system::console {

// The most UTF-16 units one console read asks for: the console hands a read
// its characters through a buffer of limited size, and a line typed is far
// shorter.
inline constexpr DWORD kReadUnits = 16 * 1024;

// GetConsoleMode: whether `handle` is a console, giving its mode.
BOOL GetMode(HANDLE handle, DWORD* mode);

// ReadConsoleW without a control block: at most `size` UTF-16 units of what
// was typed into `into`, their count into `*count`. The layer reads UTF-16
// and converts it to the input code page itself, since the console's own
// conversion (ReadConsoleA, ReadFile) loses every character outside ASCII at
// code page 65001 on the console hosts that users have (ReadFromConsole in
// system_windows.cpp says which).
BOOL ReadUtf16(HANDLE handle, wchar_t* into, DWORD size, DWORD* count);

// GetConsoleCP: the console's input code page, in which the programs take
// what was typed.
UINT InputCodePage();

// GetLastError, and SetLastError(ERROR_SUCCESS), for the calls above.
DWORD LastError();
void ClearLastError();

} // namespace Qv518io::detail::system::console
