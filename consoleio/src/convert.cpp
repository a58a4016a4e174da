#include "qv518io/convert.h"

#include "digits.h"
#include "number.h"

#include <limits>
#include <string_view>

namespace Qv518io {

EConvertError::EConvertError(const AnsiString& text)
{
    constexpr std::string_view kBefore = "'";
    constexpr std::string_view kAfter = "' is not a valid integer value";
    const std::string_view pieces[] = {kBefore, text.View(), kAfter, std::string_view("", 1)};
    std::int64_t size = 0;
    for (const std::string_view piece : pieces)
        size += static_cast<std::int64_t>(piece.size());
    message_.FreeRoom(size); // one buffer of exactly the message's size
    for (const std::string_view piece : pieces)
        message_.Append(piece);
}

const char* EConvertError::what() const noexcept
{
    return message_.View().data();
}

namespace detail {

std::int32_t ValueOf(const AnsiString& text, bool negative)
{
    const std::string_view digits = text.View().substr(negative ? 1 : 0);
    if (digits.empty())
        throw EConvertError(text);

    // Accumulate on the negative side, which reaches one further than the positive side, so the
    // most negative value needs no case of its own. Leading zeros leave the value at 0 and are
    // passed over at once.
    const std::int32_t limit = negative ? std::numeric_limits<std::int32_t>::min()
                                        : -std::numeric_limits<std::int32_t>::max();
    std::int32_t value = 0;
    for (const char c : digits.substr(LeadingZeroCount(digits))) {
        if (!IsDigit(static_cast<unsigned char>(c)))
            throw EConvertError(text);
        const int digit = c - '0';
        if (value < limit / 10 || value * 10 < limit + digit)
            throw EConvertError(text);
        value = value * 10 - digit;
    }
    return negative ? value : -value;
}

} // namespace detail

std::int32_t StrToInt(const AnsiString& text)
{
    return detail::ValueOf(text, detail::IsNegative(text.View()));
}

} // namespace Qv518io
