#include "console_model.h"

#include "console_input.h"
#include "scripted_console.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <sstream>

namespace testing_support::console_model {

namespace {

namespace input = Qv518io::detail::console_input;

bool IsHigh(Unit unit)
{
    return unit >= 0xd800 && unit <= 0xdbff;
}

bool IsLow(Unit unit)
{
    return unit >= 0xdc00 && unit <= 0xdfff;
}

bool Known(std::uint32_t codePage)
{
    return codePage == kUtf8 || codePage == kSingleByte || codePage == kFourBytes ||
           codePage == kShifted;
}

// Appends the bytes of one character, a pair or a single unit, in
// `codePage` to `out`, with no escape; gives whether kShifted writes it
// between ESC $ B and ESC ( B.
bool AppendCharacter(std::string& out, std::uint32_t codePage, const Unit* units, std::size_t count)
{
    const unsigned unit = units[0];
    const unsigned second = count == 2 ? units[1] : 0;
    const bool lone = count == 1 && (IsHigh(units[0]) || IsLow(units[0]));
    auto put = [&](std::initializer_list<unsigned> bytes) {
        for (const unsigned value : bytes)
            out += static_cast<char>(value);
    };
    switch (codePage) {
    case kUtf8: {
        if (count == 2) {
            const unsigned point = 0x10000 + ((unit - 0xd800) << 10) + (second - 0xdc00);
            put({0xf0 | point >> 18, 0x80 | (point >> 12 & 0x3f), 0x80 | (point >> 6 & 0x3f),
                 0x80 | (point & 0x3f)});
            return false;
        }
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
        put({count == 1 && unit <= 0xff ? unit : unsigned{'?'}});
        return false;
    case kFourBytes:
        if (count == 2)
            put({0x90, unit >> 8, unit & 0xff, 0x30, 0x90, second >> 8, second & 0xff, 0x31});
        else if (lone)
            put({0x84, 0x31, 0xa4, 0x37});
        else
            put({0x81, unit >> 8, unit & 0xff, 0x39});
        return false;
    case kShifted:
        if (count == 2 || lone || unit < 0x80) {
            put({count == 2 || lone ? unsigned{'?'} : unit});
            return false;
        }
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
        const std::size_t count =
            at + 1 < units.size() && IsHigh(units[at]) && IsLow(units[at + 1]) ? 2 : 1;
        take(units.data() + at, count);
        at += count;
    }
}

} // namespace

std::string Convert(std::uint32_t codePage, std::u16string_view units)
{
    std::string converted;
    converted.reserve(units.size() * 4);
    bool inShift = false;
    std::string bytes;
    EachCharacter(units, [&](const Unit* character, std::size_t count) {
        bytes.clear();
        const bool shifted = AppendCharacter(bytes, codePage, character, count);
        if (shifted != inShift)
            converted += shifted ? "\x1b$B" : "\x1b(B";
        inShift = shifted;
        converted += bytes;
    });
    if (inShift)
        converted += "\x1b(B";
    return converted;
}

namespace {

// `bytes` in the form the check compares: without kShifted's escapes, each
// byte between them with its high bit set, so that no shifted byte is
// taken for a plain one.
std::string Canonical(std::string_view bytes)
{
    if (bytes.find('\x1b') == std::string_view::npos)
        return std::string(bytes);
    std::string canonical;
    canonical.reserve(bytes.size());
    bool inShift = false;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::string_view next = bytes.substr(at, 3);
        if (next == "\x1b$B" || next == "\x1b(B") {
            inShift = next == "\x1b$B";
            at += 3;
            continue;
        }
        canonical += static_cast<char>(inShift ? bytes[at] | '\x80' : bytes[at]);
        ++at;
    }
    return canonical;
}

// Where the first surrogate of `units` that is not half of a pair stands;
// npos where none is.
std::size_t FirstLoneSurrogate(std::u16string_view units)
{
    for (std::size_t at = 0; at < units.size(); ++at) {
        if (IsHigh(units[at]) && at + 1 < units.size() && IsLow(units[at + 1]))
            ++at;
        else if (IsHigh(units[at]) || IsLow(units[at]))
            return at;
    }
    return std::u16string_view::npos;
}

// Where a failing conversion of `units` fails, by `script`: at the first
// kUnconvertible, or lone surrogate where the script says; npos where it
// does not.
std::size_t FailsAt(const Script& script, std::u16string_view units)
{
    if (script.failing == Failing::Never)
        return std::u16string_view::npos;
    const std::size_t unconvertible = units.find(kUnconvertible);
    return script.failsOnLoneSurrogate ? std::min(unconvertible, FirstLoneSurrogate(units))
                                       : unconvertible;
}

// The error a failing conversion of `script` gives.
int ConversionError(const Script& script)
{
    return static_cast<int>(script.failingError != 0 ? script.failingError : kNoUnicodeTranslation);
}
// The reads of a console that has played its script out that a reader may
// make: the one that gives the end, and one more after a held end was
// forgotten. A read beyond them fails (ERROR_NO_MORE_ITEMS): a reader that
// reads on and on would never end.
constexpr std::size_t kPlayedOutReads = 2;

// The code page's bytes for `units`, or the system's, into `size` bytes at
// `into` (the size they need, where `size` is 0), as the console's system
// converts them; 0 on failure, the error set.
int Conversion(ConsoleState& console, std::uint32_t codePage, std::u16string_view units, char* into,
               int size)
{
    const bool model = console.system == nullptr ? Known(codePage)
                                                 : codePage == kFourBytes || codePage == kShifted;
    if (!model && console.system != nullptr) {
        std::uint32_t error = 0;
        const int converted = console.system(codePage, units.data(), static_cast<int>(units.size()),
                                             into, size, &error);
        if (converted <= 0)
            console.lastError = error;
        return converted;
    }
    if (!model) {
        console.lastError = kInvalidParameter;
        return 0;
    }
    const std::string converted = Convert(codePage, units);
    if (size == 0)
        return static_cast<int>(converted.size());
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
        if (!console.pending.empty()) {
            const std::size_t moved = std::min<std::size_t>(size, console.pending.size());
            std::copy_n(console.pending.data(), moved, into);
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
        case Answer::Kind::Interrupted:
            *count = 0;
            console.lastError = kOperationAborted;
            return true;
        case Answer::Kind::InterruptedBefore8:
            *count = 1;
            console.lastError = kOperationAborted;
            return false;
        case Answer::Kind::Cancelled:
            stop(static_cast<int>(kOperationAborted));
            console.lastError = kOperationAborted;
            return true;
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
        case Answer::Kind::CodePage:
            console.codePage = answer.value;
            continue;
        case Answer::Kind::CodePageBetweenReads:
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
    if (count <= 0) {
        console.lastError = kInvalidParameter;
        return 0;
    }
    const std::u16string_view typed(units, static_cast<std::size_t>(count));
    const Failing failing = console.script.failing;
    if (FailsAt(console.script, typed) != std::u16string_view::npos &&
        ((failing == Failing::AtTheSize && size == 0) ||
         (failing == Failing::AtTheConversion && size != 0))) {
        // A conversion that sets no error leaves the last error as it was.
        if (console.script.failingError != 0)
            console.lastError = console.script.failingError;
        return 0;
    }
    const int converted = Conversion(console, codePage, typed, into, size);
    if (converted <= 0)
        return 0;
    if (size == 0) {
        // A call that succeeds leaves the last error unspecified; a size
        // asked of a room of 0 bytes leaves what many of Windows' calls do.
        console.lastError = kInsufficientBuffer;
        return converted;
    }
    if (codePage != console.codePage && console.broken.empty())
        console.broken = "units converted in code page " + std::to_string(codePage) +
                         " while the console's was " + std::to_string(console.codePage);
    console.conversions.push_back({std::u16string(typed), codePage, console.log.size() - 1});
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
        const std::size_t space = std::min(line.find(' '), line.size());
        words.push_back(line.substr(0, space));
        line.remove_prefix(std::min(space + 1, line.size()));
    }
    return words;
}

std::uint32_t Number(std::string_view digits)
{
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
    auto nibble = [](char c) {
        return static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    };
    std::u16string units;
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
            if (&word != words.begin())
                text += ' ';
            text += word;
        }
        text += '\n';
    };
    line({"codepage", std::to_string(script.codePage)});
    line({"failing", std::to_string(static_cast<int>(script.failing)),
          std::to_string(script.failingError), script.failsOnLoneSurrogate ? "1" : "0"});
    for (const Answer& answer : script.answers) {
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
        script.answers.push_back({kind, words[1] == "-" ? std::u16string() : UnitsOfHex(words[1]),
                                  Number(words[2]), Number(words[3]), Number(words[4])});
        return true;
    }
    return false;
}

