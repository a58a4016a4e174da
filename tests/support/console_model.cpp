/*
 * Plays a script of console answers to a reader and converts UTF-16 units to the bytes of a few
 * code pages. ConsoleState carries what the calls share: Read takes answers in order, moves typed
 * units through the pending buffer and writes the log, while ToCodePage checks the script's
 * planned failure, converts, and notes how many log entries came before. BeforeCallerRead has to
 * run at the start of a caller's read, since changes of code page that Read has scheduled take
 * effect there. Apart from that, scripts are written as lines of text and read back one line at a
 * time.
 */
#include "console_model.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace testing_support::console_model {

namespace {

bool Known(std::uint32_t codePage)
{
    return codePage == kUtf8 || codePage == kSingleByte || codePage == kFourBytes ||
           codePage == kShifted;
}

// Appends the bytes of one character, a pair or a single unit, in `codePage` to `out`, with no
// escape; gives whether kShifted writes it between ESC $ B and ESC ( B.
bool AppendCharacter(std::string& out, std::uint32_t codePage, const Unit* units, std::size_t count)
{
    // `count` must be 1 or 2, and 2 only for a high surrogate followed by a low one: the first
    // unit is read unchecked and the arithmetic for a pair relies on both ranges.
    const unsigned unit = units[0];
    const unsigned second = count == 2 ? units[1] : 0;
    const bool lone = count == 1 && (IsHighSurrogate(units[0]) || IsLowSurrogate(units[0]));
    auto put = [&](std::initializer_list<unsigned> bytes) {
        for (const unsigned value : bytes)
            out += static_cast<char>(value);
    };
    switch (codePage) {
    case kUtf8: {
        if (count == 2) {
            // Each half gives ten bits above 0x10000. For d83d de00 that is 0x10000 + 0xf400 +
            // 0x200 = 0x1f600, written as f0 9f 98 80.
            const unsigned point = 0x10000 + ((unit - 0xd800) << 10) + (second - 0xdc00);
            put({0xf0 | point >> 18, 0x80 | (point >> 12 & 0x3f), 0x80 | (point >> 6 & 0x3f),
                 0x80 | (point & 0x3f)});
            return false;
        }
        // UTF-8 has no form for half a pair, so the replacement character goes through the
        // three-byte branch as ef bf bd.
        const unsigned point = lone ? 0xfffd : unit;
        if (point < 0x80)
            put({point});
        else if (point < 0x800)
            put({0xc0 | point >> 6, 0x80 | (point & 0x3f)});
        else
            put({0xe0 | point >> 12, 0x80 | (point >> 6 & 0x3f), 0x80 | (point & 0x3f)});
        return false;
    }
    case kSingleByte:
        // A lone surrogate is above 0xff, so it becomes "?" here without a test of its own; a pair
        // gives one "?", not two.
        put({count == 1 && unit <= 0xff ? unit : unsigned{'?'}});
        return false;
    case kFourBytes:
        // The unit's own two bytes stand in the middle, so even ASCII takes four bytes: "A" is 81
        // 00 41 39. The pair d83d de00 is 90 d8 3d 30 90 de 00 31.
        if (count == 2)
            put({0x90, unit >> 8, unit & 0xff, 0x30, 0x90, second >> 8, second & 0xff, 0x31});
        else if (lone)
            put({0x84, 0x31, 0xa4, 0x37});
        else
            put({0x81, unit >> 8, unit & 0xff, 0x39});
        return false;
    case kShifted:
        // These go out as ASCII, and the false returned makes Convert leave the shifted state
        // before it writes them.
        if (count == 2 || lone || unit < 0x80) {
            put({count == 2 || lone ? unsigned{'?'} : unit});
            return false;
        }
        // Other units are folded into 0x21 to 0x7e, so neither byte can be taken for ESC: U+3042
        // gives 0x51 0x63, "Qc". The folding is not reversible, as U+3000 and U+305E give the same
        // two bytes.
        if (unit == 0x5c71)
            put({';', '3'});
        else if (unit == 0x7530)
            put({'E', 'D'});
        else
            put({0x21 + (unit >> 8) % 94, 0x21 + (unit & 0xff) % 94});
        return true;
    }
    return false;
}

// Calls `take(units, count)` for each character of `units` in turn: a pair,
// or one unit.
template <typename Take> void EachCharacter(std::u16string_view units, Take take)
{
    for (std::size_t at = 0; at < units.size();) {
        // The bound is tested first, so a high surrogate at the very end is taken alone and
        // nothing past the view is read. A low surrogate before a high one makes two characters.
        const std::size_t count =
            at + 1 < units.size() && IsHighSurrogate(units[at]) && IsLowSurrogate(units[at + 1])
                ? 2
                : 1;
        take(units.data() + at, count);
        at += count;
    }
}

} // namespace

