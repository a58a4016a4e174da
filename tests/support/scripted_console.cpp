/*
 * Puts a script between the library's console calls and the system: while a script plays, calls on
 * its handles, and calls that name no handle, are answered from one shared player, and the rest
 * pass on to the system. PlayConsole fills that player and builds the model's state from the
 * script; StopConsole lifts only the playing mark, so the state can still be read afterwards. A
 * second shared record, independent of the player, makes byte writes to one stream succeed with
 * nothing written. The last part turns a script into lines of text and back.
 */
#include "scripted_console.h"

#include "console_calls.h"
#include "scripted_console_system.h"
#include "system.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace testing_support {

namespace {

namespace model = console_model;
using Qv518io::detail::StreamHandle;
using Qv518io::detail::system::console::Unit;

struct Player {
    StreamHandle console = 0;
    StreamHandle errorConsole = 0; // where ConsoleScript::errorIsConsole says
    ConsoleScript script;
    std::optional<model::ConsoleState> state;
    std::size_t errorWrites = 0; // writes to the error console so far
    bool playing = false;
};

// The writes answered with nothing written.
struct EmptyWrites {
    // Two ways to end share this record: a count in `left`, or a time in `until`. A write is
    // answered empty while either still holds.
    StreamHandle stream = 0;
    std::size_t left = 0;
    std::chrono::steady_clock::time_point until{};
    std::size_t played = 0;
};

EmptyWrites emptyWrites;

// Made on first use: a program's global constructor may play a script before this file's globals
// are made.
Player& ThePlayer()
{
    static Player player;
    return player;
}

bool Scripted(StreamHandle stream)
{
    // The mark is tested first, because the handle's value stays behind after StopConsole and
    // would still match.
    return ThePlayer().playing && stream == ThePlayer().console;
}

bool ScriptedError(StreamHandle stream)
{
    return ThePlayer().playing && ThePlayer().script.errorIsConsole &&
           stream == ThePlayer().errorConsole;
}

// The system's conversion, for the code pages the model leaves to it.
int SystemConversion(std::uint32_t codePage, const Unit* units, int count, char* into, int size,
                     std::uint32_t* error)
{
    const int converted = system_calls::ToCodePage(codePage, units, count, into, size);
    // Zero or less counts as failure, and the error is fetched at once, before another system call
    // can replace it.
    if (converted <= 0)
        *error = system_calls::LastError();
    return converted;
}

// `units` as UTF-8, the characters a console shows.
std::string Utf8(const Unit* units, std::size_t count)
{
    return model::Convert(model::kUtf8, std::u16string_view(units, count));
}

} // namespace

} // namespace testing_support

