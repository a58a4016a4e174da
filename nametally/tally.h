// What the two editions of the name tally share: the byte classes, the counting of one byte and of
// a range of positions, and the report.
#pragma once

#include "Qv518io.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace nametally {

struct Tally {
    std::int64_t letters = 0;
    std::int64_t vowels = 0;
    std::int64_t consonants = 0;
};

// Counts one byte of a name. A space is not counted; every other byte is a letter; a letter that is
// a lower-case a, e, i, o or u is a vowel, and any other letter (upper-case vowels, digits, tabs,
// NUL and bytes of 128 and up alike) is a consonant.
inline void Examine(Tally& tally, Qv518io::Byte c)
{
    if (c == ' ')
        return;
    ++tally.letters;
    if (c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u')
        ++tally.vowels;
    else
        ++tally.consonants;
}

// Examines positions `from` to `to` of `name` (none when `from` > `to`), each exactly as Examine
// does, in one pass at memory speed: sixteen bytes are classified at a time, their counts gathered
// in 8-bit lanes for at most 255 steps before they are added up.
inline void ExamineRange(Tally& tally, const Qv518io::AnsiString& name, std::int64_t from,
                         std::int64_t to)
{
    using Vector = unsigned char __attribute__((vector_size(16)));
    constexpr std::int64_t kLanes = 16;
    constexpr std::int64_t kStepsPerBlock = 255;

    const char* bytes = name.View().data() + (from - 1);
    std::int64_t left = to >= from ? to - from + 1 : 0;
    std::int64_t spaces = 0;
    std::int64_t vowels = 0;
    const std::int64_t count = left;
    while (left >= kLanes) {
        Vector spaceLanes{};
        Vector vowelLanes{};
        const std::int64_t steps = std::min(left / kLanes, kStepsPerBlock);
        for (std::int64_t step = 0; step < steps; ++step) {
            Vector v;
            std::memcpy(&v, bytes + step * kLanes, sizeof v);
            // A comparison gives all ones (255) in each lane that matches; subtracting it adds one
            // there.
            spaceLanes -= reinterpret_cast<Vector>(v == ' ');
            vowelLanes -= reinterpret_cast<Vector>((v == 'a') | (v == 'e') | (v == 'i') |
                                                   (v == 'o') | (v == 'u'));
        }
        for (int lane = 0; lane < kLanes; ++lane) {
            spaces += spaceLanes[lane];
            vowels += vowelLanes[lane];
        }
        bytes += steps * kLanes;
        left -= steps * kLanes;
    }
    Tally tail;
    for (std::int64_t i = 0; i < left; ++i)
        Examine(tail, static_cast<Qv518io::Byte>(bytes[i]));
    const std::int64_t counted = count - left;
    tally.letters += counted - spaces + tail.letters;
    tally.vowels += vowels + tail.vowels;
    tally.consonants += (counted - spaces - vowels) + tail.consonants;
}

// Writes the three report lines: letters, vowels, consonants.
inline void ShowTally(const Tally& tally)
{
    Qv518io::ShowTextNumberLine("Number of letters in your name is ", tally.letters);
    Qv518io::ShowTextNumberLine("Number of vowels in your name is ", tally.vowels);
    Qv518io::ShowTextNumberLine("Number of consonants in your name is ", tally.consonants);
}

} // namespace nametally
