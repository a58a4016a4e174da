// A model of a Windows console and of conversions to its code pages, on any
// system, for the reading of what was typed at a console (console_input.h):
// it plays a script of the console's answers to the module's reads, answers
// the module's calls itself, and holds what the reads give against what the
// console handed out, converted at once by the model. For ConsoleInputTest
// and the console_input fuzz target.
#pragma once

#include "console_input.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support::console_model {

using Qv518io::detail::console_input::Unit;

// The code pages the model converts to, each as a code page of its kind:
// - kUtf8: UTF-8, a lone surrogate as U+FFFD;
// - kSingleByte: a unit up to U+00FF as that byte, any other character as
//   "?";
// - kFourBytes: like GB18030 at its widest, four bytes a unit: a surrogate
//   pair as eight bytes of its own, a lone surrogate as four others;
// - kShifted: like ISO-2022-JP, ASCII as it is and other characters as two
//   bytes between ESC $ B and ESC ( B, so that a kanji and a letter
//   alternating take 4.5 bytes a unit; a character it has no bytes for, a
//   surrogate pair among them, and a lone surrogate, as "?".
// The last two outgrow the room of one conversion, so that reads are
// converted in parts.
inline constexpr std::uint32_t kUtf8 = 65001;
inline constexpr std::uint32_t kSingleByte = 1252;
inline constexpr std::uint32_t kFourBytes = 54936;
inline constexpr std::uint32_t kShifted = 50220;

// A unit that the model's conversion fails on where the script says: U+FFFF,
// which is no character. Elsewhere it is converted as any other unit.
inline constexpr Unit kUnconvertible = 0xffff;

// The console's answer to one read, or a change before the next.
struct Answer {
    enum class Kind {
        Typed,              // these units, in as many reads as they take; no units: End
        Interrupted,        // Ctrl-C, Windows 8 and later: success, no units,
                            // ERROR_OPERATION_ABORTED left behind
        InterruptedBefore8, // Ctrl-C, older Windows: failure, ERROR_OPERATION_ABORTED
        Cancelled,          // cancelled from elsewhere: success, the count untouched,
                            // ERROR_OPERATION_ABORTED
        Failed,             // failure, `value` the error
        FailedWithNoError,  // failure, no error set
        End,                // success, no units, no error
        CodePage,           // the input code page becomes `value`, for the reads after
    };
    Kind kind = Kind::Typed;
    std::u16string units; // Typed
    std::uint32_t value = 0;
};

inline Answer Typed(std::u16string units)
{
    return {Answer::Kind::Typed, std::move(units), 0};
}
inline Answer CtrlC()
{
    return {Answer::Kind::Interrupted, {}, 0};
}
inline Answer CtrlCBefore8()
{
    return {Answer::Kind::InterruptedBefore8, {}, 0};
}
inline Answer Cancelled()
{
    return {Answer::Kind::Cancelled, {}, 0};
}
inline Answer Failed(std::uint32_t error)
{
    return {Answer::Kind::Failed, {}, error};
}
inline Answer FailedWithNoError()
{
    return {Answer::Kind::FailedWithNoError, {}, 0};
}
inline Answer End()
{
    return {Answer::Kind::End, {}, 0};
}
inline Answer CodePage(std::uint32_t codePage)
{
    return {Answer::Kind::CodePage, {}, codePage};
}

// Where the model's conversion fails on units that hold kUnconvertible.
enum class Failing {
    Never,
    AtTheSize,       // asked for the size
    AtTheConversion, // asked to convert, the size having been given
};

struct Script {
    std::uint32_t codePage = kUtf8; // the input code page at the start
    std::vector<Answer> answers;    // once played out, every read is the end
    Failing failing = Failing::Never;
    std::uint32_t failingError = 0; // the error a failing conversion sets; 0 for none
};

// What the reads gave up to an end or an error, and that end (0) or error.
struct Event {
    std::string bytes;
    int error = 0;
};

// Plays `script` to console_input::Read, each read given the next room of
// `rooms` in turn (each at least 1), until the script is played out and a
// read gives the end; gives an empty text where the reads gave what the
// model gives for the units the console handed out, converted in the page
// of their read, a pair joined across reads, a held surrogate alone before
// an end, and a conversion that failed given as its error, what came before
// it standing and the rest of its read forgotten; otherwise says what
// differs, or which rule a read broke (more bytes than its room, reads that
// never end). Bytes of kShifted are compared without their escapes, which a
// conversion in parts places otherwise than one at once.
std::string PlayAndCheck(const Script& script, const std::vector<std::size_t>& rooms);

} // namespace testing_support::console_model
