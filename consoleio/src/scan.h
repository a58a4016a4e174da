// Finding bytes in long runs at memory speed: 64 bytes are tested at a time, as four vectors of
// sixteen (the compiler's vector types, so any target gets its own SIMD), and from the first window
// that holds a hit on, the bytes are looked at one by one.
#pragma once

#include <cstdint>
#include <cstring>

namespace Qv518io::detail {

using ScanVector = unsigned char __attribute__((vector_size(16)));

// A comparison of two vectors gives a vector of signed lanes; as a mask over bytes it is the same
// bits, unsigned.
template <typename Comparison> ScanVector Mask(Comparison comparison)
{
    return reinterpret_cast<ScanVector>(comparison);
}

// The first byte in [from, to) for which `hit` holds, or `to`. `hits` is the same test on sixteen
// bytes at once, giving a mask (all ones in each lane that hits).
template <typename VectorTest, typename ByteTest>
const char* FindFirst(const char* from, const char* to, VectorTest hits, ByteTest hit)
{
    for (; to - from >= 64; from += 64) {
        ScanVector v[4];
        std::memcpy(v, from, sizeof v);
        const auto any = hits(v[0]) | hits(v[1]) | hits(v[2]) | hits(v[3]);
        std::uint64_t halves[2];
        std::memcpy(halves, &any, sizeof halves);
        if ((halves[0] | halves[1]) != 0)
            break;
    }
    for (; from < to; ++from)
        if (hit(static_cast<unsigned char>(*from)))
            return from;
    return to;
}

// The first byte in [from, to) that equals one of `Wanted`, or `to`.
template <char... Wanted> const char* FindFirstOf(const char* from, const char* to)
{
    return FindFirst(
        from, to,
        [](ScanVector v) {
            ScanVector any{};
            ((any |= Mask(v == static_cast<unsigned char>(Wanted))), ...);
            return any;
        },
        [](unsigned char c) { return ((c == static_cast<unsigned char>(Wanted)) || ...); });
}

} // namespace Qv518io::detail
