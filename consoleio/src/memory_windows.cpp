// Memory for large texts on Windows: blocks from the C heap, as they are
// asked for. realloc moves what it cannot grow in place, and the heap's pages
// fault in as they are written.
#include "memory.h"

#include <cstdlib>

namespace Qv518io::detail::memory {

std::size_t Step()
{
    return std::size_t{2} << 20;
}

Block Allocate(std::size_t size, std::size_t /*used*/)
{
    return {std::malloc(size), size};
}

bool Grow(Block& block, std::size_t size, std::size_t /*keep*/)
{
    void* const grown = std::realloc(block.start, size);
    if (grown == nullptr)
        return false;
    block = {grown, size};
    return true;
}

void Free(Block block)
{
    std::free(block.start);
}

char* Ready(Block block, char* /*from*/, std::size_t /*count*/)
{
    // There is nothing to say ahead: all of the block is as ready as it gets.
    return static_cast<char*>(block.start) + block.size;
}

} // namespace Qv518io::detail::memory
