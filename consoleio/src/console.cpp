#include "base/console.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

namespace base {

namespace {

constexpr char kCarriageReturn = 13;
constexpr char kEndOfText = 26;

// A pipe hands over at most its capacity per read; a file fills the block.
constexpr std::size_t kInputBlock = 256 * 1024;
// Output this short is gathered into one buffer and goes out through write().
constexpr std::size_t kGatherLimit = 4096;

struct InputStream {
    int fd = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool ended = false;
    int failure = 0;
};

struct OutputStream {
    int fd = 1;
    int failure = 0;
};

char inputBlock[kInputBlock];
InputStream input;
OutputStream output;

// Waits until `fd` is ready for `events`; for descriptors in non-blocking mode.
void AwaitReady(int fd, short events)
{
    pollfd wanted{fd, events, 0};
    poll(&wanted, 1, -1);
}

// Removes every carriage return from the `count` bytes at `bytes` and gives
// how many bytes are left.
std::size_t DropCarriageReturns(char* bytes, std::size_t count)
{
    char* const end = bytes + count;
    char* out = static_cast<char*>(std::memchr(bytes, kCarriageReturn, count));
    if (out == nullptr)
        return count;
    for (const char* in = out + 1; in < end;) {
        const auto* found = static_cast<const char*>(
            std::memchr(in, kCarriageReturn, static_cast<std::size_t>(end - in)));
        const char* stop = found == nullptr ? end : found;
        std::memmove(out, in, static_cast<std::size_t>(stop - in));
        out += stop - in;
        in = stop + 1;
    }
    return static_cast<std::size_t>(out - bytes);
}

// Reads the next block of input, returning as soon as any bytes arrived.
// Gives false, with the stream at its end, when no byte will come any more.
bool Refill()
{
    input.begin = input.end = 0;
    while (!input.ended) {
        const ssize_t got = read(input.fd, inputBlock, kInputBlock);
        if (got > 0) {
            auto count = static_cast<std::size_t>(got);
            if (const void* stop = std::memchr(inputBlock, kEndOfText, count)) {
                count = static_cast<std::size_t>(static_cast<const char*>(stop) - inputBlock);
                input.ended = true;
            }
            input.end = DropCarriageReturns(inputBlock, count);
            if (input.end > 0)
                return true;
        } else if (got == 0) {
            input.ended = true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            AwaitReady(input.fd, POLLIN);
        } else if (errno != EINTR) {
            input.failure = errno;
            input.ended = true;
        }
    }
    return false;
}

// Writes all of `pieces` to `fd`, retrying short writes and interruptions.
// Gives 0, or the error number of the failure.
int WriteAll(int fd, iovec* pieces, int count)
{
    while (count > 0) {
        const ssize_t put = count == 1 ? write(fd, pieces[0].iov_base, pieces[0].iov_len)
                                       : writev(fd, pieces, count);
        if (put < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                AwaitReady(fd, POLLOUT);
            else if (errno != EINTR)
                return errno;
            continue;
        }
        auto done = static_cast<std::size_t>(put);
        while (count > 0 && done >= pieces[0].iov_len) {
            done -= pieces[0].iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces[0].iov_base = static_cast<char*>(pieces[0].iov_base) + done;
            pieces[0].iov_len -= done;
        }
    }
    return 0;
}

// Sends `pieces` to `fd` as one write call, each newline as kLineEnd.
int Send(int fd, std::initializer_list<std::string_view> pieces)
{
    if constexpr (kLineEnd != "\n") {
        std::string joined;
        for (const std::string_view piece : pieces)
            for (const char c : piece)
                joined += c == '\n' ? kLineEnd : std::string_view(&c, 1);
        iovec whole{joined.data(), joined.size()};
        return WriteAll(fd, &whole, 1);
    }

    std::size_t total = 0;
    for (const std::string_view piece : pieces)
        total += piece.size();
    if (total <= kGatherLimit) {
        char gathered[kGatherLimit];
        std::size_t at = 0;
        for (const std::string_view piece : pieces) {
            if (!piece.empty())
                std::memcpy(gathered + at, piece.data(), piece.size());
            at += piece.size();
        }
        iovec whole{gathered, at};
        return at == 0 ? 0 : WriteAll(fd, &whole, 1);
    }

    // Long output goes out from where it lies, without a copy.
    std::vector<iovec> vector;
    vector.reserve(pieces.size());
    for (const std::string_view piece : pieces)
        if (!piece.empty())
            vector.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
    return WriteAll(fd, vector.data(), static_cast<int>(vector.size()));
}

} // namespace

std::string_view InputChunk()
{
    if (input.begin == input.end && !Refill())
        return {};
    return {inputBlock + input.begin, input.end - input.begin};
}

void ConsumeInput(std::size_t count)
{
    input.begin += count;
}

int ReadByte()
{
    const std::string_view chunk = InputChunk();
    if (chunk.empty())
        return -1;
    ConsumeInput(1);
    return static_cast<unsigned char>(chunk.front());
}

void WriteOutput(std::initializer_list<std::string_view> pieces)
{
    const int failure = Send(output.fd, pieces);
    if (failure != 0 && output.failure == 0)
        output.failure = failure;
}

void WriteError(std::initializer_list<std::string_view> pieces)
{
    Send(2, pieces);
}

int InputFailure()
{
    return input.failure;
}

int OutputFailure()
{
    return output.failure;
}

void AttachInput(int fd)
{
    input = InputStream{};
    input.fd = fd;
}

void AttachOutput(int fd)
{
    output = OutputStream{};
    output.fd = fd;
}

} // namespace base
