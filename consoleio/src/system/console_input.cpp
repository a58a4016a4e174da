#include "console_input.h"

#include <algorithm>
#include <cstring>

namespace Qv518io::detail::console_input {

namespace {

using system::Transfer;
namespace calls = system::console;

// A count that no read gives: what a read left untouched (cancelled from elsewhere) is told from
// one that Ctrl-C cut short (a count of 0).
constexpr std::uint32_t kUntouched = static_cast<std::uint32_t>(-1);

bool IsHighSurrogate(Unit unit)
{
    return unit >= 0xd800 && unit <= 0xdbff;
}

int Code(std::uint32_t error)
{
    return static_cast<int>(error);
}

// One read of what was typed, as UTF-16 units: a count of 0 without an error is the end of the
// input. A read that Ctrl-C or Ctrl-Break cut short is made again, by the rules of console_input.h.
Transfer ReadUnits(StreamHandle console, Unit* into, std::uint32_t size)
{
    for (;;) {
        std::uint32_t got = kUntouched;
        calls::ClearLastError();
        const bool done = calls::ReadUtf16(console, into, size, &got);
        const std::uint32_t error = calls::LastError();
        if (!done) {
            if (error == kOperationAborted)
                continue;
            return {0, Code(error == kSuccess ? kReadFault : error)};
        }
        if (got == kUntouched)
            return {0, Code(kOperationAborted)};
        if (got == 0 && error == kOperationAborted)
            continue;
        return {std::min<std::size_t>(got, size), 0};
    }
}

// The error of a conversion that failed: the one it set, or, where it set none, that no character
// could be mapped.
int ConversionError()
{
    const std::uint32_t error = calls::LastError();
    return Code(error == kSuccess ? kNoUnicodeTranslation : error);
}

// Converts the units not yet converted to the console's input code page, as it is now, into the
// bytes not yet given: as many units as fit in their room, halving until they do, a surrogate pair
// kept together. Gives 0, or the error code of a conversion that failed.
int ConvertUnits(State& state)
{
    const std::uint32_t codePage = calls::InputCodePage();
    const Unit* const units = state.units + state.unitsBegin;
    std::size_t count = state.unitsEnd - state.unitsBegin;
    for (;;) {
        calls::ClearLastError();
        const int needed = calls::ToCodePage(codePage, units, static_cast<int>(count), nullptr, 0);
        if (needed <= 0)
            return ConversionError();
        if (static_cast<std::size_t>(needed) <= sizeof state.bytes)
            break;
        count /= 2;
        if (count > 1 && IsHighSurrogate(units[count - 1]))
            --count;
    }
    calls::ClearLastError();
    const int converted = calls::ToCodePage(codePage, units, static_cast<int>(count), state.bytes,
                                            static_cast<int>(sizeof state.bytes));
    if (converted <= 0)
        return ConversionError();
    state.unitsBegin += count;
    state.begin = 0;
    state.end = static_cast<std::size_t>(converted);
    return 0;
}

} // namespace

Transfer Read(State& state, StreamHandle console, char* into, std::size_t size)
{
    for (;;) {
        if (state.begin < state.end) {
            const std::size_t count = std::min(size, state.end - state.begin);
            std::memcpy(into, state.bytes + state.begin, count);
            state.begin += count;
            return {count, 0};
        }
        if (state.unitsBegin < state.unitsEnd) {
            if (const int error = ConvertUnits(state); error != 0) {
                state = State{};
                return {0, error};
            }
            continue;
        }
        if (state.holding) {
            state.holding = false;
            return state.held;
        }
        std::size_t count = 0;
        if (state.high != 0) {
            state.units[count++] = state.high;
            state.high = 0;
        }
        const Transfer typed = ReadUnits(console, state.units + count, kReadUnits);
        if (typed.error != 0 || typed.count == 0) {
            if (count == 0)
                return typed;
            // The held high surrogate is converted alone, before the end or the failure counts.
            state.held = typed;
            state.holding = true;
        } else {
            count += typed.count;
            if (IsHighSurrogate(state.units[count - 1]))
                state.high = state.units[--count];
        }
        state.unitsBegin = 0;
        state.unitsEnd = count;
    }
}

} // namespace Qv518io::detail::console_input
