// The memory of texts on POSIX.1-2008 systems (Linux, macOS, the BSDs, musl). A block of less than
// two steps comes from the C heap. A larger one is an anonymous mapping (MAP_ANONYMOUS, which POSIX
// took in only in 2024 but every one of them has long had), aligned to the step and made of whole
// steps, whose pages are made present a step ahead of the writes; it starts with a record of how
// far its pages are present, and the block a caller holds follows it. A block's size alone tells
// which kind it is. Three Linux extras are used where the build found them
// (consoleio/CMakeLists.txt), each defined once below with the plain POSIX path that stands in for
// it elsewhere:
// - growing a mapped block by moving its pages (mremap) instead of its bytes;
// - asking for transparent huge pages (MADV_HUGEPAGE);
// - making pages present ahead of the writes (MADV_POPULATE_WRITE).
#include "memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// Built with large-file support (_FILE_OFFSET_BITS=64, which the build sets), so that offsets and
// sizes past 2 GiB hold on 32-bit systems too.
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits: build with _FILE_OFFSET_BITS=64");

namespace Qv518io::detail::memory {

namespace {

// The huge-page size where the system does not say.
constexpr std::size_t kCommonHugePage = std::size_t{2} << 20;

// What a mapping records of itself, at its start: how many of its bytes, from the start, have their
// pages present. The caller's block follows, aligned as the C heap aligns.
struct Record {
    std::size_t ready;
};
constexpr std::size_t kRecordRoom = alignof(std::max_align_t);
static_assert(sizeof(Record) <= kRecordRoom);

// The mapping that holds `block`, and its record.
char* MappingOf(Block block)
{
    return static_cast<char*>(block.start) - kRecordRoom;
}
Record& RecordOf(Block block)
{
    return *reinterpret_cast<Record*>(MappingOf(block));
}

#if QV518_HAVE_MREMAP
// Grows `block` to `newSize` bytes where the address space after it is free.
void* GrowInPlace(void* block, std::size_t oldSize, std::size_t newSize)
{
    void* const grown = mremap(block, oldSize, newSize, 0);
    return grown == MAP_FAILED ? nullptr : grown;
}
// Moves the pages of `block` to `target`, a mapping of `newSize` bytes that they replace; no byte
// is copied. Gives false, `block` untouched, on failure.
bool MoveBlock(void* block, std::size_t oldSize, std::size_t /*keep*/, void* target,
               std::size_t newSize)
{
    return mremap(block, oldSize, newSize, MREMAP_MAYMOVE | MREMAP_FIXED, target) != MAP_FAILED;
}
#else
// Grows `block` to `newSize` bytes where the address space after it is free: a mapping asked for
// just there, which the system may place elsewhere.
void* GrowInPlace(void* block, std::size_t oldSize, std::size_t newSize)
{
    char* const after = static_cast<char*>(block) + oldSize;
    void* const added =
        mmap(after, newSize - oldSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (added == MAP_FAILED)
        return nullptr;
    if (added == after)
        return block;
    munmap(added, newSize - oldSize);
    return nullptr;
}
// Copies the first `keep` bytes of `block` to `target` and unmaps `block`.
bool MoveBlock(void* block, std::size_t oldSize, std::size_t keep, void* target,
               std::size_t /*newSize*/)
{
    std::memcpy(target, block, keep);
    munmap(block, oldSize);
    return true;
}
#endif

#if QV518_HAVE_MADV_HUGEPAGE
// Asks for transparent huge pages for a mapped block, where the build wants them
// (QV518_HUGE_PAGES).
void AskForHugePages(void* block, std::size_t size)
{
    if constexpr (QV518_HUGE_PAGES != 0)
        madvise(block, size, MADV_HUGEPAGE);
}
#else
// The system backs mapped blocks as it sees fit.
void AskForHugePages(void* /*block*/, std::size_t /*size*/) {}
#endif

#if QV518_HAVE_MADV_POPULATE_WRITE
// Makes the pages that hold the `size` bytes at `from` present in one call, so that the kernel
// zeroes each page just before the writes reach it, and not at a fault of its own (bench/README.md
// says why). A kernel before 5.14 refuses with EINVAL, and the writes fault as before.
void Populate(void* from, std::size_t size)
{
    if (size == 0)
        return;
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(from);
    const std::uintptr_t first = start & ~(page - 1);
    madvise(reinterpret_cast<void*>(first), size + (start - first), MADV_POPULATE_WRITE);
}
#else
// The writes fault the pages in one at a time.
void Populate(void* /*from*/, std::size_t /*size*/) {}
#endif

// The system's huge-page size, as Linux states it; kCommonHugePage where nothing says otherwise or
// what it says is not a power of two.
std::size_t ReadHugePageSize()
{
    const int fd = open("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return kCommonHugePage;
    char digits[32];
    const ssize_t got = read(fd, digits, sizeof digits - 1);
    close(fd);
    std::size_t size = 0;
    for (ssize_t i = 0; i < got && digits[i] >= '0' && digits[i] <= '9'; ++i)
        size = size * 10 + static_cast<std::size_t>(digits[i] - '0');
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (size < page || size > (std::size_t{1} << 30) || (size & (size - 1)) != 0)
        return kCommonHugePage;
    return size;
}

// The step in which a mapped block's pages are made present ahead of the writes: the system's huge
// page where it says (Linux), kCommonHugePage otherwise; read once.
std::size_t Step()
{
    static const std::size_t step = ReadHugePageSize();
    return step;
}

// Maps `size` bytes (a multiple of Step()) at an address aligned to Step(), so that the kernel can
// back all of it with huge pages.
void* MapAligned(std::size_t size)
{
    const std::size_t step = Step();
    void* const mapped =
        mmap(nullptr, size + step, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + step - 1) & ~(step - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::size_t tail = start + step - aligned; tail > 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    return reinterpret_cast<void*>(aligned);
}

// `size` rounded up to whole steps.
std::size_t WholeSteps(std::size_t size)
{
    const std::size_t step = Step();
    return (size + step - 1) & ~(step - 1);
}

// Whether a block of `size` bytes is mapped (two steps and up) rather than from the C heap.
bool IsMapped(std::size_t size)
{
    return size >= 2 * Step();
}

// Allocate and Grow for mapped blocks.
Block AllocateMapped(std::size_t size, std::size_t used)
{
    const std::size_t mapped = WholeSteps(kRecordRoom + size);
    void* const mapping = MapAligned(mapped);
    if (mapping == nullptr)
        return {};
    AskForHugePages(mapping, mapped);
    Populate(mapping, kRecordRoom + used);
    const Block block{static_cast<char*>(mapping) + kRecordRoom, mapped - kRecordRoom};
    RecordOf(block).ready = kRecordRoom + used;
    return block;
}

bool GrowMapped(Block& block, std::size_t size, std::size_t keep)
{
    const std::size_t mapped = WholeSteps(kRecordRoom + size);
    const std::size_t oldMapped = kRecordRoom + block.size;
    if (mapped <= oldMapped)
        return true;
    // The record moves with the pages, or is copied with the kept bytes.
    char* const mapping = MappingOf(block);
    void* moved = GrowInPlace(mapping, oldMapped, mapped);
    if (moved == nullptr) {
        moved = MapAligned(mapped);
        if (moved == nullptr)
            return false;
        if (!MoveBlock(mapping, oldMapped, kRecordRoom + keep, moved, mapped)) {
            munmap(moved, mapped);
            return false;
        }
    }
    AskForHugePages(moved, mapped);
    block = {static_cast<char*>(moved) + kRecordRoom, mapped - kRecordRoom};
    return true;
}

} // namespace

Block Allocate(std::size_t size, std::size_t used)
{
    if (IsMapped(size))
        return AllocateMapped(size, used);
    return {std::malloc(size), size};
}

bool Grow(Block& block, std::size_t size, std::size_t keep)
{
    if (IsMapped(block.size))
        return GrowMapped(block, size, keep);
    if (!IsMapped(size)) {
        void* const grown = std::realloc(block.start, size);
        if (grown == nullptr)
            return false;
        block = {grown, size};
        return true;
    }
    // From the heap to a mapping: the kept bytes are copied once.
    const Block mapped = AllocateMapped(size, keep);
    if (mapped.start == nullptr)
        return false;
    std::memcpy(mapped.start, block.start, keep);
    std::free(block.start);
    block = mapped;
    return true;
}

void Free(Block block)
{
    if (IsMapped(block.size))
        munmap(MappingOf(block), kRecordRoom + block.size);
    else
        std::free(block.start);
}

char* Ready(Block block, char* from, std::size_t count)
{
    char* const end = static_cast<char*>(block.start) + block.size;
    if (!IsMapped(block.size))
        return end;
    const std::size_t step = Step();
    char* const mapping = MappingOf(block);
    char* const ready = mapping + RecordOf(block).ready;
    const char* const wanted = from + std::min(count, step);
    if (wanted <= ready)
        return ready;
    // Mappings are aligned to the step, so their step boundaries are the step's multiples in the
    // address space.
    const auto boundary = (reinterpret_cast<std::uintptr_t>(wanted) + step - 1) & ~(step - 1);
    char* const upTo = ready + std::min(boundary - reinterpret_cast<std::uintptr_t>(ready),
                                        static_cast<std::uintptr_t>(end - ready));
    Populate(ready, static_cast<std::size_t>(upTo - ready));
    RecordOf(block).ready = static_cast<std::size_t>(upTo - mapping);
    return upTo;
}

} // namespace Qv518io::detail::memory