std::string Convert(std::uint32_t codePage, std::u16string_view units)
{
    std::string converted;
    // Four bytes a unit covers the code pages without escapes. kShifted can need more, a lone
    // kanji taking 3 + 2 + 3 = 8, and the string then grows.
    converted.reserve(units.size() * 4);
    bool inShift = false;
    std::string bytes;
    EachCharacter(units, [&](const Unit* character, std::size_t count) {
        bytes.clear();
        const bool shifted = AppendCharacter(bytes, codePage, character, count);
        // An escape is written only where the state changes, so neighbouring kanji share one pair
        // of escapes: "a", U+5C71, U+7530, "b" come to 1 + 3 + 4 + 3 + 1 = 12 bytes.
        if (shifted != inShift)
            converted += shifted ? "\x1b$B" : "\x1b(B";
        inShift = shifted;
        converted += bytes;
    });
    // Each call starts and ends in ASCII, so the results of parts converted one after another can
    // be joined.
    if (inShift)
        converted += "\x1b(B";
    return converted;
}

namespace {

// Where the first surrogate of `units` that is not half of a pair stands;
// npos where none is.
std::size_t FirstLoneSurrogate(std::u16string_view units)
{
    for (std::size_t at = 0; at < units.size(); ++at) {
        // Steps over the second half, which would otherwise count as lone on the next turn. In
        // d83d de00 de00 the answer is 2.
        if (IsHighSurrogate(units[at]) && at + 1 < units.size() && IsLowSurrogate(units[at + 1]))
            ++at;
        else if (IsHighSurrogate(units[at]) || IsLowSurrogate(units[at]))
            return at;
    }
    return std::u16string_view::npos;
}

// Where a failing conversion of `units` fails, by `script`: at the first kUnconvertible, or lone
// surrogate where the script says; npos where it does not.
std::size_t FailsAt(const Script& script, std::u16string_view units)
{
    if (script.failing == Failing::Never)
        return std::u16string_view::npos;
    const std::size_t unconvertible = units.find(kUnconvertible);
    // npos is the largest std::size_t, so the smaller of the two is the earlier failure, or npos
    // where neither is found.
    return script.failsOnLoneSurrogate ? std::min(unconvertible, FirstLoneSurrogate(units))
                                       : unconvertible;
}

} // namespace

int ConversionError(const Script& script)
{
    // With no error in the script, ToCodePage leaves the last error as it was, yet this still
    // gives kNoUnicodeTranslation.
    return static_cast<int>(script.failingError != 0 ? script.failingError : kNoUnicodeTranslation);
}

