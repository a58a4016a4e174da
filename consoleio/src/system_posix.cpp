// The console layer's system calls on POSIX systems (Linux).
#include "system.h"

#include "base/console.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace base {

const std::string_view kLineEnd = "\n";

namespace system {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Whether large blocks ask the kernel for transparent huge pages: the build
// decides (consoleio/CMakeLists.txt). Either way they are aligned to huge
// pages and grow by moving their pages.
constexpr bool kAskForHugePages = QV518_HUGE_PAGES != 0;
// One call moves at most this much, well inside what ssize_t can report.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

int Descriptor(StreamHandle stream)
{
    return static_cast<int>(stream);
}

// Waits until `fd` is ready for `events`; for descriptors in non-blocking mode.
void AwaitReady(int fd, short events)
{
    pollfd wanted{fd, events, 0};
    poll(&wanted, 1, -1);
}

// Makes the one read or write that `call` does until it is not interrupted,
// waiting while a descriptor in non-blocking mode is not ready for `events`.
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

// Maps `size` bytes (a multiple of kHugePage) at an address aligned to a huge
// page, so that the kernel can back all of it with huge pages.
void* MapAligned(std::size_t size)
{
    void* const mapped =
        mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::size_t tail = start + kHugePage - aligned; tail > 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    return reinterpret_cast<void*>(aligned);
}

void AskForHugePages(void* block, std::size_t size)
{
    if (kAskForHugePages)
        madvise(block, size, MADV_HUGEPAGE);
}

} // namespace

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

std::string ErrorText(int error)
{
    return std::strerror(error);
}

void PrepareProcess()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

std::size_t LargeSize(std::size_t size)
{
    return (size + kHugePage - 1) & ~(kHugePage - 1);
}

void* LargeAllocate(std::size_t size)
{
    void* const block = MapAligned(size);
    if (block != nullptr)
        AskForHugePages(block, size);
    return block;
}

void* LargeResize(void* block, std::size_t oldSize, std::size_t newSize)
{
    if (newSize <= oldSize)
        return block;
    // Grown in place when the address space after it is free; otherwise its
    // pages move to a fresh aligned region, which copies no byte.
    void* moved = mremap(block, oldSize, newSize, 0);
    if (moved == MAP_FAILED) {
        void* const target = MapAligned(newSize);
        if (target == nullptr)
            return nullptr;
        moved = mremap(block, oldSize, newSize, MREMAP_MAYMOVE | MREMAP_FIXED, target);
        if (moved == MAP_FAILED) {
            munmap(target, newSize);
            return nullptr;
        }
    }
    AskForHugePages(moved, newSize);
    return moved;
}

void LargeFree(void* block, std::size_t size)
{
    munmap(block, size);
}

void LargePrepare(void* from, std::size_t size)
{
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(from);
    const std::uintptr_t first = start & ~(page - 1);
    // Populating first and then writing touches each page once more than a
    // fault would, but while it is still in the cache, and spares a fault per
    // page (512 per 2 MiB on ordinary pages). A kernel before 5.14 refuses
    // with EINVAL, and the writes fault as before.
    madvise(reinterpret_cast<void*>(first), size + (start - first), MADV_POPULATE_WRITE);
}

} // namespace system

} // namespace base