namespace {

// A handle value that stands for the console checked; no system object has it.
constexpr Qv518io::detail::StreamHandle kChecked = 0x5150;

// What the reads gave up to an end or an error, and that end (0) or error.
struct Event {
    std::string bytes;
    int error = 0;
};

std::string Shown(const std::string& bytes)
{
    std::ostringstream shown;
    shown << bytes.size() << " bytes";
    if (bytes.size() <= 40) {
        shown << " \"";
        for (const char c : bytes) {
            const auto value = static_cast<unsigned char>(c);
            if (value >= 0x20 && value < 0x7f && c != '\\' && c != '"')
                shown << c;
            else
                shown << "\\x"
                      << "0123456789abcdef"[value >> 4] << "0123456789abcdef"[value & 15];
        }
        shown << "\"";
    }
    return shown.str();
}

std::string ShownUnits(std::u16string_view units)
{
    std::ostringstream shown;
    shown << units.size() << " units";
    if (units.size() <= 12) {
        shown << " [";
        for (std::size_t at = 0; at < units.size(); ++at)
            shown << (at == 0 ? "" : " ") << std::hex << static_cast<unsigned>(units[at])
                  << std::dec;
        shown << "]";
    }
    return shown.str();
}

// The conversions the system made for the units of each read of the log,
// taken a character at a time, in order.
class Conversions {
  public:
    Conversions(const std::vector<Converted>& made, std::size_t reads) : ofRead_(reads)
    {
        for (const Converted& conversion : made) {
            Units& units = ofRead_[conversion.read];
            units.units += conversion.units;
            units.pages.insert(units.pages.end(), conversion.units.size(), conversion.codePage);
            units.parts.push_back(conversion.units.size());
        }
    }