namespace {

// The code page's bytes for `units`, or the system's, into `size` bytes at `into` (the size they
// need, where `size` is 0), as the console's system converts them; 0 on failure, the error set.
int Conversion(ConsoleState& console, std::uint32_t codePage, std::u16string_view units, char* into,
               int size)
{
    // With a system set, even kUtf8 and kSingleByte go to it, so their bytes then come from the
    // system and not from Convert.
    const bool model = console.system == nullptr ? Known(codePage)
                                                 : codePage == kFourBytes || codePage == kShifted;
    if (!model && console.system != nullptr) {
        std::uint32_t error = 0;
        const int converted = console.system(codePage, units.data(), static_cast<int>(units.size()),
                                             into, size, &error);
        // The error is taken over on failure alone; a successful conversion leaves lastError to
        // ToCodePage.
        if (converted <= 0)
            console.lastError = error;
        return converted;
    }
    if (!model) {
        console.lastError = kInvalidParameter;
        return 0;
    }
    const std::string converted = Convert(codePage, units);
    // The size is found by converting in full, and `into` is not touched, so it may be null here.
    if (size == 0)
        return static_cast<int>(converted.size());
    // Nothing is written when the room is too small. The bytes that do fit are copied without a
    // closing zero.
    if (static_cast<std::size_t>(size) < converted.size()) {
        console.lastError = kInsufficientBuffer;
        return 0;
    }
    std::memcpy(into, converted.data(), converted.size());
    return static_cast<int>(converted.size());
}

} // namespace

bool Read(ConsoleState& console, Unit* into, std::uint32_t size, std::uint32_t* count)
{
    for (;;) {
        // Units left from an earlier typed answer go out before the script moves on, so one answer
        // can fill several reads.
        if (!console.pending.empty()) {
            // With 6 units pending, an extra of 2 and a size of 4, the first read hands out 4 and
            // reports 6; the next hands out 2 and reports 2, as it does not fill the room.
            const std::size_t moved = std::min<std::size_t>(size, console.pending.size());
            std::copy_n(console.pending.data(), moved, into);
            // The log keeps the units really handed out, not the count reported, and has to copy
            // them before they are erased.
            console.log.push_back({true, console.pending.substr(0, moved), 0});
            console.pending.erase(0, moved);
            *count = static_cast<std::uint32_t>(moved + (moved == size ? console.pendingExtra : 0));
            if (console.pendingError != 0)
                console.lastError = console.pendingError;
            return true;
        }
        auto stop = [&](int error) {
            console.log.push_back({false, {}, error});
        };
        if (console.next == console.script.answers.size()) {
            // The first two reads past the script are logged as ends; from the third on they fail,
            // with neither a log entry nor a count.
            if (++console.readsPastTheScript > kPlayedOutReads) {
                console.lastError = kNoMoreItems;
                return false;
            }
            stop(0);
            *count = 0;
            return true;
        }
        const Answer& answer = console.script.answers[console.next++];
        switch (answer.kind) {
        case Answer::Kind::Typed:
            if (!answer.units.empty()) {
                // Read gets here only with `pending` empty, so nothing is overwritten; the next
                // turn of the loop hands these units out within the same call.
                console.pending = answer.units;
                console.pendingExtra = answer.extra;
                console.pendingError = answer.errorLeft;
                continue;
            }
            [[fallthrough]];
        case Answer::Kind::End:
            stop(0);
            *count = 0;
            return true;
        // Neither form of interruption is logged, so the log shows no end or error for them.
        case Answer::Kind::Interrupted:
            *count = 0;
            console.lastError = kOperationAborted;
            return true;
        case Answer::Kind::InterruptedBefore8:
            *count = 1;
            console.lastError = kOperationAborted;
            return false;
        // `*count` is left alone on purpose in both cancelled cases: the caller finds whatever it
        // put there before the call.
        case Answer::Kind::Cancelled:
            stop(static_cast<int>(kOperationAborted));
            console.lastError = kOperationAborted;
            return true;
        // The log still says kOperationAborted, although the last error gives the reader no sign
        // of it.
        case Answer::Kind::CancelledWithNoError:
            stop(static_cast<int>(kOperationAborted));
            return true;
        case Answer::Kind::Failed:
            // Failing with ERROR_OPERATION_ABORTED is how older Windows
            // report Ctrl-C; with no error, a read fault.
            if (answer.value != kOperationAborted)
                stop(static_cast<int>(answer.value != 0 ? answer.value : kReadFault));
            *count = 1;
            if (answer.value != 0)
                console.lastError = answer.value;
            return false;
        case Answer::Kind::FailedWithNoError:
            stop(static_cast<int>(kReadFault));
            *count = 1;
            return false;
        // A change of code page is no answer in itself: the same read carries on with the next
        // entry of the script.
        case Answer::Kind::CodePage:
            console.codePage = answer.value;
            continue;
        case Answer::Kind::CodePageBetweenReads:
            // The pair holds the reads still to wait first and the code page second, the order
            // BeforeCallerRead relies on.
            console.scheduled.emplace_back(answer.extra, answer.value);
            continue;
        }
    }
}

