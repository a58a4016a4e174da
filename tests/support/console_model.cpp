#include "console_model.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <sstream>

namespace testing_support::console_model {

namespace {

namespace input = Qv518io::detail::console_input;

constexpr std::uint32_t kInvalidParameter = 87;    // ERROR_INVALID_PARAMETER
constexpr std::uint32_t kInsufficientBuffer = 122; // ERROR_INSUFFICIENT_BUFFER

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
        put({0x80 | (unit >> 8 & 0x7f), 0x80 | (unit & 0x7f)});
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

// `units` converted at once, as the code page converts them: kShifted with
// its escapes.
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

// `bytes` without kShifted's escapes.
std::string WithoutEscapes(std::string_view bytes)
{
    if (bytes.find('\x1b') == std::string_view::npos)
        return std::string(bytes);
    std::string without;
    without.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::string_view next = bytes.substr(at, 3);
        if (next == "\x1b$B" || next == "\x1b(B") {
            at += 3;
            continue;
        }
        without += bytes[at++];
    }
    return without;
}

// What one read of the console handed out: units, or an end or error.
struct Handed {
    bool units = false;
    std::u16string typed; // units
    int error = 0;        // an end (0) or error, where no units
    std::uint32_t codePage = 0;
};

// The console and the system, as the module's calls reach them.
struct Console {
    const Script& script;
    std::size_t next = 0;     // the next answer
    std::u16string pending{}; // the rest of a typed answer longer than a read
    std::uint32_t codePage = 0;
    std::uint32_t lastError = 0;
    bool playedOut = false;    // a read found no answer left
    std::vector<Handed> log{}; // each read's units, end or error
};

Console& Of(void* context)
{
    return *static_cast<Console*>(context);
}

bool Read(void* context, Unit* into, std::uint32_t size, std::uint32_t* count)
{
    Console& console = Of(context);
    for (;;) {
        if (!console.pending.empty()) {
            const std::size_t moved = std::min<std::size_t>(size, console.pending.size());
            std::copy_n(console.pending.data(), moved, into);
            console.log.push_back({true, console.pending.substr(0, moved), 0, console.codePage});
            console.pending.erase(0, moved);
            *count = static_cast<std::uint32_t>(moved);
            return true;
        }
        auto stop = [&](int error) {
            console.log.push_back({false, {}, error, console.codePage});
        };
        if (console.next == console.script.answers.size()) {
            console.playedOut = true;
            stop(0);
            *count = 0;
            return true;
        }
        const Answer& answer = console.script.answers[console.next++];
        switch (answer.kind) {
        case Answer::Kind::Typed:
            if (!answer.units.empty()) {
                console.pending = answer.units;
                continue;
            }
            [[fallthrough]];
        case Answer::Kind::End:
            stop(0);
            *count = 0;
            return true;
        case Answer::Kind::Interrupted:
            *count = 0;
            console.lastError = input::kOperationAborted;
            return true;
        case Answer::Kind::InterruptedBefore8:
            console.lastError = input::kOperationAborted;
            return false;
        case Answer::Kind::Cancelled:
            stop(static_cast<int>(input::kOperationAborted));
            console.lastError = input::kOperationAborted;
            return true;
        case Answer::Kind::Failed:
            // Failing with ERROR_OPERATION_ABORTED is how older Windows
            // report Ctrl-C; with no error, a read fault.
            if (answer.value != input::kOperationAborted)
                stop(static_cast<int>(answer.value != 0 ? answer.value : input::kReadFault));
            console.lastError = answer.value;
            return false;
        case Answer::Kind::FailedWithNoError:
            stop(static_cast<int>(input::kReadFault));
            return false;
        case Answer::Kind::CodePage:
            console.codePage = answer.value;
            continue;
        }
    }
}

std::uint32_t CodePage(void* context)
{
    return Of(context).codePage;
}

int ToCodePage(void* context, std::uint32_t codePage, const Unit* units, int count, char* into,
               int size)
{
    Console& console = Of(context);
    if (count <= 0 || !Known(codePage)) {
        console.lastError = kInvalidParameter;
        return 0;
    }
    const std::u16string_view typed(units, static_cast<std::size_t>(count));
    const Failing failing = console.script.failing;
    if (typed.find(kUnconvertible) != std::u16string_view::npos &&
        ((failing == Failing::AtTheSize && size == 0) ||
         (failing == Failing::AtTheConversion && size != 0))) {
        console.lastError = console.script.failingError;
        return 0;
    }
    const std::string converted = Convert(codePage, typed);
    if (size == 0)
        return static_cast<int>(converted.size());
    if (static_cast<std::size_t>(size) < converted.size()) {
        console.lastError = kInsufficientBuffer;
        return 0;
    }
    std::memcpy(into, converted.data(), converted.size());
    return static_cast<int>(converted.size());
}

std::uint32_t LastError(void* context)
{
    return Of(context).lastError;
}

void ClearLastError(void* context)
{
    Of(context).lastError = 0;
}

// What the reads must give up to one end or error: `fixed` exactly, then,
// where a conversion failed, the bytes of the first few characters of
// `characters` (none, where `none`): the failed read's units converted in
// parts, before the part that failed.
struct Expected {
    std::string fixed;
    bool conversionFailed = false;
    std::vector<std::string> characters;
    bool none = false;
    int error = 0;
};

// The events the reads must give, from what the console handed out.
std::vector<Expected> ExpectedEvents(const Script& script, const std::vector<Handed>& log)
{
    std::vector<Expected> expected(1);
    Unit high = 0;
    for (const Handed& handed : log) {
        Expected& now = expected.back();
        if (!handed.units) {
            if (high != 0)
                now.fixed += WithoutEscapes(Convert(handed.codePage, std::u16string(1, high)));
            high = 0;
            now.error = handed.error;
            expected.emplace_back();
            continue;
        }
        std::u16string units = high != 0 ? std::u16string(1, high) + handed.typed : handed.typed;
        high = 0;
        if (IsHigh(units.back())) {
            high = units.back();
            units.pop_back();
        }
        const std::size_t failing = units.find(kUnconvertible);
        if (script.failing == Failing::Never || failing == std::u16string::npos) {
            now.fixed += WithoutEscapes(Convert(handed.codePage, units));
            continue;
        }
        // The read's conversion fails at the part that holds the first
        // kUnconvertible: the parts before it stand, and the rest of the
        // read, a held surrogate among it, is forgotten. A read converted
        // at once fails whole.
        now.conversionFailed = true;
        now.none = script.failing == Failing::AtTheSize ||
                   Convert(handed.codePage, units).size() <= input::kConvertedRoom;
        EachCharacter(std::u16string_view(units).substr(0, failing),
                      [&](const Unit* character, std::size_t count) {
                          std::string bytes;
                          AppendCharacter(bytes, handed.codePage, character, count);
                          now.characters.push_back(bytes);
                      });
        now.error = static_cast<int>(script.failingError != 0 ? script.failingError
                                                              : input::kNoUnicodeTranslation);
        high = 0;
        expected.emplace_back();
    }
    expected.pop_back();
    return expected;
}

// Whether `bytes` are what `expected` allows.
bool Allows(const Expected& expected, const std::string& bytes)
{
    if (bytes.compare(0, expected.fixed.size(), expected.fixed) != 0)
        return false;
    const std::string_view rest = std::string_view(bytes).substr(expected.fixed.size());
    if (rest.empty())
        return true;
    if (!expected.conversionFailed || expected.none)
        return false;
    std::size_t at = 0;
    for (const std::string& character : expected.characters) {
        if (rest.substr(at, character.size()) != character)
            return false;
        at += character.size();
        if (at == rest.size())
            return true;
    }
    return false;
}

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
    Console console{script};
    console.codePage = script.codePage;
    const input::Calls calls{&console, Read, CodePage, ToCodePage, LastError, ClearLastError};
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
    std::size_t reads = 0;
    for (std::size_t next = 0;; ++next) {
        if (++reads > readLimit)
            return "the reads never end: " + std::to_string(readLimit) + " and more";
        const std::size_t room = std::max<std::size_t>(1, rooms[next % rooms.size()]);
        char* const into = buffer.get() + (most - room);
        const auto read = input::Read(playedState, calls, into, room);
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
        if (read.error == 0 && console.playedOut)
            break;
        events.emplace_back();
    }

    const std::vector<Expected> expected = ExpectedEvents(script, console.log);
    std::ostringstream differs;
    for (std::size_t i = 0; i < std::max(expected.size(), events.size()); ++i) {
        if (i == expected.size()) {
            differs << "event " << i << ": " << Shown(events[i].bytes) << ", then error "
                    << events[i].error << ", after all the model's events";
            return differs.str();
        }
        if (i == events.size()) {
            differs << "event " << i << ": the reads ended where the model gives "
                    << Shown(expected[i].fixed) << ", then error " << expected[i].error;
            return differs.str();
        }
        const std::string bytes = WithoutEscapes(events[i].bytes);
        if (events[i].error != expected[i].error || !Allows(expected[i], bytes)) {
            differs << "event " << i << ": " << Shown(bytes) << ", then error " << events[i].error
                    << "; the model gives " << Shown(expected[i].fixed)
                    << (expected[i].conversionFailed && !expected[i].none
                            ? " and the first characters of the read that failed"
                            : "")
                    << ", then error " << expected[i].error;
            if (bytes != expected[i].fixed)
                differs << FirstDifference(bytes, expected[i].fixed);
            return differs.str();
        }
    }
    return {};
}

} // namespace testing_support::console_model
