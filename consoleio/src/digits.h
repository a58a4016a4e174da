// Scanning runs of decimal digits sixteen bytes at a time, so that a reply of
// millions of digits (leading zeros, say) costs a fraction of a step per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace base {

namespace digits_detail {

using Vector = unsigned char __attribute__((vector_size(16)));

// The length of the front of `bytes` whose bytes all pass `keep`, a test of
// one vector that gives a mask (all ones in each lane that passes) and of one
// byte.
template <typename VectorTest, typename ByteTest>
std::size_t RunLength(std::string_view bytes, VectorTest keepVector, ByteTest keep)
{
    std::size_t n = 0;
    for (; n + 64 <= bytes.size(); n += 64) {
        Vector v[4];
        std::memcpy(v, bytes.data() + n, sizeof v);
        const auto all = keepVector(v[0]) & keepVector(v[1]) & keepVector(v[2]) & keepVector(v[3]);
        std::uint64_t halves[2];
        std::memcpy(halves, &all, sizeof halves);
        if ((halves[0] & halves[1]) != ~std::uint64_t{0})
            break;
    }
    while (n < bytes.size() && keep(static_cast<unsigned char>(bytes[n])))
        ++n;
    return n;
}

} // namespace digits_detail

// How many bytes at the front of `bytes` are the digits "0" to "9".
inline std::size_t DigitRunLength(std::string_view bytes)
{
    using digits_detail::Vector;
    // Subtracting "0" wraps every byte below it round to 246 and up, so one
    // unsigned comparison tells a digit.
    return digits_detail::RunLength(
        bytes, [](Vector v) { return (v - '0') <= 9; },
        [](unsigned char c) { return static_cast<unsigned char>(c - '0') <= 9; });
}

// How many bytes at the front of `bytes` are "0".
inline std::size_t LeadingZeroCount(std::string_view bytes)
{
    using digits_detail::Vector;
    return digits_detail::RunLength(
        bytes, [](Vector v) { return v == '0'; }, [](unsigned char c) { return c == '0'; });
}

} // namespace base
