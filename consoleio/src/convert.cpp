#include "base/convert.h"

#include "digits.h"

#include <limits>
#include <string>

namespace base {

EConvertError::EConvertError(const AnsiString& text)
    : std::runtime_error("'" + std::string(text.View()) + "' is not a valid integer value")
{
}

std::int32_t StrToInt(const AnsiString& text)
{
    const std::string_view bytes = text.View();
    const bool negative = !bytes.empty() && bytes.front() == '-';
    const std::string_view digits = bytes.substr(negative ? 1 : 0);
    if (digits.empty())
        throw EConvertError(text);

    // Accumulate on the negative side, which reaches one further than the
    // positive side, so the most negative value needs no case of its own.
    // Leading zeros leave the value at 0 and are passed over at once.
    const std::int32_t limit = negative ? std::numeric_limits<std::int32_t>::min()
                                        : -std::numeric_limits<std::int32_t>::max();
    std::int32_t value = 0;
    for (const char c : digits.substr(LeadingZeroCount(digits))) {
        if (c < '0' || c > '9')
            throw EConvertError(text);
        const int digit = c - '0';
        if (value < limit / 10 || value * 10 < limit + digit)
            throw EConvertError(text);
        value = value * 10 - digit;
    }
    return negative ? value : -value;
}

} // namespace base
