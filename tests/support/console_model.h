// A model of a Windows console and of conversions to its code pages, on any system: the one list of
// what a console may answer a read, and a console that plays a script of those answers to whoever
// reads it, keeping a log of what it handed out and of what it was asked to convert. The stand-in
// console (scripted_console.h) plays it through the console's calls: to the reading of a console
// (console_input.h), to the Windows layer and to whole programs. The console read's check
// (console_check.h) holds what the reads give against its log.
#pragma once

#include "console_calls.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support::console_model {

using Qv518io::detail::system::console::Unit;

// Whether `unit` is the first half of a surrogate pair, and whether the second.
inline bool IsHighSurrogate(Unit unit)
{
    return unit >= 0xd800 && unit <= 0xdbff;
}

inline bool IsLowSurrogate(Unit unit)
{
    return unit >= 0xdc00 && unit <= 0xdfff;
}

// The code pages the model converts to, each as a code page of its kind:
// - kUtf8: UTF-8, a lone surrogate as U+FFFD;
// - kSingleByte: a unit up to U+00FF as that byte, any other character as "?";
// - kFourBytes: like GB18030 at its widest, four bytes a unit: a surrogate pair as eight bytes of
//   its own, a lone surrogate as four others;
// - kShifted: like ISO-2022-JP, ASCII as it is and other characters as two bytes between ESC $ B
//   and ESC ( B (for the kanji U+5C71 and U+7530 the bytes of JIS X 0208, ";3" and "ED"); a
//   surrogate pair, and a lone surrogate, as "?".
// The last two outgrow the room of one conversion (console_input.h), so that reads are converted in
// parts. Wine has neither of them.
inline constexpr std::uint32_t kUtf8 = 65001;
inline constexpr std::uint32_t kSingleByte = 1252;
inline constexpr std::uint32_t kFourBytes = 54936;
inline constexpr std::uint32_t kShifted = 50220;

// A unit that the model's conversion fails on where the script says: U+FFFF,
// which is no character. Elsewhere it is converted as any other unit.
inline constexpr Unit kUnconvertible = 0xffff;

// The system's error codes that the console gives, as Windows numbers them:
// the model's own, not the module's.
inline constexpr std::uint32_t kReadFault = 30;              // ERROR_READ_FAULT
inline constexpr std::uint32_t kInvalidParameter = 87;       // ERROR_INVALID_PARAMETER
inline constexpr std::uint32_t kInsufficientBuffer = 122;    // ERROR_INSUFFICIENT_BUFFER
inline constexpr std::uint32_t kNoMoreItems = 259;           // ERROR_NO_MORE_ITEMS
inline constexpr std::uint32_t kOperationAborted = 995;      // ERROR_OPERATION_ABORTED
inline constexpr std::uint32_t kNoUnicodeTranslation = 1113; // ERROR_NO_UNICODE_TRANSLATION

