#include "console_check.h"

#include "console_input.h"
#include "scripted_console.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <utility>

namespace testing_support::console_model {

namespace {

namespace input = Qv518io::detail::console_input;

// A handle value that stands for the console checked; no system object has it.
constexpr Qv518io::detail::StreamHandle kChecked = 0x5150;

// What the reads gave up to an end or an error, and that end (0) or error.
struct Event {
    std::string bytes;
    int error = 0;
};

// `bytes` in the form the check compares: without kShifted's escapes, each byte between them with
// its high bit set, so that no shifted byte is taken for a plain one.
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

// The conversions after each read of `console`'s log, in order; where one came before any read,
// says so in `problem`.
std::vector<std::vector<Converted>> ConversionsOfEachRead(const ConsoleState& console,
                                                          std::string& problem)
{
    std::vector<std::vector<Converted>> ofRead(console.log.size());
    for (const Converted& conversion : console.conversions) {
        if (conversion.reads == 0) {
            problem = "units converted before the console was read";
            return ofRead;
        }
        ofRead[conversion.reads - 1].push_back(conversion);
    }
    return ofRead;
}

// Where the conversions `parts`, after the read `read`, break a rule that every right answer holds
// for the units `units` due for conversion then, which rule; empty where none. Appends the bytes
// they make, in the form the check compares (Canonical), to `bytes`, and gives in `failed` whether
// a conversion of them failed.
std::string CheckParts(std::size_t read, std::u16string_view units,
                       const std::vector<Converted>& parts, std::string& bytes, bool& failed)
{
    const std::string where = "read " + std::to_string(read) + ": ";
    failed = false;
    std::size_t at = 0;
    for (const Converted& part : parts) {
        if (failed)
            return where + "a conversion after one that failed";
        if (units.substr(at, part.units.size()) != part.units)
            return where + ShownUnits(part.units) + " converted from unit " + std::to_string(at) +
                   ", where the console handed out " +
                   ShownUnits(units.substr(at, part.units.size()));
        if (part.failed) {
            failed = true;
            continue;
        }
        if (const std::size_t size = Convert(part.codePage, part.units).size();
            size > input::kConvertedRoom)
            return where + ShownUnits(part.units) + " from unit " + std::to_string(at) +
                   " converted at once, which make " + std::to_string(size) +
                   " bytes, over the room of one conversion";
        at += part.units.size();
        if (at < units.size() && IsHighSurrogate(units[at - 1]) && IsLowSurrogate(units[at]))
            return where + "a conversion ends at unit " + std::to_string(at) +
                   ", between the halves of a surrogate pair";
    }
    if (!failed && at < units.size())
        return where + ShownUnits(units.substr(at)) + " from unit " + std::to_string(at) +
               " never converted";
    // Each run converted in one code page gives the bytes of the run converted at once.
    for (std::size_t first = 0; first < parts.size() && !parts[first].failed;) {
        std::u16string run;
        std::size_t next = first;
        for (; next < parts.size() && !parts[next].failed &&
               parts[next].codePage == parts[first].codePage;
             ++next)
            run += parts[next].units;
        bytes += Canonical(Convert(parts[first].codePage, run));
        first = next;
    }
    return {};
}

// The events the reads must give, from what the console handed out and the conversions its
// system was asked for; where those conversions break a rule, says which in `problem`.
std::vector<Event> ExpectedEvents(const Script& script, const ConsoleState& console,
                                  std::string& problem)
{
    const std::vector<std::vector<Converted>> conversions = ConversionsOfEachRead(console, problem);
    std::vector<Event> expected(1);
    Unit high = 0;
    for (std::size_t read = 0; read < console.log.size() && problem.empty(); ++read) {
        const Handed& handed = console.log[read];
        // The units due for conversion after this read: a high surrogate held before an end or an
        // error alone; otherwise those typed, after one held, and but one that ends them.
        std::u16string units = high != 0 ? std::u16string(1, high) : std::u16string();
        high = 0;
        if (handed.units) {
            units += handed.typed;
            if (!units.empty() && IsHighSurrogate(units.back())) {
                high = units.back();
                units.pop_back();
            }
        }
        bool failed = false;
        problem = CheckParts(read, units, conversions[read], expected.back().bytes, failed);
        if (failed) {
            // The rest of the read, a held surrogate and a held end are forgotten.
            expected.back().error = ConversionError(script);
            expected.emplace_back();
            high = 0;
        } else if (!handed.units) {
            expected.back().error = handed.error;
            expected.emplace_back();
        }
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
