#include "streams.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Built with large-file support (_FILE_OFFSET_BITS=64, which the build sets), so that offsets and
// sizes past 2 GiB hold on 32-bit systems too.
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits: build with _FILE_OFFSET_BITS=64");

namespace testing_support {

namespace {

int Fd(StreamHandle stream)
{
    return static_cast<int>(stream);
}

[[noreturn]] void Fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// A process that feeds a pipe, and the reading end it feeds.
struct Feeder {
    int reading;
    pid_t process;
};
// The feeders whose reading end is still open; EndFeeders may read them from another thread.
std::mutex feedersLock;
std::vector<Feeder> feeders;

void CloseOnExec(int fd)
{
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
        Fail("fcntl");
}

int PipeClosedOnExec(int ends[2])
{
    if (pipe(ends) != 0)
        return -1;
    CloseOnExec(ends[0]);
    CloseOnExec(ends[1]);
    return 0;
}

// A file in the temporary folder, unlinked at once: no name anywhere.
int AnonymousFile()
{
    std::string path = TemporaryFolder() + "/qv518-stream-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0) {
        unlink(path.c_str());
        CloseOnExec(fd);
    }
    return fd;
}

// Whether a packet socket pair can be made here.
bool PacketSocketsWork()
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0)
        return false;
    close(ends[0]);
    close(ends[1]);
    return true;
}

} // namespace

const bool kHasBlockStreams = PacketSocketsWork();

StreamHandle FileHolding(const std::string& bytes)
{
    const int fd = AnonymousFile();
    if (fd < 0)
        Fail("temporary file");
    WriteTo(fd, bytes);
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string ContentsOf(StreamHandle stream)
{
    std::string bytes;
    char block[65536];
    for (off_t at = 0;;) {
        const ssize_t got = pread(Fd(stream), block, sizeof block, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return bytes;
        bytes.append(block, static_cast<std::size_t>(got));
        at += got;
    }
}

std::int64_t OffsetOf(StreamHandle stream)
{
    return lseek(Fd(stream), 0, SEEK_CUR);
}

StreamHandle PipeFedWith(const std::string& bytes, std::size_t piece, bool blocks)
{
    const Pipe ends = blocks ? MakePacketPipe() : MakePipe();
    const pid_t feeder = fork();
    if (feeder < 0)
        Fail("fork");
    if (feeder == 0) {
        close(Fd(ends.read));
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t put =
                write(Fd(ends.write), bytes.data() + at, std::min(piece, bytes.size() - at));
            if (put <= 0)
                _exit(1);
            at += static_cast<std::size_t>(put);
        }
        _exit(0);
    }
    {
        const std::lock_guard lock(feedersLock);
        feeders.push_back({Fd(ends.read), feeder});
    }
    close(Fd(ends.write));
    return ends.read;
}

Pipe MakePipe()
{
    int ends[2];
    if (PipeClosedOnExec(ends) != 0)
        Fail("pipe");
    return {ends[0], ends[1]};
}

Pipe MakePacketPipe()
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0)
        Fail("socketpair");
    CloseOnExec(ends[0]);
    CloseOnExec(ends[1]);
    return {ends[0], ends[1]};
}

std::string TemporaryFolder()
{
    const char* const folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

StreamHandle PipeWithoutReader()
{
    // Writing there must fail as an error, as it does in the programs, not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    const Pipe pipe = MakePipe();
    close(Fd(pipe.read));
    return pipe.write;
}

StreamHandle UnreadableStream()
{
    return open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

StreamHandle StandardInput()
{
    return STDIN_FILENO;
}

StreamHandle StandardOutput()
{
    return STDOUT_FILENO;
}

void WriteTo(StreamHandle stream, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = write(Fd(stream), bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            Fail("write");
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

void CloseStream(StreamHandle stream)
{
    close(Fd(stream));
    // With its reader gone, what the feeder has left to write is for nobody: it is ended, whether
    // it has written everything or not, and collected.
    std::vector<Feeder> ended;
    {
        const std::lock_guard lock(feedersLock);
        std::erase_if(feeders, [&](const Feeder& feeder) {
            if (feeder.reading != Fd(stream))
                return false;
            ended.push_back(feeder);
            return true;
        });
    }
    for (const Feeder& feeder : ended) {
        kill(feeder.process, SIGKILL);
        while (waitpid(feeder.process, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void EndFeeders()
{
    const std::lock_guard lock(feedersLock);
    for (const Feeder& feeder : feeders)
        kill(feeder.process, SIGKILL);
}

} // namespace testing_support
