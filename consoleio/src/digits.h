// What a digit is, and scanning runs of digits as scan.h scans, 64 bytes at a time, so that a reply
// of millions of digits (leading zeros, say) costs a fraction of a step per byte.
#pragma once

#include "scan.h"

#include <cstddef>
#include <string_view>

namespace Qv518io::detail {

// A digit is one of the ten bytes "0" to "9", and no other byte. Subtracting "0" (48) wraps every
// byte below it round to 208 and up, and takes every byte above "9" past 9, so one unsigned
// comparison tells a digit: of one byte, or of sixteen at once.
inline bool IsDigit(unsigned char c)
{
    return static_cast<unsigned char>(c - '0') <= 9;
}
inline ScanVector NotDigits(ScanVector v)
{
    return Mask((v - '0') > 9);
}

// How many bytes at the front of `bytes` are digits.
inline std::size_t DigitRunLength(std::string_view bytes)
{
    const char* const end = bytes.data() + bytes.size();
    return static_cast<std::size_t>(
        FindFirst(bytes.data(), end, NotDigits, [](unsigned char c) { return !IsDigit(c); }) -
        bytes.data());
}

// How many bytes at the front of `bytes` are "0".
inline std::size_t LeadingZeroCount(std::string_view bytes)
{
    const char* const end = bytes.data() + bytes.size();
    return static_cast<std::size_t>(FindFirst(
                                        bytes.data(), end,
                                        [](ScanVector v) { return Mask(v != '0'); },
                                        [](unsigned char c) { return c != '0'; }) -
                                    bytes.data());
}

} // namespace Qv518io::detail
