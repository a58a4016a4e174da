// The calls of the Windows layer whose answers depend on the console or the system it runs on, one
// function each. The library defines them as the system's own calls, in an object file of their own
// (console_calls_windows.cpp). A test program that links a stand-in defining the same functions
// gets the stand-in instead: the linker then never takes that object file from the library. So the
// layer's reads and error lines run as shipped against whatever answers the stand-in plays, as a
// real console and Windows in any language give them, and the shipped programs hold no table of
// pointers that anything could change. Windows builds only; internal.
#pragma once

#include <windows.h>

namespace Qv518io::detail::system::console {

// GetConsoleMode: whether `handle` is a console, giving its mode.
BOOL GetMode(HANDLE handle, DWORD* mode);

// ReadConsoleW without a control block: at most `size` UTF-16 units of what was typed into `into`,
// their count into `*count`. The layer reads UTF-16 and converts it to the input code page itself
// (console_input.h), since the console's own conversion (ReadConsoleA, ReadFile) loses every
// character outside ASCII at code page 65001 on the console hosts that users have (ReadFromConsole
// in system_windows.cpp says which).
BOOL ReadUtf16(HANDLE handle, wchar_t* into, DWORD size, DWORD* count);

// GetConsoleCP: the console's input code page, in which the programs take what was typed.
UINT InputCodePage();

// WideCharToMultiByte with no flags and no default character: `count` units at `units` in
// `codePage`, into `size` bytes at `into`; with `size` 0, the number of bytes they need. 0 on
// failure.
int ToCodePage(UINT codePage, const wchar_t* units, int count, char* into, int size);

// WriteConsoleW without a reserved argument: `count` UTF-16 units to the console `handle`, how many
// were written into `*written`.
BOOL WriteUtf16(HANDLE handle, const wchar_t* units, DWORD count, DWORD* written);

// WriteFile without an overlapped block: `count` bytes at `bytes` to any stream, how many were
// written into `*written`. A console host or a pipe may say it wrote nothing and succeed all the
// same.
BOOL WriteBytes(HANDLE handle, const void* bytes, DWORD count, DWORD* written);

// GetConsoleOutputCP: the code page in which the console shows the bytes written to it.
UINT OutputCodePage();

// FormatMessageW from the system's table, inserts ignored: the system's text for `error`, in the
// user's language, into `size` units at `into`; its length, or 0 where there is none or it does not
// fit. As Windows gives them, texts end in CR LF, some with a space before it.
DWORD MessageText(DWORD error, wchar_t* into, DWORD size);

// GetLastError, and SetLastError(ERROR_SUCCESS), for the calls above.
DWORD LastError();
void ClearLastError();

} // namespace Qv518io::detail::system::console
