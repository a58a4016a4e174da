#include "Qv518io.h"

#include "number.h"
#include "streams.h"

#include <charconv>
#include <optional>
#include <span>
#include <string_view>

namespace Qv518io {

namespace {

constexpr Byte kNewline = 10;

// The bytes of `text` that are written: those before its first zero byte, whatever they are.
std::string_view BeforeFirstZero(const AnsiString& text)
{
    const std::string_view bytes = text.View();
    return bytes.substr(0, bytes.find('\0'));
}

void ShowWithNumber(const AnsiString& text, std::int64_t number, std::string_view after)
{
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, number);
    detail::WriteOutput({BeforeFirstZero(text),
                         std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)),
                         after});
}

} // namespace

AnsiString TakeLine()
{
    // A short line needs only a little room; a long one gets room that the system fills directly,
    // and the text doubles as it goes (streams.h).
    AnsiString line;
    for (auto want = static_cast<std::int64_t>(detail::kFirstRoom);;
         want = static_cast<std::int64_t>(detail::kDirectRoom)) {
        const std::span<char> room = line.FreeRoom(want);
        const detail::LinePart part = detail::TakeLinePart(room.data(), room.size());
        line.Extend(static_cast<std::int64_t>(part.count));
        if (part.complete)
            return line;
    }
}

AnsiString AskText(AnsiString prompt)
{
    ShowText(prompt);
    return TakeLine();
}

Byte TakeChar()
{
    const AnsiString line = TakeLine();
    return line == AnsiString() ? kNewline : line[1];
}

Byte AskChar(AnsiString prompt)
{
    ShowText(prompt);
    return TakeChar();
}

std::int32_t TakeNumber()
{
    AnsiString line = TakeLine();
    const detail::NumberText number = detail::NumberAtFront(line.View());
    if (number.length == 0)
        return 0;
    if (const std::optional<std::int32_t> value = detail::ValueOf(number))
        return *value;
    // The message quotes the number's text as typed: the front of the line, which is not needed any
    // more, so it is cut down in place.
    line.SetLength(static_cast<std::int64_t>(number.length));
    throw EConvertError(line);
}

std::int32_t AskNumber(AnsiString prompt)
{
    ShowText(prompt);
    return TakeNumber();
}

void ShowText(AnsiString text)
{
    detail::WriteOutput({BeforeFirstZero(text)});
}

void ShowTextLine(AnsiString text)
{
    detail::WriteOutput({BeforeFirstZero(text), "\n"});
}

void ShowChar(Byte c)
{
    const char byte = static_cast<char>(c);
    detail::WriteOutput({std::string_view(&byte, 1)});
}

void ShowTextNumber(AnsiString text, std::int64_t number)
{
    ShowWithNumber(text, number, "");
}

void ShowTextNumberLine(AnsiString text, std::int64_t number)
{
    ShowWithNumber(text, number, "\n");
}

std::int64_t TextLength(AnsiString text)
{
    return text.Length();
}

} // namespace Qv518io
