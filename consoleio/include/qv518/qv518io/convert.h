// Whole-number conversion of texts. Part of the library's public interface (Qv518io.h includes it).
#pragma once

#include "qv518io/text.h"

#include <cstdint>
#include <exception>

namespace Qv518io {

// Raised when a text is not a whole number that fits in 32 signed bits. what() is "'<text>' is not
// a valid integer value", the text quoted as given; being a C string, it ends at the text's first
// zero byte, where there is one ("'1" for the text 1, a zero byte, 2). Copies of the error share
// the message, and copying allocates nothing.
class EConvertError : public std::exception {
  public:
    explicit EConvertError(const AnsiString& text);
    const char* what() const noexcept override;

  private:
    AnsiString message_; // the message and a terminating zero byte
};

// Converts a text of the form [-]digits (at least one digit; leading zeros allowed, nothing else
// around it) to its value in -2147483648..2147483647. Throws EConvertError for any other text, or
// for a value outside that range.
std::int32_t StrToInt(const AnsiString& text);

} // namespace Qv518io