    // Where the units `units` that the read `read` handed out were not
    // converted in the parts the rule makes (as many of the units left as
    // fit the room of one conversion, halved until they fit, a pair never
    // split; where they fit, all of them at once): the place of the first
    // part that is not, and the units it should have taken; npos where
    // none. Every part but the last is checked, and the last too where a
    // conversion after it failed. A code page with shifts writes other
    // bytes for other parts.
    std::pair<std::size_t, std::size_t> WrongPart(std::size_t read, std::u16string_view units,
                                                  bool failed) const
    {
        const Units& converted = ofRead_[read];
        std::size_t at = 0;
        for (std::size_t part = 0; part < converted.parts.size(); ++part) {
            if (part + 1 == converted.parts.size() && !failed)
                break;
            std::size_t count = units.size() - at;
            while (Convert(converted.pages[at], units.substr(at, count)).size() >
                   input::kConvertedRoom) {
                count /= 2;
                if (count > 1 && IsHigh(units[at + count - 1]))
                    --count;
            }
            if (converted.parts[part] != count)
                return {at, count};
            at += converted.parts[part];
        }
        return {std::u16string_view::npos, 0};
    }

    // Appends the bytes of `character` (`count` units), which the read
    // `read` handed out, to `into`, in the code page it was converted in and
    // in the form the check compares (Canonical), where the next units
    // converted after that read are that character; gives whether they are.
    bool Take(std::size_t read, const Unit* character, std::size_t count, std::string& into)
    {
        Units& units = ofRead_[read];
        if (units.units.compare(units.taken, count, character, count) != 0)
            return false;
        const std::size_t from = into.size();
        if (AppendCharacter(into, units.pages[units.taken], character, count))
            for (std::size_t at = from; at < into.size(); ++at)
                into[at] = static_cast<char>(into[at] | '\x80');
        units.taken += count;
        return true;
    }