// What a console may answer a read, and the changes of code page around the
// reads, as the console's and the system's documentation allow them.
struct Answer {
    enum class Kind {
        Typed,                // these units, in as many reads as they take; no units: End
        Interrupted,          // Ctrl-C or Ctrl-Break, Windows 8 and later: success, no
                              // units, ERROR_OPERATION_ABORTED left behind
        InterruptedBefore8,   // the same, older Windows: failure, ERROR_OPERATION_ABORTED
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
    // Typed: each read that its units fill reports this many units more than it was asked for (a
    // console's count is not to be trusted beyond the room); CodePageBetweenReads: the caller's
    // reads before the change.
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
// Ctrl-Z then Enter: the end of the input at a console.
inline Answer CtrlZ()
{
    return Typed(u"\x1a\r\n");
}
inline Answer CtrlC()
{
    return {Answer::Kind::Interrupted, {}, 0, 0, 0};
}
inline Answer CtrlCBefore8()
{
    return {Answer::Kind::InterruptedBefore8, {}, 0, 0, 0};
}
// Ctrl-Break, which a console reports as it does Ctrl-C.
inline Answer CtrlBreak()
{
    return CtrlC();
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
    // Once played out, a read is the end: twice, then a failure
    // (ERROR_NO_MORE_ITEMS), since a reader that reads on and on never ends.
    std::vector<Answer> answers;
    Failing failing = Failing::Never;
    std::uint32_t failingError = 0; // the error a failing conversion sets; 0 for none
    // Whether a failing conversion fails on a lone surrogate too, as a
    // conversion that takes invalid UTF-16 for an error does.
    bool failsOnLoneSurrogate = false;
};

// The error that a conversion which fails where `script` says gives.
int ConversionError(const Script& script);

// A read beyond them fails with ERROR_NO_MORE_ITEMS, since a reader that reads on and on would
// never end. They are the read that gives the end, and one more after a held end was forgotten: the
// reads a reader may make of a console that has played its script out.
inline constexpr std::size_t kPlayedOutReads = 2;

// A script as text, a line for the code page, one for the failing conversions and one for each
// answer; and a line of that text back into `script`, false for a line of another kind.
std::string EncodeScript(const Script& script);
bool DecodeScriptLine(std::string_view line, Script& script);
// UTF-16 units as four hex digits each, as a script's text holds them; and
// back.
std::string HexOfUnits(std::u16string_view units);
std::u16string UnitsOfHex(std::string_view hex);

// A conversion of the system's, as WideCharToMultiByte makes it, for the code pages that a console
// leaves to the system (ConsoleState::system): 0 on failure, with the error it set in `*error`.
using SystemConversion = int (*)(std::uint32_t codePage, const Unit* units, int count, char* into,
                                 int size, std::uint32_t* error);

// What one read of the console handed out: units, or an end or error.
struct Handed {
    bool units = false;
    std::u16string typed; // units
    int error = 0;        // an end (0) or error, where no units
};

// A conversion that the console's system was asked for: its units, in the code page it was asked
// for, after the first `reads` reads of the console's log; made, or failed where the script says.
struct Converted {
    std::u16string units;
    std::uint32_t codePage = 0;
    std::size_t reads = 0;
    bool failed = false;
};

// A console playing `script`, and the system beside it, as the calls of a
// reader reach them (below), with a log of what they handed out.
struct ConsoleState {
    explicit ConsoleState(Script played, SystemConversion conversion = nullptr)
        : script(std::move(played)), system(conversion), codePage(script.codePage)
    {
    }

    Script script;
    // Where set, the system converts every code page but kFourBytes and kShifted, which the model
    // converts; where not, the model converts its four code pages and no other.
    SystemConversion system = nullptr;
    std::uint32_t codePage = 0;
    std::uint32_t lastError = 0;
    std::size_t next = 0;     // the next answer
    std::u16string pending{}; // the rest of a typed answer longer than a read
    std::uint32_t pendingExtra = 0;
    std::uint32_t pendingError = 0;
    std::size_t readsPastTheScript = 0; // reads that found no answer left
    // Changes of code page due between the caller's reads: the reads still
    // to come before each, and its page.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> scheduled{};
    std::vector<Handed> log{}; // each read's units, end or error
    // The conversions into bytes, in order, and those that failed where the script says, asked
    // for the size or to convert.
    std::vector<Converted> conversions{};
    std::string broken{}; // the first rule a call of the reader broke
};

// ReadConsoleW: the next answer of the script, at most `size` units of it
// into `into`, their count into `*count`, as the answer says.
bool Read(ConsoleState& console, Unit* into, std::uint32_t size, std::uint32_t* count);
// GetConsoleCP: the input code page now.
std::uint32_t CodePage(const ConsoleState& console);
// WideCharToMultiByte with no flags and no default character, failing where the script says; notes
// in `broken` a conversion in a code page other than the console's.
int ToCodePage(ConsoleState& console, std::uint32_t codePage, const Unit* units, int count,
               char* into, int size);
// GetLastError and SetLastError(ERROR_SUCCESS), for the calls above.
std::uint32_t LastError(const ConsoleState& console);
void ClearLastError(ConsoleState& console);
// Where a caller's read begins: makes the changes of code page due then.
void BeforeCallerRead(ConsoleState& console);

// The bytes of `units` in the model's `codePage`, converted at once.
std::string Convert(std::uint32_t codePage, std::u16string_view units);

} // namespace testing_support::console_model
