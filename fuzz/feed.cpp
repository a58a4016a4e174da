#include "feed.h"

#include "console.h"

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace fuzz {

std::string AttachAsInput(const std::uint8_t* data, std::size_t size)
{
    static int previous = -1;
    if (previous >= 0)
        close(previous);

    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    int ends[2];
    Require(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) == 0, "socketpair");
    // Few enough packets that all of them fit in the socket at once, since
    // nothing reads them before the last one is written.
    const std::size_t piece = std::max<std::size_t>(1 + data[0] % 16, bytes.size() / 64 + 1);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t count = std::min(piece, bytes.size() - at);
        Require(write(ends[1], bytes.data() + at, count) == static_cast<ssize_t>(count),
                "packet written whole");
    }
    close(ends[1]);
    Qv518io::detail::AttachInput(ends[0]);
    previous = ends[0];
    return bytes;
}

std::string Delivered(const std::string& bytes)
{
    std::string delivered;
    for (const char c : bytes) {
        if (c == 26)
            break;
        if (c != 13)
            delivered += c;
    }
    return delivered;
}

std::vector<std::string> LinesOf(const std::string& delivered)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char c : delivered) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

} // namespace fuzz