    // Where the units converted after the read `read` are not all taken,
    // what is left; empty where they are.
    std::u16string Left(std::size_t read) const
    {
        const Units& units = ofRead_[read];
        return units.units.substr(units.taken);
    }

  private:
    struct Units {
        std::u16string units;
        std::vector<std::uint32_t> pages; // a unit's
        std::vector<std::size_t> parts;   // the units of each conversion, in order
        std::size_t taken = 0;
    };
    std::vector<Units> ofRead_;
};

// The events the reads must give, from what the console handed out and the
// conversions the system made; where those conversions are not of the
// units the console handed out, in order, says so in `problem`.
std::vector<Event> ExpectedEvents(const Script& script, const ConsoleState& console,
                                  std::string& problem)
{
    Conversions conversions(console.conversions, console.log.size());
    std::vector<Event> expected(1);
    Unit high = 0;
    for (std::size_t read = 0; read < console.log.size() && problem.empty(); ++read) {
        const Handed& handed = console.log[read];
        Event& now = expected.back();
        // `units` converted in order, where a conversion of them is due: the
        // characters before `failing` (all of them where it is npos).
        auto convert = [&](std::u16string_view units, std::size_t failing) {
            bool stopped = false;
            EachCharacter(units.substr(0, failing), [&](const Unit* character, std::size_t count) {
                if (stopped || !problem.empty())
                    return;
                if (conversions.Take(read, character, count, now.bytes))
                    return;
                // Of a read that failed, the characters in the parts before
                // the one that failed are converted, in order, and no other.
                stopped = true;
                if (failing == std::u16string_view::npos)
                    problem = "read " + std::to_string(read) + ": the console handed out " +
                              ShownUnits(std::u16string_view(character, count)) +
                              " next, which were converted otherwise or not at all";
            });
        };
        if (!handed.units) {
            if (high != 0) {
                const std::u16string alone(1, high);
                high = 0;
                if (FailsAt(script, alone) != std::u16string::npos) {
                    // The held surrogate's conversion fails: that error
                    // counts, and the end or error that came is forgotten.
                    now.error = ConversionError(script);
                    expected.emplace_back();
                    continue;
                }
                convert(alone, std::u16string::npos);
            }
            now.error = handed.error;
            expected.emplace_back();
        } else {
            std::u16string units =
                high != 0 ? std::u16string(1, high) + handed.typed : handed.typed;
            high = 0;
            if (IsHigh(units.back())) {
                high = units.back();
                units.pop_back();
            }
            const std::size_t failing = FailsAt(script, units);
            convert(units, failing);
            const auto [wrong, part] =
                conversions.WrongPart(read, units, failing != std::u16string::npos);
            if (problem.empty() && wrong != std::u16string::npos)
                problem = "read " + std::to_string(read) + ": its units from " +
                          std::to_string(wrong) + " on were converted in a part other than the " +
                          std::to_string(part) + " units that fit the room, halved";
            if (failing != std::u16string::npos) {
                // What came before stands; the rest of the read, a held
                // surrogate among it, is forgotten.
                now.error = ConversionError(script);
                expected.emplace_back();
                high = 0;
            }
        }
        if (problem.empty() && !conversions.Left(read).empty())
            problem = "read " + std::to_string(read) + ": " + ShownUnits(conversions.Left(read)) +
                      " converted that the console did not hand out next";
    }
    expected.pop_back();
    return expected;
}

// Where `got` first differs from `model`, and the bytes from there on.
std::string FirstDifference(const std::string& got, const std::string& model)
{
    const auto at = static_cast<std::size_t>(
        std::mismatch(got.begin(),
                      got.begin() + static_cast<std::ptrdiff_t>(std::min(got.size(), model.size())),
                      model.begin())
            .first -
        got.begin());
    return "; first differing at byte " + std::to_string(at) + ": " + Shown(got.substr(at, 12)) +
           " where the model has " + Shown(model.substr(at, 12));
}

// The module's state for the reads played: an object of its own, so that a
// write past its units' room leaves it, where AddressSanitizer sees it.
input::State playedState;

} // namespace

