#include "scripted_console.h"

#include "system_windows.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace testing_support {

namespace {

namespace model = console_model;

struct Player {
    HANDLE console = nullptr;
    HANDLE errorConsole = nullptr; // where ConsoleScript::errorIsConsole says
    ConsoleScript script;
    std::optional<model::ConsoleState> state;
    bool playing = false;
};

// The writes answered with nothing written.
struct EmptyWrites {
    HANDLE stream = nullptr;
    std::size_t left = 0;
    std::size_t played = 0;
};

EmptyWrites emptyWrites;

// Made on first use: a program's global constructor may play a script before
// this file's globals are made.
Player& ThePlayer()
{
    static Player player;
    return player;
}

bool Scripted(HANDLE handle)
{
    return ThePlayer().playing && handle == ThePlayer().console;
}

bool ScriptedError(HANDLE handle)
{
    return ThePlayer().playing && ThePlayer().errorConsole != nullptr &&
           handle == ThePlayer().errorConsole;
}

// The system's conversion, for the code pages the model leaves to it.
int SystemConversion(std::uint32_t codePage, const model::Unit* units, int count, char* into,
                     int size, std::uint32_t* error)
{
    const int converted = WideCharToMultiByte(codePage, 0, reinterpret_cast<const wchar_t*>(units),
                                              count, into, size, nullptr, nullptr);
    if (converted <= 0)
        *error = GetLastError();
    return converted;
}

} // namespace

} // namespace testing_support

// The calls of the unit's Windows layer, in place of the library's.
namespace Qv518io::detail::system::console {

using testing_support::Player;
using testing_support::Scripted;
using testing_support::ScriptedError;
using testing_support::ThePlayer;
namespace model = testing_support::console_model;

BOOL GetMode(HANDLE handle, DWORD* mode)
{
    if (ScriptedError(handle)) {
        *mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
        return TRUE;
    }
    if (!Scripted(handle))
        return GetConsoleMode(handle, mode);
    // The layer's read asks this first: a caller's read begins.
    model::BeforeCallerRead(*ThePlayer().state);
    *mode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    return TRUE;
}

BOOL ReadUtf16(HANDLE handle, wchar_t* into, DWORD size, DWORD* count)
{
    if (!Scripted(handle))
        return ReadConsoleW(handle, into, size, count, nullptr);
    std::uint32_t got = *count;
    const bool done =
        model::Read(*ThePlayer().state, reinterpret_cast<model::Unit*>(into), size, &got);
    *count = got;
    return done ? TRUE : FALSE;
}

UINT InputCodePage()
{
    Player& player = ThePlayer();
    return player.playing ? model::CodePage(*player.state) : GetConsoleCP();
}

int ToCodePage(UINT codePage, const wchar_t* units, int count, char* into, int size)
{
    Player& player = ThePlayer();
    if (!player.playing)
        return WideCharToMultiByte(codePage, 0, units, count, into, size, nullptr, nullptr);
    return model::ToCodePage(*player.state, codePage, reinterpret_cast<const model::Unit*>(units),
                             count, into, size);
}

BOOL WriteUtf16(HANDLE handle, const wchar_t* units, DWORD count, DWORD* written)
{
    if (!ScriptedError(handle))
        return WriteConsoleW(handle, units, count, written, nullptr);
    // What the console shows, as UTF-8 on the real standard error.
    const int size = WideCharToMultiByte(CP_UTF8, 0, units, static_cast<int>(count), nullptr, 0,
                                         nullptr, nullptr);
    std::string shown(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, units, static_cast<int>(count), shown.data(), size, nullptr,
                        nullptr);
    DWORD put = 0;
    if (!WriteFile(handle, shown.data(), static_cast<DWORD>(shown.size()), &put, nullptr))
        return FALSE;
    *written = count;
    return TRUE;
}

BOOL WriteBytes(HANDLE handle, const void* bytes, DWORD count, DWORD* written)
{
    testing_support::EmptyWrites& empty = testing_support::emptyWrites;
    if (handle != empty.stream || empty.left == 0)
        return WriteFile(handle, bytes, count, written, nullptr);
    if (empty.left != SIZE_MAX)
        --empty.left;
    ++empty.played;
    *written = 0;
    return TRUE;
}

UINT OutputCodePage()
{
    Player& player = ThePlayer();
    return player.playing ? player.script.outputCodePage : GetConsoleOutputCP();
}

DWORD MessageText(DWORD error, wchar_t* into, DWORD size)
{
    Player& player = ThePlayer();
    if (player.playing) {
        for (const auto& [code, text] : player.script.messages) {
            if (code != error)
                continue;
            if (text.size() >= size)
                return 0;
            std::copy(text.begin(), text.end(), into);
            into[text.size()] = L'\0';
            return static_cast<DWORD>(text.size());
        }
    }
    return FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                          error, 0, into, size, nullptr);
}

DWORD LastError()
{
    Player& player = ThePlayer();
    return player.playing ? model::LastError(*player.state) : GetLastError();
}

void ClearLastError()
{
    Player& player = ThePlayer();
    if (player.playing)
        model::ClearLastError(*player.state);
    else
        SetLastError(ERROR_SUCCESS);
}

} // namespace Qv518io::detail::system::console

namespace testing_support {

void PlayConsole(Qv518io::detail::StreamHandle console, ConsoleScript script)
{
    Player& player = ThePlayer();
    player.console = reinterpret_cast<HANDLE>(console);
    player.errorConsole = script.errorIsConsole ? GetStdHandle(STD_ERROR_HANDLE) : nullptr;
    player.state.emplace(script.input, SystemConversion);
    player.script = std::move(script);
    player.playing = true;
}

void StopConsole()
{
    ThePlayer().playing = false;
}

std::size_t ReadsPastTheScript()
{
    const Player& player = ThePlayer();
    return player.state ? player.state->readsPastTheScript : 0;
}

std::string ConsoleRuleBroken()
{
    const Player& player = ThePlayer();
    return player.state ? player.state->broken : std::string();
}

void PlayEmptyWrites(Qv518io::detail::StreamHandle stream, std::size_t count)
{
    emptyWrites = {reinterpret_cast<HANDLE>(stream), count, 0};
}

void StopEmptyWrites()
{
    emptyWrites.left = 0;
}

std::size_t EmptyWritesPlayed()
{
    return emptyWrites.played;
}

namespace {

unsigned Number(std::string_view digits)
{
    return static_cast<unsigned>(std::stoul(std::string(digits)));
}

} // namespace

std::string EncodeScript(const ConsoleScript& script)
{
    std::string text = "output-codepage " + std::to_string(script.outputCodePage) + "\n";
    if (script.errorIsConsole)
        text += "error-console\n";
    for (const auto& [code, message] : script.messages)
        text += "message " + std::to_string(code) + " " +
                console_model::HexOfUnits(std::u16string(message.begin(), message.end())) + "\n";
    return text + console_model::EncodeScript(script.input);
}

ConsoleScript DecodeScript(std::string_view text)
{
    ConsoleScript script;
    while (!text.empty()) {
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
        } else if (word == "message") {
            const std::size_t gap = rest.find(' ');
            const std::u16string units = console_model::UnitsOfHex(rest.substr(gap + 1));
            script.messages.emplace_back(Number(rest.substr(0, gap)),
                                         std::wstring(units.begin(), units.end()));
        } else if (!console_model::DecodeScriptLine(line, script.input)) {
            throw std::invalid_argument("not a line of a console's script: " + std::string(line));
        }
    }
    return script;
}

} // namespace testing_support
