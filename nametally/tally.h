// What the two editions of the name tally share: the byte classes, the counting of one byte and of
// a range of positions, and the report.
#pragma once

#include "Qv518io.h"
#include "scan.h"

#include <cstdint>

namespace nametally {

struct Tally {
    std::int64_t letters = 0;
    std::int64_t vowels = 0;
    std::int64_t consonants = 0;
};

// The byte classes of a name: a space is not counted, and every other byte is a letter; a letter
// that is a lower-case a, e, i, o or u is a vowel, and any other letter (upper-case vowels, digits,
// tabs, NUL and bytes of 128 and up alike) is a consonant.
using Space = byte_scan::AnyOf<' '>;
using Vowel = byte_scan::AnyOf<'a', 'e', 'i', 'o', 'u'>;

// Counts one byte of a name.
inline void Examine(Tally& tally, Qv518io::Byte c)
{
    if (Space::Holds(c))
        return;
    ++tally.letters;
    if (Vowel::Holds(c))
        ++tally.vowels;
    else
        ++tally.consonants;
}

// Examines positions `from` to `to` of `name` (none when `from` > `to`), each exactly as Examine
// does, in one pass over the bytes (byte_scan::CountEach).
inline void ExamineRange(Tally& tally, const Qv518io::AnsiString& name, std::int64_t from,
                         std::int64_t to)
{
    const std::int64_t count = to >= from ? to - from + 1 : 0;
    const auto [spaces, vowels] = byte_scan::CountEach<Space, Vowel>(
        name.View().data() + (from - 1), static_cast<std::size_t>(count));
    tally.letters += count - spaces;
    tally.vowels += vowels;
    tally.consonants += count - spaces - vowels;
}

// Writes the three report lines: letters, vowels, consonants.
inline void ShowTally(const Tally& tally)
{
    Qv518io::ShowTextNumberLine("Number of letters in your name is ", tally.letters);
    Qv518io::ShowTextNumberLine("Number of vowels in your name is ", tally.vowels);
    Qv518io::ShowTextNumberLine("Number of consonants in your name is ", tally.consonants);
}

} // namespace nametally
