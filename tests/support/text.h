// Texts the tests build their rows from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testing_support {

// `count` copies of `piece`, one after the other: bytes, or UTF-16 units as a Windows console gives
// them.
template <typename Char>
std::basic_string<Char> RepeatPiece(std::basic_string_view<Char> piece, std::size_t count)
{
    std::basic_string<Char> whole;
    whole.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        whole += piece;
    return whole;
}
inline std::string Repeat(std::string_view piece, std::size_t count)
{
    return RepeatPiece(piece, count);
}
inline std::u16string Repeat(std::u16string_view piece, std::size_t count)
{
    return RepeatPiece(piece, count);
}

// `text` with each newline byte as `lineEnd`: how a newline a program writes arrives on a system,
// or on a terminal's screen.
inline std::string WithLineEnds(std::string_view text, std::string_view lineEnd)
{
    std::string arrived;
    for (const char c : text) {
        if (c == '\n')
            arrived += lineEnd;
        else
            arrived += c;
    }
    return arrived;
}

// What EConvertError says of a number's text that is not a valid number.
inline std::string NotValid(std::string_view numberText)
{
    // Built by appending: GCC 12 warns falsely (-Wrestrict) at -O3 of "'" + a std::string.
    return std::string("'").append(numberText).append("' is not a valid integer value");
}

} // namespace testing_support