// The console's calls, in place of the library's.
namespace Qv518io::detail::system::console {

using testing_support::Player;
using testing_support::Scripted;
using testing_support::ScriptedError;
using testing_support::ThePlayer;
namespace model = testing_support::console_model;
namespace system_calls = testing_support::system_calls;

bool IsConsole(StreamHandle stream)
{
    // The error console is answered before the model is touched, so asking about it does not count
    // as the start of a caller's read.
    if (ScriptedError(stream))
        return true;
    if (!Scripted(stream))
        return system_calls::IsConsole(stream);
    // The Windows layer asks this first: a caller's read begins.
    model::BeforeCallerRead(*ThePlayer().state);
    return true;
}

bool ReadUtf16(StreamHandle console, Unit* into, std::uint32_t size, std::uint32_t* count)
{
    if (!Scripted(console))
        return system_calls::ReadUtf16(console, into, size, count);
    return model::Read(*ThePlayer().state, into, size, count);
}

std::uint32_t InputCodePage()
{
    // No handle is passed here, so the playing mark alone decides.
    Player& player = ThePlayer();
    return player.playing ? model::CodePage(*player.state) : system_calls::InputCodePage();
}

int ToCodePage(std::uint32_t codePage, const Unit* units, int count, char* into, int size)
{
    Player& player = ThePlayer();
    if (!player.playing)
        return system_calls::ToCodePage(codePage, units, count, into, size);
    // The model gets every conversion while a script plays, and may hand it back to the system
    // through the function given to its state in PlayConsole.
    return model::ToCodePage(*player.state, codePage, units, count, into, size);
}

bool WriteUtf16(StreamHandle console, const Unit* units, std::uint32_t count,
                std::uint32_t* written)
{
    if (!ScriptedError(console))
        return system_calls::WriteUtf16(console, units, count, written);
    Player& player = ThePlayer();
    std::uint32_t taken = count;
    // With errorWrites {3, kWriteFails} and writes of 10 units, the first takes 3, the second
    // fails and the third, past the list, takes all 10.
    if (const std::vector<int>& writes = player.script.errorWrites;
        player.errorWrites < writes.size()) {
        const int next = writes[player.errorWrites++];
        // Tested before the cast below: -1 as an unsigned number would be the largest there is,
        // and the write would be taken whole.
        if (next == testing_support::kWriteFails)
            return false;
        // An entry larger than the write is cut to it, so no more units are reported than were
        // offered.
        taken = std::min(count, static_cast<std::uint32_t>(next));
    }
    // What the console shows, as UTF-8 on the real standard error.
    const std::string shown = testing_support::Utf8(units, taken);
    // `put` counts UTF-8 bytes, while the caller is told UTF-16 units: an é is one unit but two
    // bytes, so `taken` is reported instead.
    std::uint32_t put = 0;
    if (!system_calls::WriteBytes(console, shown.data(), static_cast<std::uint32_t>(shown.size()),
                                  &put))
        return false;
    *written = taken;
    return true;
}

bool WriteBytes(StreamHandle stream, const void* bytes, std::uint32_t count, std::uint32_t* written)
{
    testing_support::EmptyWrites& empty = testing_support::emptyWrites;
    // After PlayEmptyWrites with 2, `left` goes 2, 1, 0 and the third write passes through.
    // PlayEmptyWritesFor starts with `left` at 0, so there the time alone holds writes back.
    if (stream != empty.stream ||
        (empty.left == 0 && std::chrono::steady_clock::now() >= empty.until))
        return system_calls::WriteBytes(stream, bytes, count, written);
    // SIZE_MAX is never counted down, which makes it endless; zero is left alone, as it would wrap
    // round to that value.
    if (empty.left != 0 && empty.left != SIZE_MAX)
        --empty.left;
    ++empty.played;
    *written = 0;
    return true;
}

std::uint32_t OutputCodePage()
{
    Player& player = ThePlayer();
    return player.playing ? player.script.outputCodePage : system_calls::OutputCodePage();
}

std::uint32_t MessageText(std::uint32_t error, Unit* into, std::uint32_t size)
{
    Player& player = ThePlayer();
    if (player.playing) {
        for (const auto& [code, text] : player.script.messages) {
            if (code != error)
                continue;
            // The closing null needs room too: a text of 9 units fits a size of 10, but not of 9.
            // The length returned leaves the null out.
            if (text.size() >= size)
                return 0;
            std::copy(text.begin(), text.end(), into);
            into[text.size()] = u'\0';
            return static_cast<std::uint32_t>(text.size());
        }
    }
    // Reached without a script, or for a code the script does not list.
    return system_calls::MessageText(error, into, size);
}

std::uint32_t LastError()
{
    Player& player = ThePlayer();
    return player.playing ? model::LastError(*player.state) : system_calls::LastError();
}

void ClearLastError()
{
    Player& player = ThePlayer();
    if (player.playing)
        model::ClearLastError(*player.state);
    else
        system_calls::ClearLastError();
}

} // namespace Qv518io::detail::system::console