std::string PlayAndCheck(const Script& script, const std::vector<std::size_t>& rooms)
{
    ConsoleScript played;
    played.input = script;
    played.modelConverts = true;
    const PlayedConsole playing(kChecked, std::move(played));
    ConsoleState& console = PlayedState();
    playedState = {};

    std::size_t units = 0;
    for (const Answer& answer : script.answers)
        units += answer.units.size();
    // Each read gives a byte at least, or ends an event, or reads a unit.
    const std::size_t readLimit = 16 * (units + script.answers.size()) + 16;

    // Each room is the end of one buffer, so that a read past it leaves the
    // buffer, where AddressSanitizer sees it.
    std::size_t most = 1;
    for (const std::size_t room : rooms)
        most = std::max(most, room);
    const std::unique_ptr<char[]> buffer(new char[most]);

    std::vector<Event> events(1);
    for (std::size_t next = 0;; ++next) {
        if (next >= readLimit)
            return "the reads never end: " + std::to_string(readLimit) + " and more";
        // The code page changes due before this read of the caller's.
        BeforeCallerRead(console);
        const std::size_t room = std::max<std::size_t>(1, rooms[next % rooms.size()]);
        char* const into = buffer.get() + (most - room);
        const auto read = input::Read(playedState, kChecked, into, room);
        if (!console.broken.empty())
            return console.broken;
        if (console.readsPastTheScript > kPlayedOutReads)
            return "the reads went on reading the console after its script was played out";
        if (read.count > room)
            return "a read gave " + std::to_string(read.count) + " bytes for a room of " +
                   std::to_string(room);
        if (read.count != 0 && read.error != 0)
            return "a read gave bytes and an error";
        if (read.count != 0) {
            events.back().bytes.append(into, read.count);
            continue;
        }
        events.back().error = read.error;
        if (read.error == 0 && console.readsPastTheScript > 0)
            break;
        events.emplace_back();
    }

    std::string problem;
    const std::vector<Event> expected = ExpectedEvents(script, console, problem);
    if (!problem.empty())
        return problem;
    std::ostringstream differs;
    for (std::size_t i = 0; i < std::max(expected.size(), events.size()); ++i) {
        if (i == expected.size()) {
            differs << "event " << i << ": " << Shown(events[i].bytes) << ", then error "
                    << events[i].error << ", after all the model's events";
            return differs.str();
        }
        if (i == events.size()) {
            differs << "event " << i << ": the reads ended where the model gives "
                    << Shown(expected[i].bytes) << ", then error " << expected[i].error;
            return differs.str();
        }
        const std::string bytes = Canonical(events[i].bytes);
        if (events[i].error != expected[i].error || bytes != expected[i].bytes) {
            differs << "event " << i << ": " << Shown(bytes) << ", then error " << events[i].error
                    << "; the model gives " << Shown(expected[i].bytes) << ", then error "
                    << expected[i].error;
            if (bytes != expected[i].bytes)
                differs << FirstDifference(bytes, expected[i].bytes);
            return differs.str();
        }
    }
    return {};
}

} // namespace testing_support::console_model
