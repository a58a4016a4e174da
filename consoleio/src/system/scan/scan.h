// Scans of long runs of bytes: the first byte of a class, and how many bytes are of each of some
// classes. Sixteen bytes are tested at once, as a vector, and a search tests 64 at a time until a
// window holds a hit, then looks at that window's bytes one by one. Where the compiler has GCC's
// vector extensions (GCC and Clang), a vector is the compiler's own vector type, so that each
// target gets its own SIMD instructions; elsewhere, and where QV518_PLAIN_SCANS is defined, it is a
// plain array of sixteen bytes with the same operations, and every scan is the same code. A small
// library of its own (byte_scan, the target qv518_scan), which the Qv518io library and the
// programs' name tally (nametally/tally.h) both use; not installed.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace byte_scan {

#if defined(__GNUC__) && !defined(QV518_PLAIN_SCANS)

// Sixteen bytes as one vector of the compiler's: each operator works lane by lane, and a comparison
// with a byte gives all ones in each lane where it holds.
using ByteVector = unsigned char __attribute__((vector_size(16)));

// A comparison gives a vector of signed lanes; as a mask over bytes it is the same bits, unsigned.
template <typename Comparison> ByteVector Mask(Comparison comparison)
{
    return reinterpret_cast<ByteVector>(comparison);
}

#else

// Sixteen bytes in plain C++, with the lane-by-lane operations of the compiler's vectors that the
// scans use.
struct ByteVector {
    unsigned char lanes[16];

    unsigned char operator[](std::size_t lane) const { return lanes[lane]; }

    template <typename Operation> friend ByteVector EachLane(ByteVector v, Operation operation)
    {
        for (unsigned char& lane : v.lanes)
            lane = static_cast<unsigned char>(operation(lane));
        return v;
    }
    friend ByteVector operator==(ByteVector v, unsigned char c)
    {
        return EachLane(v, [c](unsigned char lane) { return lane == c ? 0xff : 0; });
    }
    friend ByteVector operator<=(ByteVector v, unsigned char c)
    {
        return EachLane(v, [c](unsigned char lane) { return lane <= c ? 0xff : 0; });
    }
    friend ByteVector operator-(ByteVector v, unsigned char c)
    {
        return EachLane(v, [c](unsigned char lane) { return lane - c; });
    }
    friend ByteVector operator~(ByteVector v)
    {
        return EachLane(v, [](unsigned char lane) { return ~lane; });
    }
    friend ByteVector operator|(ByteVector a, ByteVector b)
    {
        for (std::size_t lane = 0; lane < 16; ++lane)
            a.lanes[lane] |= b.lanes[lane];
        return a;
    }
    friend ByteVector& operator|=(ByteVector& a, ByteVector b) { return a = a | b; }
    friend ByteVector& operator-=(ByteVector& a, ByteVector b)
    {
        for (std::size_t lane = 0; lane < 16; ++lane)
            a.lanes[lane] = static_cast<unsigned char>(a.lanes[lane] - b.lanes[lane]);
        return a;
    }
};

inline ByteVector Mask(ByteVector mask)
{
    return mask;
}

#endif

inline constexpr std::size_t kLanes = sizeof(ByteVector);
static_assert(kLanes == 16);

// Whether any lane of `v` is not zero.
inline bool AnyLane(ByteVector v)
{
    std::uint64_t halves[2];
    std::memcpy(halves, &v, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// A class of bytes: Holds tests one byte, In sixteen at once (all ones in each lane that holds).
// The bytes equal to one of `Members`:
template <char... Members> struct AnyOf {
    static bool Holds(unsigned char c)
    {
        return ((c == static_cast<unsigned char>(Members)) || ...);
    }
    static ByteVector In(ByteVector v)
    {
        ByteVector in{};
        ((in |= Mask(v == static_cast<unsigned char>(Members))), ...);
        return in;
    }
};

// The ten digits "0" to "9", and no other byte. Subtracting "0" wraps every byte below it round to
// 208 and up, and takes every byte above "9" past 9, so one unsigned comparison tells a digit.
struct Digit {
    static bool Holds(unsigned char c) { return static_cast<unsigned char>(c - '0') <= 9; }
    static ByteVector In(ByteVector v) { return Mask((v - '0') <= 9); }
};

// The bytes outside `Class`.
template <typename Class> struct Not {
    static bool Holds(unsigned char c) { return !Class::Holds(c); }
    static ByteVector In(ByteVector v) { return ~Class::In(v); }
};

// The first byte in [from, to) of `Class`, or `to`.
template <typename Class> const char* FindFirst(const char* from, const char* to)
{
    for (; to - from >= 4 * static_cast<std::ptrdiff_t>(kLanes); from += 4 * kLanes) {
        ByteVector v[4];
        std::memcpy(v, from, sizeof v);
        if (AnyLane(Class::In(v[0]) | Class::In(v[1]) | Class::In(v[2]) | Class::In(v[3])))
            break;
    }
    for (; from < to; ++from)
        if (Class::Holds(static_cast<unsigned char>(*from)))
            return from;
    return to;
}

// How many of the `count` bytes at `bytes` are of each of `Classes`, in one pass: sixteen bytes are
// classified at a time, their counts gathered in 8-bit lanes for at most 255 steps before they are
// added up, and the bytes after the last whole sixteen one by one.
template <typename... Classes>
std::array<std::int64_t, sizeof...(Classes)> CountEach(const char* bytes, std::size_t count)
{
    constexpr std::size_t kStepsPerBlock = 255;
    std::array<std::int64_t, sizeof...(Classes)> counts{};
    [&]<std::size_t... Each>(std::index_sequence<Each...>)
    {
        while (count >= kLanes) {
            ByteVector lanes[sizeof...(Classes)]{};
            const std::size_t steps = std::min(count / kLanes, kStepsPerBlock);
            for (std::size_t step = 0; step < steps; ++step) {
                ByteVector v;
                std::memcpy(&v, bytes + step * kLanes, sizeof v);
                // A lane that holds is all ones (255): subtracting it adds one.
                ((lanes[Each] -= Classes::In(v)), ...);
            }
            for (std::size_t lane = 0; lane < kLanes; ++lane)
                ((counts[Each] += lanes[Each][lane]), ...);
            bytes += steps * kLanes;
            count -= steps * kLanes;
        }
        for (; count > 0; --count, ++bytes)
            ((counts[Each] += Classes::Holds(static_cast<unsigned char>(*bytes)) ? 1 : 0), ...);
    }
    (std::index_sequence_for<Classes...>{});
    return counts;
}

} // namespace byte_scan
