// The calls through which the library reads and writes a Windows console and asks for the
// system's texts: those whose answers depend on the console or on the system the programs run on,
// one function each. No Windows type is in them (UTF-16 units as char16_t, code pages and errors as
// Windows numbers them, a console or any stream as a StreamHandle), so the reading of a console
// (console_input.h) builds and runs on every system. On Windows the library defines them as the
// system's own calls, in an object file of their own (console_calls_windows.cpp); elsewhere it
// defines none. A test program that links the tests' stand-in console gets the stand-in's calls
// instead, on every system (on Windows the linker then never takes the library's object file), so
// the reads and the error lines run as shipped against each answer a real console and Windows in
// any language give. The shipped programs hold no table of pointers that anything could change.
// Part of the system layer; internal.
#pragma once

#include "handle.h"

#include <cstdint>

namespace Qv518io::detail::system::console {

// A UTF-16 unit, as the console gives and takes it.
using Unit = char16_t;

// GetConsoleMode: whether `stream` is a console.
bool IsConsole(StreamHandle stream);

// ReadConsoleW without a control block: at most `size` units typed into `into`, their count into
// `*count`; false on failure. Leaves `*count` as it was where the console does (a read cancelled
// from elsewhere), and the last error as the console leaves it.
bool ReadUtf16(StreamHandle console, Unit* into, std::uint32_t size, std::uint32_t* count);

// GetConsoleCP: the console's input code page now, in which the programs take what was typed.
std::uint32_t InputCodePage();

// WideCharToMultiByte with no flags and no default character: `count` units at `units` in
// `codePage`, into `size` bytes at `into`; with `size` 0, the number of bytes they need. 0 on
// failure.
int ToCodePage(std::uint32_t codePage, const Unit* units, int count, char* into, int size);

// WriteConsoleW without a reserved argument: `count` units to the console `console`, how many were
// written into `*written`; false on failure.
bool WriteUtf16(StreamHandle console, const Unit* units, std::uint32_t count,
                std::uint32_t* written);

// WriteFile without an overlapped block: `count` bytes at `bytes` to any stream, how many were
// written into `*written`; false on failure. A console host or a pipe may say it wrote nothing and
// succeed all the same.
bool WriteBytes(StreamHandle stream, const void* bytes, std::uint32_t count,
                std::uint32_t* written);

// GetConsoleOutputCP: the code page in which the console shows the bytes written to it.
std::uint32_t OutputCodePage();

// FormatMessageW from the system's table, inserts ignored: the system's text for `error`, in the
// user's language, into `size` units at `into`; its length, or 0 where there is none or it does not
// fit. As Windows gives them, texts end in CR LF, some with a space before it.
std::uint32_t MessageText(std::uint32_t error, Unit* into, std::uint32_t size);

// GetLastError, and SetLastError(ERROR_SUCCESS), for the calls above.
std::uint32_t LastError();
void ClearLastError();

} // namespace Qv518io::detail::system::console
