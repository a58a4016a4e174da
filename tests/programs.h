// The programs under test and the texts they write.
#pragma once

#include <cstdint>
#include <string>

namespace programs {

// How a newline the programs write arrives: alone, or as CR LF on Windows.
inline const std::string kLineEnd = QV518_LINE_END;

// `text` as the programs write it: each newline byte as kLineEnd.
inline std::string AsWritten(const std::string& text)
{
    std::string written;
    for (const char c : text)
        written += c == '\n' ? kLineEnd : std::string(1, c);
    return written;
}

inline const std::string kNumberwalk = NUMBERWALK_PATH;
inline const std::string kNametally2 = NAMETALLY2_PATH;
inline const std::string kNametally1 = NAMETALLY1_PATH;
inline const std::string kGlyphseek = GLYPHSEEK_PATH;

// numberwalk
inline const std::string kWalkPrompts =
    "Enter the first number: Enter the last number: Enter your favourate number: ";
inline const std::string kWinner = " You are winner because your number came up";
inline std::string NumberLine(std::int64_t n)
{
    return "\nThe number = " + std::to_string(n);
}

// nametally2 and nametally1
inline const std::string kTallyPrompt2 = "Enter your full name: ";
inline const std::string kTallyPrompt1 = "Enter your full name followed by space: ";
inline std::string Tally(std::int64_t letters, std::int64_t vowels, std::int64_t consonants)
{
    return "Number of letters in your name is " + std::to_string(letters) +
           "\nNumber of vowels in your name is " + std::to_string(vowels) +
           "\nNumber of consonants in your name is " + std::to_string(consonants) + "\n";
}

// glyphseek
inline const std::string kSeekPrompts =
    "Enter your non-empty sentence: Enter the letter to search for: ";
inline std::string Found(char letter)
{
    return "Yes, the letter \"" + std::string(1, letter) + "\" is found in your sentence\n";
}
inline std::string NotFound(char letter)
{
    return "No, the letter \"" + std::string(1, letter) + "\" is not found in your sentence\n";
}

} // namespace programs