std::uint32_t CodePage(const ConsoleState& console)
{
    return console.codePage;
}

int ToCodePage(ConsoleState& console, std::uint32_t codePage, const Unit* units, int count,
               char* into, int size)
{
    // Has to come before the view is built, since a negative count would turn into a huge length.
    if (count <= 0) {
        console.lastError = kInvalidParameter;
        return 0;
    }
    const std::u16string_view typed(units, static_cast<std::size_t>(count));
    const Failing failing = console.script.failing;
    // Asking for the size and converting are told apart by `size` alone. With AtTheConversion the
    // size is still given, and the call that follows with room fails.
    if (FailsAt(console.script, typed) != std::u16string_view::npos &&
        ((failing == Failing::AtTheSize && size == 0) ||
         (failing == Failing::AtTheConversion && size != 0))) {
        // A conversion that sets no error leaves the last error as it was.
        if (console.script.failingError != 0)
            console.lastError = console.script.failingError;
        console.conversions.push_back({std::u16string(typed), codePage, console.log.size(), true});
        return 0;
    }
    // Conversion has set any error by now. Such a failure is not added to `conversions`, unlike
    // one the script planned.
    const int converted = Conversion(console, codePage, typed, into, size);
    if (converted <= 0)
        return 0;
    if (size == 0) {
        // A call that succeeds leaves the last error unspecified; a size
        // asked of a room of 0 bytes leaves what many of Windows' calls do.
        console.lastError = kInsufficientBuffer;
        return converted;
    }
    // The conversion still goes ahead and is logged; only the first breach is kept, so later ones
    // do not hide it.
    if (codePage != console.codePage && console.broken.empty())
        console.broken = "units converted in code page " + std::to_string(codePage) +
                         " while the console's was " + std::to_string(console.codePage);
    console.conversions.push_back({std::u16string(typed), codePage, console.log.size(), false});
    return converted;
}

std::uint32_t LastError(const ConsoleState& console)
{
    return console.lastError;
}

void ClearLastError(ConsoleState& console)
{
    console.lastError = 0;
}

void BeforeCallerRead(ConsoleState& console)
{
    // The count is compared before it is lowered: 0 changes the code page at the next call, 1 at
    // the call after that. Changes made are removed, so each happens once.
    std::erase_if(console.scheduled, [&](std::pair<std::uint32_t, std::uint32_t>& change) {
        if (change.first-- != 0)
            return false;
        console.codePage = change.second;
        return true;
    });
}

namespace {

// The words of a line, split by spaces.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    while (!line.empty()) {
        // Without a space the rest of the line is the last word. Two spaces in a row give an empty
        // word between them, while one at the end gives none. The words are views into `line` and
        // must not outlive it.
        const std::size_t space = std::min(line.find(' '), line.size());
        words.push_back(line.substr(0, space));
        line.remove_prefix(std::min(space + 1, line.size()));
    }
    return words;
}

std::uint32_t Number(std::string_view digits)
{
    // std::stoul throws where the word does not start with a number, so a damaged script stops the
    // decoding with an exception and not with false.
    return static_cast<std::uint32_t>(std::stoul(std::string(digits)));
}

