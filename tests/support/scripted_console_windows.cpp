#include "scripted_console.h"

#include "system_windows.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace testing_support {

namespace {

using Kind = ConsoleAnswer::Kind;

struct Player {
    HANDLE console = nullptr;
    ConsoleScript script;
    std::size_t next = 0;
    std::wstring pending; // the rest of a typed line that did not fit a read
    DWORD lastError = 0;
    std::size_t reads = 0;
    bool playing = false;
};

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

} // namespace

} // namespace testing_support

// The console calls of the unit's Windows layer, in place of the library's.
namespace Qv518io::detail::system::console {

using testing_support::Kind;
using testing_support::Player;
using testing_support::Scripted;
using testing_support::ThePlayer;

BOOL GetMode(HANDLE handle, DWORD* mode)
{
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
    ++player.reads;
    if (player.pending.empty()) {
        if (player.next == player.script.answers.size()) {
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
    player.script = std::move(script);
    player.next = 0;
    player.pending.clear();
    player.lastError = 0;
    player.reads = 0;
    player.playing = true;
}

void StopConsole()
{
    Player& player = ThePlayer();
    player.playing = false;
}

std::size_t ConsoleReads()
{
    Player& player = ThePlayer();
    return player.reads;
}

std::string EncodeScript(const ConsoleScript& script)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "codepage " + std::to_string(script.codePage) + "\n";
    for (const ConsoleAnswer& answer : script.answers) {
        switch (answer.kind) {
        case Kind::Typed:
            text += "typed ";
            for (const wchar_t unit : answer.units)
                for (int shift = 12; shift >= 0; shift -= 4)
                    text += kHex[(static_cast<unsigned>(unit) >> shift) & 15];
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
    auto nibble = [](char c) {
        return static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    };
    ConsoleScript script;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.starts_with("codepage ")) {
            script.codePage = static_cast<unsigned>(std::stoul(std::string(line.substr(9))));
        } else if (line.starts_with("typed ")) {
            std::wstring units;
            for (std::size_t i = 6; i + 3 < line.size(); i += 4)
                units += static_cast<wchar_t>(nibble(line[i]) << 12 | nibble(line[i + 1]) << 8 |
                                              nibble(line[i + 2]) << 4 | nibble(line[i + 3]));
            script.answers.push_back(Typed(std::move(units)));
        } else if (line == "interrupted") {
            script.answers.push_back(CtrlC());
        } else if (line == "interrupted-before-8") {
            script.answers.push_back(CtrlCBefore8());
        } else if (line == "cancelled") {
            script.answers.push_back(Cancelled());
        } else if (line.starts_with("failed ")) {
            script.answers.push_back(
                Failed(static_cast<unsigned>(std::stoul(std::string(line.substr(7))))));
        } else if (line == "failed-with-no-error") {
            script.answers.push_back(FailedWithNoError());
        } else {
            throw std::invalid_argument("not a console answer: " + std::string(line));
        }
    }
    return script;
}

} // namespace testing_support
