#include "feed.h"

#include "streams_testing.h"

#include <algorithm>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace fuzz {

namespace {

// The sizes the blocks of an input arrive in: single bytes, odd sizes that cut lines and CR LF
// pairs anywhere, and up to a pipe's capacity. No block is larger than the smallest read the
// library makes (its direct room), since a packet socket drops what a read has no room for.
constexpr std::size_t kPieces[] = {1, 2, 3, 7, 16, 61, 255, 4093, 65521, 65536};
static_assert(65536 <= Qv518io::detail::kDirectRoom);

// The feed of the last input. Ending it closes its reading end, which makes a write it had left
// fail at once, and joins its thread.
struct Feeder {
    int reading = -1;
    std::thread thread;

    void Stop()
    {
        if (reading >= 0)
            close(reading);
        if (thread.joinable())
            thread.join();
        reading = -1;
    }
    ~Feeder() { Stop(); }
};

Feeder feeder;

} // namespace

std::string AttachAsInput(const std::uint8_t* data, std::size_t size)
{
    feeder.Stop();
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    // A long input comes in at most about a thousand packets, which keeps each run short; the
    // pieces stay within the largest.
    const std::size_t piece =
        std::min(std::max(kPieces[data[0] % std::size(kPieces)], bytes.size() / 1024), kPieces[9]);
    int ends[2];
    Require(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) == 0, "socketpair");
    // Written as the reader takes them, so an input of any length goes through: one packet a piece,
    // each delivered by a read of its own.
    feeder.thread = std::thread([writing = ends[1], bytes, piece] {
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const std::size_t count = std::min(piece, bytes.size() - at);
            if (send(writing, bytes.data() + at, count, MSG_NOSIGNAL) !=
                static_cast<ssize_t>(count))
                break;
        }
        close(writing);
    });
    feeder.reading = ends[0];
    Qv518io::detail::AttachInput(ends[0]);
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
