// Memory for texts, owned here whole: which buffers are large blocks rather
// than small ones of the C heap, where a large block comes from (on POSIX
// systems pages mapped from the system; on Windows the C heap too, in
// blocks of their own size), how a block is sized, aligned and grown,
// whether it asks for huge pages (where the system has them and the build
// wants them), and which of its pages are made present ahead of the writes.
// One implementation per system:
// memory_posix.cpp and memory_windows.cpp; the build picks one.
// Beneath the text type; includes nothing of the library's.
#pragma once

#include <cstddef>

namespace Qv518io::detail::memory {

// A large block: `size` bytes at `start`, which the caller holds. How far
// its pages are present is the block's own record, kept where the caller
// never sees it.
struct Block {
    void* start = nullptr;
    std::size_t size = 0;
};

// The step in which a large block's room is readied ahead of the writes: the
// system's huge page where it says (Linux), 2 MiB otherwise; read once. On
// POSIX systems blocks lie in mappings aligned to it and made of whole
// steps; on Windows they come from the heap as they are asked for.
std::size_t Step();

// Whether a buffer for `capacity` bytes is a large block (two steps and up)
// rather than a small one: a buffer's capacity alone tells which.
inline bool IsLarge(std::size_t capacity)
{
    return capacity >= 2 * Step();
}

// A new block of at least `size` bytes, whose first `used` bytes are about to
// be written and are readied now; `start` is nullptr when memory runs out.
Block Allocate(std::size_t size, std::size_t used);

// Grows `block` to at least `size` bytes, keeping its first `keep` bytes,
// moving the pages rather than copying them where it can. False when memory
// runs out, the block left as it was.
bool Grow(Block& block, std::size_t size, std::size_t keep);

void Free(Block block);

// Readies `block` ahead of the writes: `count` bytes at `from`, inside the
// block, are about to be written. Where the next step's bytes (at most
// `count`) reach past the pages already present, the pages up to the
// block's next step boundary (at most its end) are made present now, in one
// call, instead of one fault at a time as the writes reach them. Gives where
// the ready pages end, never before `from`. Where the system cannot make
// pages present, the writes fault as usual.
char* Ready(Block block, char* from, std::size_t count);

} // namespace Qv518io::detail::memory