// The word of each kind of answer.
constexpr std::pair<Answer::Kind, std::string_view> kAnswerWords[] = {
    {Answer::Kind::Typed, "typed"},
    {Answer::Kind::Interrupted, "interrupted"},
    {Answer::Kind::InterruptedBefore8, "interrupted-before-8"},
    {Answer::Kind::Cancelled, "cancelled"},
    {Answer::Kind::CancelledWithNoError, "cancelled-with-no-error"},
    {Answer::Kind::Failed, "failed"},
    {Answer::Kind::FailedWithNoError, "failed-with-no-error"},
    {Answer::Kind::End, "end"},
    {Answer::Kind::CodePage, "codepage-at-read"},
    {Answer::Kind::CodePageBetweenReads, "codepage-between-reads"},
};

} // namespace

std::string HexOfUnits(std::u16string_view units)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const Unit unit : units)
        for (int shift = 12; shift >= 0; shift -= 4)
            text += kHex[(static_cast<unsigned>(unit) >> shift) & 15];
    return text;
}

std::u16string UnitsOfHex(std::string_view hex)
{
    // Takes the digits and the lower-case letters that HexOfUnits writes; upper-case letters would
    // give wrong values.
    auto nibble = [](char c) {
        return static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    };
    std::u16string units;
    // Written as a sum so that an empty text does not wrap below zero; fewer than four digits left
    // at the end are dropped.
    for (std::size_t i = 0; i + 3 < hex.size(); i += 4)
        units += static_cast<Unit>(nibble(hex[i]) << 12 | nibble(hex[i + 1]) << 8 |
                                   nibble(hex[i + 2]) << 4 | nibble(hex[i + 3]));
    return units;
}

std::string EncodeScript(const Script& script)
{
    std::string text;
    // Appends a line of `words`, split by spaces.
    auto line = [&](std::initializer_list<std::string> words) {
        for (const std::string& word : words) {
            // Compares addresses, not text, so that a word equal to the first still gets its
            // space.
            if (&word != words.begin())
                text += ' ';
            text += word;
        }
        text += '\n';
    };
    line({"codepage", std::to_string(script.codePage)});
    // Failing is stored as its number, so changing the order of its values changes what existing
    // script texts mean.
    line({"failing", std::to_string(static_cast<int>(script.failing)),
          std::to_string(script.failingError), script.failsOnLoneSurrogate ? "1" : "0"});
    for (const Answer& answer : script.answers) {
        // CtrlZ() becomes "typed 001a000d000a 0 0 0" and Failed(5) becomes "failed - 5 0 0". The
        // "-" keeps the count at five words, which DecodeScriptLine requires.
        std::string word;
        for (const auto& [kind, name] : kAnswerWords)
            if (kind == answer.kind)
                word = name;
        // Every answer's fields, whichever its kind uses: "-" for no units.
        line({word, answer.units.empty() ? "-" : HexOfUnits(answer.units),
              std::to_string(answer.value), std::to_string(answer.extra),
              std::to_string(answer.errorLeft)});
    }
    return text;
}

bool DecodeScriptLine(std::string_view line, Script& script)
{
    const std::vector<std::string_view> words = Words(line);
    if (words.size() == 2 && words[0] == "codepage") {
        script.codePage = Number(words[1]);
        return true;
    }
    if (words.size() == 4 && words[0] == "failing") {
        script.failing = static_cast<Failing>(Number(words[1]));
        script.failingError = Number(words[2]);
        script.failsOnLoneSurrogate = words[3] == "1";
        return true;
    }
    for (const auto& [kind, word] : kAnswerWords) {
        if (words.size() != 5 || words[0] != word)
            continue;
        // Answers are added at the end, so lines must be decoded in the order they were written,
        // into a script whose answers start out empty.
        script.answers.push_back({kind, words[1] == "-" ? std::u16string() : UnitsOfHex(words[1]),
                                  Number(words[2]), Number(words[3]), Number(words[4])});
        return true;
    }
    return false;
}

} // namespace testing_support::console_model
