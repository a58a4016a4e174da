#include "scripted_console.h"

#include "system_windows.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace testing_support {

namespace {

using Qv518io::detail::system::ConsoleCalls;
using Qv518io::detail::system::consoleCalls;
using Kind = ConsoleAnswer::Kind;

struct Player {
    HANDLE console = nullptr;
    std::vector<ConsoleAnswer> script;
    std::size_t next = 0;
    std::string pending; // the rest of a typed line that did not fit a read
    DWORD lastError = 0;
    std::size_t reads = 0;
    ConsoleCalls system{};
    bool playing = false;
};

Player player;

BOOL GetMode(HANDLE handle, DWORD* mode)
{
    if (handle != player.console)
        return player.system.getMode(handle, mode);
    *mode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    return TRUE;
}

BOOL Read(HANDLE handle, void* into, DWORD size, DWORD* count)
{
    if (handle != player.console)
        return player.system.read(handle, into, size, count);
    ++player.reads;
    if (player.pending.empty()) {
        if (player.next == player.script.size()) {
            player.lastError = ERROR_NO_MORE_ITEMS;
            return FALSE;
        }
        const ConsoleAnswer& answer = player.script[player.next++];
        switch (answer.kind) {
        case Kind::Typed:
            player.pending = answer.bytes;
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
        }
    }
    // A successful read leaves the last error as it found it.
    const std::size_t moved = std::min<std::size_t>(size, player.pending.size());
    std::memcpy(into, player.pending.data(), moved);
    player.pending.erase(0, moved);
    *count = static_cast<DWORD>(moved);
    return TRUE;
}

DWORD LastError()
{
    return player.lastError;
}

void SetError(DWORD error)
{
    player.lastError = error;
}

} // namespace

ConsoleAnswer Typed(std::string bytes)
{
    return {Kind::Typed, std::move(bytes), 0};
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

void PlayConsole(Qv518io::detail::StreamHandle console, std::vector<ConsoleAnswer> script)
{
    if (!player.playing)
        player.system = consoleCalls;
    player.console = reinterpret_cast<HANDLE>(console);
    player.script = std::move(script);
    player.next = 0;
    player.pending.clear();
    player.lastError = 0;
    player.reads = 0;
    player.playing = true;
    consoleCalls = {GetMode, Read, LastError, SetError};
}

void StopConsole()
{
    if (player.playing)
        consoleCalls = player.system;
    player.playing = false;
}

std::size_t ConsoleReads()
{
    return player.reads;
}

std::string EncodeScript(const std::vector<ConsoleAnswer>& script)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const ConsoleAnswer& answer : script) {
        switch (answer.kind) {
        case Kind::Typed:
            text += "typed ";
            for (const char c : answer.bytes) {
                text += kHex[static_cast<unsigned char>(c) >> 4];
                text += kHex[static_cast<unsigned char>(c) & 15];
            }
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
        }
        text += '\n';
    }
    return text;
}

std::vector<ConsoleAnswer> DecodeScript(std::string_view text)
{
    auto nibble = [](char c) {
        return static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    };
    std::vector<ConsoleAnswer> script;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.starts_with("typed ")) {
            std::string bytes;
            for (std::size_t i = 6; i + 1 < line.size(); i += 2)
                bytes += static_cast<char>(nibble(line[i]) << 4 | nibble(line[i + 1]));
            script.push_back(Typed(std::move(bytes)));
        } else if (line == "interrupted") {
            script.push_back(CtrlC());
        } else if (line == "interrupted-before-8") {
            script.push_back(CtrlCBefore8());
        } else if (line == "cancelled") {
            script.push_back(Cancelled());
        } else if (line.starts_with("failed ")) {
            script.push_back(
                Failed(static_cast<unsigned>(std::stoul(std::string(line.substr(7))))));
        } else {
            throw std::invalid_argument("not a console answer: " + std::string(line));
        }
    }
    return script;
}

} // namespace testing_support
