// What the two editions of the name tally share: the byte classes, the
// counting of one byte, and the report.
#pragma once

#include "Qv518io.h"

#include <cstdint>

namespace nametally {

struct Tally {
    std::int64_t letters = 0;
    std::int64_t vowels = 0;
    std::int64_t consonants = 0;
};

// Counts one byte of a name. A space is not counted; every other byte is a
// letter; a letter that is a lower-case a, e, i, o or u is a vowel, and any
// other letter (upper-case vowels, digits, tabs, NUL and bytes of 128 and up
// alike) is a consonant.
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

// Writes the three report lines: letters, vowels, consonants.
inline void ShowTally(const Tally& tally)
{
    Qv518io::ShowTextNumberLine("Number of letters in your name is ", tally.letters);
    Qv518io::ShowTextNumberLine("Number of vowels in your name is ", tally.vowels);
    Qv518io::ShowTextNumberLine("Number of consonants in your name is ", tally.consonants);
}

} // namespace nametally
