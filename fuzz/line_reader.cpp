// Fuzz target: the lines TakeLine reads from arbitrary input, joined with newlines, are the input
// with every carriage return removed, cut at the first byte 26; no line holds a newline or a
// carriage return; reading ends.
#include "Qv518io.h"
#include "feed.h"
#include "streams_testing.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string input = fuzz::AttachAsInput(data, size);

    std::string joined;
    std::size_t lines = 0;
    while (!Qv518io::detail::InputEnded()) {
        const std::string line(Qv518io::TakeLine().View());
        fuzz::Require(line.find('\n') == std::string::npos, "no newline inside a line");
        fuzz::Require(line.find('\r') == std::string::npos, "no carriage return inside a line");
        joined += (lines++ == 0 ? "" : "\n") + line;
        fuzz::Require(lines <= input.size(), "reading ends");
    }
    fuzz::Require(Qv518io::TakeLine() == Qv518io::AnsiString(), "empty text after the end");

    const std::string delivered = fuzz::Delivered(input);
    if (!delivered.empty() && delivered.back() == '\n')
        joined += '\n';
    fuzz::Require(joined == delivered, "lines joined are the delivered input");
    fuzz::Require(lines == fuzz::LinesOf(delivered).size(), "as many lines as the model");
    return 0;
}