namespace testing_support {

void PlayConsole(StreamHandle console, ConsoleScript script)
{
    Player& player = ThePlayer();
    player.console = console;
    player.errorConsole = Qv518io::detail::system::StandardError();
    // Built anew, so nothing of an earlier play remains. This must come before the script is moved
    // from below, since it reads the script's input.
    player.state.emplace(script.input, script.modelConverts || !system_calls::kConverts
                                           ? nullptr
                                           : SystemConversion);
    player.script = std::move(script);
    player.errorWrites = 0;
    player.playing = true;
}

void StopConsole()
{
    ThePlayer().playing = false;
}

console_model::ConsoleState& PlayedState()
{
    // PlayConsole must have run once before this, as the state is empty until then.
    return *ThePlayer().state;
}

std::size_t ReadsPastTheScript()
{
    const Player& player = ThePlayer();
    // Zero before the first PlayConsole.
    return player.state ? player.state->readsPastTheScript : 0;
}

std::string ConsoleRuleBroken()
{
    const Player& player = ThePlayer();
    return player.state ? player.state->broken : std::string();
}

void PlayEmptyWrites(StreamHandle stream, std::size_t count)
{
    emptyWrites = {stream, count, {}, 0};
}

void PlayEmptyWritesFor(StreamHandle stream, std::chrono::milliseconds span)
{
    emptyWrites = {stream, 0, std::chrono::steady_clock::now() + span, 0};
}

void StopEmptyWrites()
{
    // The stream and the tally stay, so EmptyWritesPlayed still answers after the stop.
    emptyWrites.left = 0;
    emptyWrites.until = {};
}

std::size_t EmptyWritesPlayed()
{
    return emptyWrites.played;
}

namespace {

unsigned Number(std::string_view digits)
{
    // std::stoul throws where the text does not begin with a number, so a malformed setting ends
    // the decoding.
    return static_cast<unsigned>(std::stoul(std::string(digits)));
}

} // namespace

std::string EncodeScript(const ConsoleScript& script)
{
    // modelConverts gets no line, so a script that went through text comes back with it false.
    std::string text = "output-codepage " + std::to_string(script.outputCodePage) + "\n";
    if (script.errorIsConsole)
        text += "error-console\n";
    for (const int taken : script.errorWrites)
        text += "error-write " + std::to_string(taken) + "\n";
    // The text goes out as hex of its units, because a line end within it would otherwise split
    // the line.
    for (const auto& [code, message] : script.messages)
        text += "message " + std::to_string(code) + " " +
                console_model::HexOfUnits(std::u16string(message.begin(), message.end())) + "\n";
    return text + console_model::EncodeScript(script.input);
}

ConsoleScript DecodeScript(std::string_view text)
{
    ConsoleScript script;
    while (!text.empty()) {
        // The limits to size() cover a last line without a line end: for "error-console" alone,
        // `end` is 13 and all 13 characters are removed, which ends the loop.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t space = std::min(line.find(' '), line.size());
        const std::string_view word = line.substr(0, space);
        const std::string_view rest = line.substr(std::min(space + 1, line.size()));
        if (word == "output-codepage") {
            script.outputCodePage = Number(rest);
        } else if (word == "error-console") {
            script.errorIsConsole = true;
        } else if (word == "error-write") {
            // Appended in the order of the lines, which is the order in which the writes use them
            // up.
            script.errorWrites.push_back(std::stoi(std::string(rest)));
        } else if (word == "message") {
            const std::size_t gap = rest.find(' ');
            const std::u16string units = console_model::UnitsOfHex(rest.substr(gap + 1));
            script.messages.emplace_back(Number(rest.substr(0, gap)),
                                         std::wstring(units.begin(), units.end()));
        } else if (!console_model::DecodeScriptLine(line, script.input)) {
            // Reached once the model's own decoder, which fills script.input, has refused the line
            // as well.
            throw std::invalid_argument("not a line of a console's script: " + std::string(line));
        }
    }
    return script;
}

} // namespace testing_support
