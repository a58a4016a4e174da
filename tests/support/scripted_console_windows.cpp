#include "scripted_console.h"

#include "system_windows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace testing_support {

namespace {

using Kind = ConsoleAnswer::Kind;

struct Player {
    HANDLE console = nullptr;
    HANDLE errorConsole = nullptr; // where ConsoleScript::errorIsConsole says
    ConsoleScript script;
    std::size_t next = 0;
    std::wstring pending; // the rest of a typed line that did not fit a read
    DWORD lastError = 0;
    std::size_t readsPastTheScript = 0;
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

// ISO-2022-JP's bytes for the characters the tests type: ASCII as it is,
// each run of kanji between ESC $ B and ESC ( B, a surrogate pair or a lone
// surrogate as "?" (kIso2022Jp). Gives false for another character.
bool Iso2022Jp(const wchar_t* units, int count, std::string& bytes)
{
    bool kanji = false;
    for (int i = 0; i < count; ++i) {
        const wchar_t unit = units[i];
        const bool surrogate = IS_HIGH_SURROGATE(unit) || IS_LOW_SURROGATE(unit);
        if (unit < 0x80 || surrogate) {
            if (kanji)
                bytes += "\x1b(B";
            kanji = false;
            bytes += surrogate ? '?' : static_cast<char>(unit);
            // A pair is one character, and one "?".
            if (IS_HIGH_SURROGATE(unit) && i + 1 < count && IS_LOW_SURROGATE(units[i + 1]))
                ++i;
            continue;
        }
        const char* code = unit == L'\u5c71' ? ";3" : unit == L'\u7530' ? "ED" : nullptr;
        if (code == nullptr)
            return false;
        if (!kanji)
            bytes += "\x1b$B";
        kanji = true;
        bytes += code;
    }
    if (kanji)
        bytes += "\x1b(B";
    return true;
}

// The played conversion to the scripted input code page; the real one for
// the others. Sets the player's last error as the answer says.
int PlayConversion(UINT codePage, const wchar_t* units, int count, char* into, int size)
{
    Player& player = ThePlayer();
    if (!player.playing || codePage != player.script.codePage)
        return WideCharToMultiByte(codePage, 0, units, count, into, size, nullptr, nullptr);
    const std::wstring_view typed(units, static_cast<std::size_t>(count));
    const bool fails = !player.script.failsOnlyWhenConverting || size != 0;
    if (player.script.conversionFails && fails &&
        (typed.find(kUnconvertible) != std::wstring_view::npos ||
         (!typed.empty() && IS_HIGH_SURROGATE(typed.back())))) {
        player.lastError = player.script.conversionError;
        return 0;
    }
    if (codePage != kIso2022Jp) {
        const int converted =
            WideCharToMultiByte(codePage, 0, units, count, into, size, nullptr, nullptr);
        player.lastError = converted > 0 ? player.lastError : GetLastError();
        return converted;
    }
    std::string bytes;
    if (!Iso2022Jp(units, count, bytes)) {
        player.lastError = ERROR_NO_UNICODE_TRANSLATION;
        return 0;
    }
    if (size == 0)
        return static_cast<int>(bytes.size());
    if (static_cast<std::size_t>(size) < bytes.size()) {
        player.lastError = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    std::memcpy(into, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

} // namespace

} // namespace testing_support

// The calls of the unit's Windows layer, in place of the library's.
namespace Qv518io::detail::system::console {

using testing_support::Kind;
using testing_support::Player;
using testing_support::Scripted;
using testing_support::ScriptedError;
using testing_support::ThePlayer;

BOOL GetMode(HANDLE handle, DWORD* mode)
{
    if (ScriptedError(handle)) {
        *mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
        return TRUE;
    }
    if (!Scripted(handle))
        return GetConsoleMode(handle, mode);
    *mode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    return TRUE;
}

BOOL ReadUtf16(HANDLE handle, wchar_t* into, DWORD size, DWORD* count)
{
    Player& player = ThePlayer();
    if (!Scripted(handle))
        return ReadConsoleW(handle, into, size, count, nullptr);
    if (player.pending.empty()) {
        if (player.next == player.script.answers.size()) {
            ++player.readsPastTheScript;
            player.lastError = ERROR_NO_MORE_ITEMS;
            return FALSE;
        }
        const testing_support::ConsoleAnswer& answer = player.script.answers[player.next++];
        switch (answer.kind) {
        case Kind::Typed:
            player.pending = answer.units;
            break;
        case Kind::Interrupted:
            *count = 0;
            player.lastError = ERROR_OPERATION_ABORTED;
            return TRUE;
        case Kind::InterruptedBefore8:
            player.lastError = ERROR_OPERATION_ABORTED;
            return FALSE;
        case Kind::Cancelled:
            player.lastError = ERROR_OPERATION_ABORTED;
            return TRUE;
        case Kind::Failed:
            player.lastError = answer.error;
            return FALSE;
        case Kind::FailedWithNoError:
            return FALSE;
        }
    }
    // A successful read leaves the last error as it found it.
    const std::size_t moved = std::min<std::size_t>(size, player.pending.size());
    std::copy_n(player.pending.data(), moved, into);
    player.pending.erase(0, moved);
    *count = static_cast<DWORD>(moved);
    return TRUE;
}

UINT InputCodePage()
{
    Player& player = ThePlayer();
    return player.playing ? player.script.codePage : GetConsoleCP();
}

int ToCodePage(UINT codePage, const wchar_t* units, int count, char* into, int size)
{
    return testing_support::PlayConversion(codePage, units, count, into, size);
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
    return player.playing ? player.lastError : GetLastError();
}

void ClearLastError()
{
    Player& player = ThePlayer();
    if (player.playing)
        player.lastError = ERROR_SUCCESS;
    else
        SetLastError(ERROR_SUCCESS);
}

} // namespace Qv518io::detail::system::console

namespace testing_support {

ConsoleAnswer Typed(std::wstring units)
{
    return {Kind::Typed, std::move(units), 0};
}

ConsoleAnswer CtrlC()
{
    return {Kind::Interrupted, {}, 0};
}

ConsoleAnswer CtrlCBefore8()
{
    return {Kind::InterruptedBefore8, {}, 0};
}

ConsoleAnswer CtrlBreak()
{
    return CtrlC();
}

ConsoleAnswer Cancelled()
{
    return {Kind::Cancelled, {}, 0};
}

ConsoleAnswer Failed(unsigned error)
{
    return {Kind::Failed, {}, error};
}

ConsoleAnswer FailedWithNoError()
{
    return {Kind::FailedWithNoError, {}, 0};
}

void PlayConsole(Qv518io::detail::StreamHandle console, ConsoleScript script)
{
    Player& player = ThePlayer();
    player.console = reinterpret_cast<HANDLE>(console);
    player.errorConsole = script.errorIsConsole ? GetStdHandle(STD_ERROR_HANDLE) : nullptr;
    player.script = std::move(script);
    player.next = 0;
    player.pending.clear();
    player.lastError = 0;
    player.readsPastTheScript = 0;
    player.playing = true;
}

void StopConsole()
{
    Player& player = ThePlayer();
    player.playing = false;
}

std::size_t ReadsPastTheScript()
{
    return ThePlayer().readsPastTheScript;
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

// UTF-16 units as four hex digits each, and back.
std::string Hex(const std::wstring& units)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const wchar_t unit : units)
        for (int shift = 12; shift >= 0; shift -= 4)
            text += kHex[(static_cast<unsigned>(unit) >> shift) & 15];
    return text;
}

std::wstring Units(std::string_view hex)
{
    auto nibble = [](char c) {
        return static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    };
    std::wstring units;
    for (std::size_t i = 0; i + 3 < hex.size(); i += 4)
        units += static_cast<wchar_t>(nibble(hex[i]) << 12 | nibble(hex[i + 1]) << 8 |
                                      nibble(hex[i + 2]) << 4 | nibble(hex[i + 3]));
    return units;
}

unsigned Number(std::string_view digits)
{
    return static_cast<unsigned>(std::stoul(std::string(digits)));
}

} // namespace

std::string EncodeScript(const ConsoleScript& script)
{
    std::string text = "codepage " + std::to_string(script.codePage) + "\n";
    text += "output-codepage " + std::to_string(script.outputCodePage) + "\n";
    if (script.errorIsConsole)
        text += "error-console\n";
    for (const auto& [code, message] : script.messages)
        text += "message " + std::to_string(code) + " " + Hex(message) + "\n";
    if (script.conversionFails)
        text += "conversion-fails " + std::to_string(script.conversionError) +
                (script.failsOnlyWhenConverting ? " converting" : "") + "\n";
    for (const ConsoleAnswer& answer : script.answers) {
        switch (answer.kind) {
        case Kind::Typed:
            text += "typed " + Hex(answer.units);
            break;
        case Kind::Interrupted:
            text += "interrupted";
            break;
        case Kind::InterruptedBefore8:
            text += "interrupted-before-8";
            break;
        case Kind::Cancelled:
            text += "cancelled";
            break;
        case Kind::Failed:
            text += "failed " + std::to_string(answer.error);
            break;
        case Kind::FailedWithNoError:
            text += "failed-with-no-error";
            break;
        }
        text += '\n';
    }
    return text;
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
        if (word == "codepage") {
            script.codePage = Number(rest);
        } else if (word == "output-codepage") {
            script.outputCodePage = Number(rest);
        } else if (word == "error-console") {
            script.errorIsConsole = true;
        } else if (word == "message") {
            const std::size_t gap = rest.find(' ');
            script.messages.emplace_back(Number(rest.substr(0, gap)), Units(rest.substr(gap + 1)));
        } else if (word == "conversion-fails") {
            script.conversionFails = true;
            script.conversionError = Number(rest.substr(0, rest.find(' ')));
            script.failsOnlyWhenConverting = rest.ends_with(" converting");
        } else if (word == "typed") {
            script.answers.push_back(Typed(Units(rest)));
        } else if (word == "interrupted") {
            script.answers.push_back(CtrlC());
        } else if (word == "interrupted-before-8") {
            script.answers.push_back(CtrlCBefore8());
        } else if (word == "cancelled") {
            script.answers.push_back(Cancelled());
        } else if (word == "failed") {
            script.answers.push_back(Failed(Number(rest)));
        } else if (word == "failed-with-no-error") {
            script.answers.push_back(FailedWithNoError());
        } else {
            throw std::invalid_argument("not a console answer: " + std::string(line));
        }
    }
    return script;
}

} // namespace testing_support
