// Scanning runs of decimal digits eight bytes at a time, so that a reply of
// millions of digits (leading zeros, say) costs a fraction of a step per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace base {

// How many bytes at the front of `bytes` are the digits "0" to "9".
inline std::size_t DigitRunLength(std::string_view bytes)
{
    std::size_t n = 0;
    for (; n + 8 <= bytes.size(); n += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + n, 8);
        // XOR turns each digit into 0..9. Adding 0x76 sets the top bit of any
        // byte above 9 (a byte whose top bit is already set is caught by the
        // OR); a word of digits never carries from one byte into the next.
        const std::uint64_t offsets = word ^ 0x3030303030303030;
        if (((offsets + 0x7676767676767676) | offsets) & 0x8080808080808080)
            break;
    }
    while (n < bytes.size() && bytes[n] >= '0' && bytes[n] <= '9')
        ++n;
    return n;
}

// How many bytes at the front of `bytes` are "0".
inline std::size_t LeadingZeroCount(std::string_view bytes)
{
    std::size_t n = 0;
    for (; n + 8 <= bytes.size(); n += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + n, 8);
        if (word != 0x3030303030303030)
            break;
    }
    while (n < bytes.size() && bytes[n] == '0')
        ++n;
    return n;
}

} // namespace base
