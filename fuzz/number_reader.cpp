// Fuzz target: TakeNumber on each line of arbitrary input gives what the reading rules give, worked
// out here independently: an optional minus in the first position, then the run of digits; an empty
// run or a lone minus gives 0; a value outside the 32-bit range raises EConvertError naming exactly
// the sign and digits.
#include "Qv518io.h"
#include "feed.h"
#include "streams_testing.h"

#include <cstdint>
#include <string>

namespace {

struct Expected {
    std::int64_t value = 0;
    bool fails = false;
    std::string message;
};

Expected Model(const std::string& line)
{
    std::string text = !line.empty() && line[0] == '-' ? "-" : "";
    for (std::size_t p = text.size(); p < line.size() && line[p] >= '0' && line[p] <= '9'; ++p)
        text += line[p];
    if (text.empty() || text == "-")
        return {};

    const bool negative = text[0] == '-';
    std::string digits = text.substr(negative ? 1 : 0);
    digits.erase(0, digits.find_first_not_of('0'));
    std::int64_t value = 0;
    bool fits = digits.size() <= 10;
    if (fits) {
        for (const char c : digits)
            value = value * 10 + (c - '0');
        value = negative ? -value : value;
        fits = value >= INT32_MIN && value <= INT32_MAX;
    }
    if (!fits)
        return {0, true, "'" + text + "' is not a valid integer value"};
    return {value, false, ""};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string input = fuzz::AttachAsInput(data, size);

    for (const std::string& line : fuzz::LinesOf(fuzz::Delivered(input))) {
        const Expected expected = Model(line);
        try {
            const std::int32_t value = Qv518io::TakeNumber();
            fuzz::Require(!expected.fails, "an out-of-range number raises");
            fuzz::Require(value == expected.value, "the value of the number at the front");
        } catch (const Qv518io::EConvertError& error) {
            fuzz::Require(expected.fails, "only an out-of-range number raises");
            fuzz::Require(error.what() == expected.message, "the message names the number text");
        }
    }
    fuzz::Require(Qv518io::detail::InputEnded(), "one line consumed per number");
    fuzz::Require(Qv518io::TakeNumber() == 0, "0 after the end");
    return 0;
}
