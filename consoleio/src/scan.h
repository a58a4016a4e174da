// Finding bytes in long runs at memory speed: sixteen bytes are compared at a
// time (the compiler's vector types, so any target gets its own SIMD), and
// only the block that holds a match is looked at byte by byte.
#pragma once

#include <cstdint>
#include <cstring>

namespace base {

// The first byte in [from, to) that equals one of `Wanted`, or `to`.
template <char... Wanted> const char* FindFirstOf(const char* from, const char* to)
{
    using Vector = signed char __attribute__((vector_size(16)));
    const auto matches = [](Vector v) {
        Vector hit{};
        ((hit |= v == (Vector{} + static_cast<signed char>(Wanted))), ...);
        return hit;
    };
    const auto any = [](Vector hit) {
        std::uint64_t halves[2];
        std::memcpy(halves, &hit, sizeof halves);
        return (halves[0] | halves[1]) != 0;
    };
    for (; to - from >= 64; from += 64) {
        Vector v[4];
        std::memcpy(v, from, sizeof v);
        if (any(matches(v[0]) | matches(v[1]) | matches(v[2]) | matches(v[3])))
            break;
    }
    for (; from < to; ++from)
        if (((*from == Wanted) || ...))
            return from;
    return to;
}

} // namespace base
