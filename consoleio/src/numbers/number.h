// The rules of a whole number's text, shared by StrToInt and TakeNumber: an optional "-" first,
// then digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Qv518io::detail {

// A whole number's text at the front of some bytes.
struct NumberText {
    bool negative = false;        // the text starts with "-"
    std::size_t length = 0;       // the sign and the digits, leading zeros among them; 0 for none
    std::string_view significant; // the digits after the leading zeros (none for the number 0)
};

// The number's text at the front of `bytes`: "-" if it starts so, then the run of digits that
// follows, each digit looked at once. Its length is 0 when no digit follows the sign.
NumberText NumberAtFront(std::string_view bytes);

// The value of `number`, or nothing when it lies outside -2147483648..2147483647.
std::optional<std::int32_t> ValueOf(const NumberText& number);

} // namespace Qv518io::detail
