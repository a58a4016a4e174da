// What was typed at a Windows console, as the bytes of the console's input code page. The console
// hands over UTF-16 units, a read at a time; this module joins the surrogate pairs that reads
// split, converts the units to the code page of the moment as many at a time as fit, and keeps for
// the next read whatever does not fit the caller's room. Its rules, stated here once:
// - a read that Ctrl-C or Ctrl-Break cut short is made again, however the console reports it
//   (Windows 8 and later: success, no units, and ERROR_OPERATION_ABORTED left behind; older
//   Windows: failure with that error); the last error is cleared before each read, so that one left
//   from before is never taken for an interruption;
// - a read that succeeds with no units and no such error is the end of the input; a read cancelled
//   from elsewhere (success, the count untouched) is an error, and so is a failure, with its error
//   or, where it set none, ERROR_READ_FAULT;
// - a high surrogate that ends a read waits for the next read and is joined with its low surrogate
//   there; an end or an error that comes instead counts once the surrogate has been converted alone
//   and given;
// - a read's units are converted in the code page the console has when they are converted, the size
//   asked first: as many units as the room for one conversion holds (kConvertedRoom), halved until
//   they fit, a surrogate pair never split; converted bytes that do not fit the caller's room wait
//   for the next read, in order;
// - a conversion that fails, at the size or at the conversion itself, is a read error
//   (ERROR_NO_UNICODE_TRANSLATION where it set no error), and leaves nothing behind: the units not
//   yet converted, a held surrogate and a held end are forgotten, and the next read starts afresh.
// It reaches the console through console_calls.h, which has no Windows type in it either, so it
// builds and runs on every system: against the console on Windows, against the tests' stand-in
// console in the tests and the fuzz target. Part of the system layer; internal.
#pragma once

#include "console_calls.h"
#include "handle.h"
#include "system.h"

#include <cstddef>
#include <cstdint>

namespace Qv518io::detail::console_input {

using system::console::Unit;

// The most units one console read asks for: the console hands a read its characters through a
// buffer of limited size, and a line typed is far shorter.
inline constexpr std::size_t kReadUnits = 16 * 1024;

// Room for the bytes of one conversion. The most bytes a unit becomes: one in the single-byte code
// pages, two in the double-byte ones, three in UTF-8 (four for a surrogate pair), four in GB18030
// (54936), up to five in UTF-7 (65000) for a character alone between plain ones (+AOk-), and in
// ISO-2022 (50220 to 50222) nine for a kanji and a letter alternating (ESC $ B, two bytes, ESC ( B,
// one byte): 4.5 a unit. Where a read's units need more, they are converted in parts.
inline constexpr std::size_t kConvertedRoom = kReadUnits * 4;

// The system's error codes that the rules name, as Windows numbers them.
inline constexpr std::uint32_t kSuccess = 0;                 // ERROR_SUCCESS
inline constexpr std::uint32_t kReadFault = 30;              // ERROR_READ_FAULT
inline constexpr std::uint32_t kOperationAborted = 995;      // ERROR_OPERATION_ABORTED
inline constexpr std::uint32_t kNoUnicodeTranslation = 1113; // ERROR_NO_UNICODE_TRANSLATION

// What the reads leave for the next: a held surrogate, a held end, units not yet converted,
// converted bytes not yet given. Constant-initialised and allocating nothing; State{} is a console
// read afresh. The units' room comes last, so that a write past it leaves the object, where the
// sanitizers see it.
struct State {
    // A high surrogate that ended a read: its low surrogate comes with the next one, and the pair
    // is converted as one character.
    Unit high = 0;
    // The end or failure that a read met while `high` was held: the lone surrogate is given first,
    // and this at the next read.
    bool holding = false;
    system::Transfer held{};
    // Converted bytes not yet given: [begin, end) of `bytes`.
    std::size_t begin = 0;
    std::size_t end = 0;
    // Units read and not yet converted: [unitsBegin, unitsEnd) of `units`.
    std::size_t unitsBegin = 0;
    std::size_t unitsEnd = 0;
    char bytes[kConvertedRoom]{};
    // A read's units, after the high surrogate held from the read before.
    Unit units[kReadUnits + 1]{};
};

// One read of at most `size` (at least 1) bytes of what was typed at `console`, into `into`, by the
// rules above: the bytes, or a count of 0 with no error at the end of the input, or the error of a
// read or a conversion that failed.
system::Transfer Read(State& state, StreamHandle console, char* into, std::size_t size);

} // namespace Qv518io::detail::console_input
