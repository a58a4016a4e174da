// The memory that texts hold their bytes in: blocks that grow and are readied for the writes ahead
// of them, each system deciding where a block comes from and how. One implementation per system,
// which the build picks: memory_posix.cpp and memory_windows.cpp. Beneath the text type; includes
// nothing of the library's.
#pragma once

#include <cstddef>

namespace Qv518io::detail::memory {

// A block of memory: `size` bytes at `start`, which the caller holds.
struct Block {
    void* start = nullptr;
    std::size_t size = 0;
};

// A new block of at least `size` bytes, whose first `used` bytes are about to be written; `start`
// is nullptr when memory runs out.
Block Allocate(std::size_t size, std::size_t used);

// Grows `block` to at least `size` bytes, keeping its first `keep` bytes. False when memory runs
// out, the block left as it was.
bool Grow(Block& block, std::size_t size, std::size_t keep);

void Free(Block block);

// Readies `block` for writes: `count` bytes at `from`, inside the block, are about to be written.
// Gives where the room that is ready for them ends: past `from` when `count` is not 0, and at most
// the block's end. The rest of the block may be written too; its pages fault in as the writes reach
// them.
char* Ready(Block block, char* from, std::size_t count);

} // namespace Qv518io::detail::memory
