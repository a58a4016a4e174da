// Whole-number conversion of texts.
#pragma once

#include "base/text.h"

#include <cstdint>
#include <stdexcept>

namespace base {

// Raised when a text is not a whole number that fits in 32 signed bits.
// what() is "'<text>' is not a valid integer value", the text quoted as given.
class EConvertError : public std::runtime_error {
  public:
    explicit EConvertError(const AnsiString& text);
};

// Converts a text of the form [-]digits (at least one digit; leading zeros
// allowed, nothing else around it) to its value in -2147483648..2147483647.
// Throws EConvertError for any other text, or for a value outside that range.
std::int32_t StrToInt(const AnsiString& text);

} // namespace base
