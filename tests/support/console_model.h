// A model of a Windows console and of conversions to its code pages, on any
// system, for the reading of what was typed at a console (console_input.h):
// it plays a script of the console's answers to the module's reads, answers
// the module's calls itself, and holds what the reads give against what the
// console handed out, converted by the model. For ConsoleInputTest and the
// console_input fuzz target, whose alphabets draw from it.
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

// What a console may answer a read, and the changes of code page around the
// reads, as the console's and the system's documentation allow them.
struct Answer {
    enum class Kind {
        Typed,                // these units, in as many reads as they take; no units: End
        Interrupted,          // Ctrl-C, Windows 8 and later: success, no units,
                              // ERROR_OPERATION_ABORTED left behind
        InterruptedBefore8,   // Ctrl-C, older Windows: failure, ERROR_OPERATION_ABORTED
        Cancelled,            // cancelled from elsewhere: success, the count untouched,
                              // ERROR_OPERATION_ABORTED
        CancelledWithNoError, // cancelled from elsewhere: success, the count untouched,
                              // the last error as it was
        Failed,               // failure, `value` the error; the count set to 1
        FailedWithNoError,    // failure, no error set; the count set to 1
        End,                  // success, no units, no error
        CodePage,             // the input code page becomes `value` at this read, for the
                              // units of the reads after
        CodePageBetweenReads, // the input code page becomes `value` between the caller's
                              // reads, `extra` of them from this read on: while the units
                              // of a read wait to be converted, say
    };
    Kind kind = Kind::Typed;
    std::u16string units; // Typed
    std::uint32_t value = 0;
    // Typed: each read that its units fill reports this many units more than
    // it was asked for (a console's count is not to be trusted beyond the
    // room); CodePageBetweenReads: the caller's reads before the change.
    std::uint32_t extra = 0;
    // Typed: the last error its reads leave behind, a read that succeeds
    // leaving it unspecified; 0: as they found it.
    std::uint32_t errorLeft = 0;
};

inline Answer Typed(std::u16string units)
{
    return {Answer::Kind::Typed, std::move(units), 0, 0, 0};
}
inline Answer TypedOverreporting(std::u16string units, std::uint32_t extra)
{
    return {Answer::Kind::Typed, std::move(units), 0, extra, 0};
}
inline Answer TypedLeavingError(std::u16string units, std::uint32_t error)
{
    return {Answer::Kind::Typed, std::move(units), 0, 0, error};
}
inline Answer CtrlC()
{
    return {Answer::Kind::Interrupted, {}, 0, 0, 0};
}
inline Answer CtrlCBefore8()
{
    return {Answer::Kind::InterruptedBefore8, {}, 0, 0, 0};
}
inline Answer Cancelled()
{
    return {Answer::Kind::Cancelled, {}, 0, 0, 0};
}
inline Answer CancelledWithNoError()
{
    return {Answer::Kind::CancelledWithNoError, {}, 0, 0, 0};
}
inline Answer Failed(std::uint32_t error)
{
    return {Answer::Kind::Failed, {}, error, 0, 0};
}
inline Answer FailedWithNoError()
{
    return {Answer::Kind::FailedWithNoError, {}, 0, 0, 0};
}
inline Answer End()
{
    return {Answer::Kind::End, {}, 0, 0, 0};
}
inline Answer CodePage(std::uint32_t codePage)
{
    return {Answer::Kind::CodePage, {}, codePage, 0, 0};
}
inline Answer CodePageBetweenReads(std::uint32_t codePage, std::uint32_t callerReads)
{
    return {Answer::Kind::CodePageBetweenReads, {}, codePage, callerReads, 0};
}

// Where the model's conversion fails on units that hold kUnconvertible (and,
// where the script says, a lone surrogate).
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
    // Whether a failing conversion fails on a lone surrogate too, as a
    // conversion that takes invalid UTF-16 for an error does.
    bool failsOnLoneSurrogate = false;
};

// Plays `script` to console_input::Read, each read given the next room of
// `rooms` in turn (each at least 1), until the script is played out and a
// read gives the end; gives an empty text where the reads gave what the
// model gives for the units the console handed out: each character
// converted in the code page the console had when it was converted, a pair
// joined across reads, a held surrogate alone before an end or an error,
// and a conversion that failed given as its error, every character
// converted before it given and the rest of its read, a held surrogate and
// a held end forgotten. Otherwise it says what differs, or which rule the
// reads broke: more bytes than a read's room, a conversion in a code page
// other than the console's, of units the console did not hand out next or
// of none at all, reads of the console after the script was played out, or
// reads that never end. Bytes of kShifted are compared without their
// escapes, which a conversion in parts places otherwise than one at once.
std::string PlayAndCheck(const Script& script, const std::vector<std::size_t>& rooms);

} // namespace testing_support::console_model
