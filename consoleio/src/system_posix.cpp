// The streams layer's system calls on POSIX.1-2008 systems (Linux, macOS, the BSDs, musl): reads,
// writes and the offset of the standard streams, their errors' texts, and the signals of output
// that cannot be written.
#include "system_posix.h"
#include "system.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

// Built with large-file support (_FILE_OFFSET_BITS=64, which the build sets), so that offsets and
// sizes past 2 GiB hold on 32-bit systems too.
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits: build with _FILE_OFFSET_BITS=64");

namespace Qv518io::detail {

namespace system {

constinit const std::string_view kLineEnd = "\n";

namespace {

// One call moves at most this much, well inside what ssize_t can report.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

int Descriptor(StreamHandle stream)
{
    return static_cast<int>(stream);
}

// Waits until `fd` is ready for `events`; for descriptors in non-blocking mode. Where poll cannot
// wait on the descriptor at all (macOS reports POLLNVAL at once for a terminal), select waits
// instead, so the caller's retry loop never spins. Kept out of the read and write calls, which wait
// only for a stream another program left in non-blocking mode.
[[gnu::noinline, gnu::cold]] void AwaitReady(int fd, short events)
{
    pollfd wanted{fd, events, 0};
    if (poll(&wanted, 1, -1) == 1 && (wanted.revents & POLLNVAL) != 0)
        WaitBySelect(fd, events);
}

// Makes the one read or write that `call` does until it is not interrupted, waiting while a
// descriptor in non-blocking mode is not ready for `events`.
template <typename Call> Transfer Retrying(int fd, short events, Call call)
{
    for (;;) {
        const ssize_t done = call();
        if (done >= 0)
            return {static_cast<std::size_t>(done), 0};
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            AwaitReady(fd, events);
        else if (errno != EINTR)
            return {0, errno};
    }
}

} // namespace

void WaitBySelect(int fd, short events)
{
    if (fd >= FD_SETSIZE)
        return;
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(fd, &ready);
    select(fd + 1, events == POLLIN ? &ready : nullptr, events == POLLOUT ? &ready : nullptr,
           nullptr, nullptr);
}

StreamHandle StandardInput()
{
    return STDIN_FILENO;
}

StreamHandle StandardOutput()
{
    return STDOUT_FILENO;
}

StreamHandle StandardError()
{
    return STDERR_FILENO;
}

Transfer Read(StreamHandle stream, char* into, std::size_t size)
{
    const int fd = Descriptor(stream);
    return Retrying(fd, POLLIN, [&] { return read(fd, into, std::min(size, kMaxTransfer)); });
}

void ForgetInput()
{
    // Reads hold nothing back here.
}

Transfer Write(StreamHandle stream, const std::string_view* pieces, std::size_t count)
{
    const int fd = Descriptor(stream);
    iovec vector[8];
    int used = 0;
    std::size_t total = 0;
    for (std::size_t i = 0; i < count && used < 8 && total < kMaxTransfer; ++i) {
        if (pieces[i].empty())
            continue;
        const std::size_t size = std::min(pieces[i].size(), kMaxTransfer - total);
        vector[used++] = iovec{const_cast<char*>(pieces[i].data()), size};
        total += size;
    }
    return Retrying(fd, POLLOUT, [&] {
        return used == 1 ? write(fd, vector[0].iov_base, vector[0].iov_len)
                         : writev(fd, vector, used);
    });
}

bool MoveBack(StreamHandle stream, std::uint64_t count)
{
    const int fd = Descriptor(stream);
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    return lseek(fd, -static_cast<off_t>(count), SEEK_CUR) >= 0;
}

std::string_view ErrorText(int error, std::span<char> /*room*/)
{
    return std::strerror(error);
}

bool WriteErrorToConsole(StreamHandle /*stream*/, std::span<const std::string_view> /*pieces*/,
                         int /*error*/)
{
    // A terminal takes the line as bytes, as a file does.
    return false;
}

namespace {

// The signals that output which cannot be written raises, and what they did before the outermost
// PrepareProcess.
constexpr int kOutputSignals[] = {SIGPIPE, SIGXFSZ};
constinit struct sigaction savedActions[std::size(kOutputSignals)]{};
constinit int preparedDepth = 0;

} // namespace

void PrepareProcess()
{
    if (preparedDepth++ > 0)
        return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < std::size(kOutputSignals); ++i)
        sigaction(kOutputSignals[i], &ignore, &savedActions[i]);
}

void RestoreProcess()
{
    if (preparedDepth == 0 || --preparedDepth > 0)
        return;
    for (std::size_t i = 0; i < std::size(kOutputSignals); ++i)
        sigaction(kOutputSignals[i], &savedActions[i], nullptr);
}

} // namespace system

} // namespace Qv518io::detail
