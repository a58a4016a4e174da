// The rules of a whole number's text, shared by StrToInt and TakeNumber: an optional "-" first,
// then digits.
#pragma once

#include "qv518io/text.h"

#include <cstdint>
#include <string_view>

namespace Qv518io::detail {

// Whether a number's text starts with its sign, "-".
inline bool IsNegative(std::string_view text)
{
    return text.starts_with('-');
}

// The value of `text`, which is "-" when `negative` (as IsNegative reads it), then one or more
// digits, leading zeros allowed. Throws EConvertError quoting `text` for any other text, or for a
// value outside -2147483648..2147483647.
std::int32_t ValueOf(const AnsiString& text, bool negative);

} // namespace Qv518io::detail
