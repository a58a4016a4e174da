#include "qv518io/convert.h"

#include "number.h"
#include "scan.h"

#include <limits>
#include <optional>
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

NumberText NumberAtFront(std::string_view bytes)
{
    NumberText number;
    number.negative = bytes.starts_with('-');
    const std::size_t sign = number.negative ? 1 : 0;
    const char* const digits = bytes.data() + sign;
    const char* const end = bytes.data() + bytes.size();
    const char* const significant =
        byte_scan::FindFirst<byte_scan::Not<byte_scan::AnyOf<'0'>>>(digits, end);
    const char* const runEnd =
        byte_scan::FindFirst<byte_scan::Not<byte_scan::Digit>>(significant, end);
    if (runEnd > digits) {
        number.length = static_cast<std::size_t>(runEnd - bytes.data());
        number.significant =
            std::string_view(significant, static_cast<std::size_t>(runEnd - significant));
    }
    return number;
}

std::optional<std::int32_t> ValueOf(const NumberText& number)
{
    // Accumulate on the negative side, which reaches one further than the positive side, so the
    // most negative value needs no case of its own.
    const std::int32_t limit = number.negative ? std::numeric_limits<std::int32_t>::min()
                                               : -std::numeric_limits<std::int32_t>::max();
    std::int32_t value = 0;
    for (const char c : number.significant) {
        const int digit = c - '0';
        if (value < limit / 10 || value * 10 < limit + digit)
            return std::nullopt;
        value = value * 10 - digit;
    }
    return number.negative ? value : -value;
}

} // namespace detail

std::int32_t StrToInt(const AnsiString& text)
{
    const detail::NumberText number = detail::NumberAtFront(text.View());
    if (number.length == 0 || number.length != text.View().size())
        throw EConvertError(text);
    if (const std::optional<std::int32_t> value = detail::ValueOf(number))
        return *value;
    throw EConvertError(text);
}

} // namespace Qv518io
