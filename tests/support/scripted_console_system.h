// What the system answers the stand-in console (scripted_console.h) for every handle it does not
// play: the console's calls (console_calls.h) as the system makes them on Windows, and elsewhere,
// where there is no console, as for a handle that is none. One implementation per system:
// scripted_console_posix.cpp and scripted_console_windows.cpp.
#pragma once

#include "console_calls.h"

#include <cstdint>

namespace testing_support::system_calls {

using Qv518io::detail::StreamHandle;
using Qv518io::detail::system::console::Unit;

bool IsConsole(StreamHandle stream);
bool ReadUtf16(StreamHandle console, Unit* into, std::uint32_t size, std::uint32_t* count);
std::uint32_t InputCodePage();
int ToCodePage(std::uint32_t codePage, const Unit* units, int count, char* into, int size);
bool WriteUtf16(StreamHandle console, const Unit* units, std::uint32_t count,
                std::uint32_t* written);
bool WriteBytes(StreamHandle stream, const void* bytes, std::uint32_t count,
                std::uint32_t* written);
std::uint32_t OutputCodePage();
std::uint32_t MessageText(std::uint32_t error, Unit* into, std::uint32_t size);
std::uint32_t LastError();
void ClearLastError();

// Whether the system converts to code pages (ToCodePage above) at all: where it does, it converts
// what was typed at the stand-in's console, but for the code pages that wine lacks.
extern const bool kConverts;

} // namespace testing_support::system_calls
