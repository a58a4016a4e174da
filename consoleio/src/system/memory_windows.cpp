// The memory of texts on Windows: the C heap. realloc grows a block in place where it can and moves
// it where it cannot, and the heap's pages fault in as they are written, so the heap gives all that
// a block of another kind would.
#include "memory.h"

#include <cstdlib>

namespace Qv518io::detail::memory {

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
    return static_cast<char*>(block.start) + block.size;
}

} // namespace Qv518io::detail::memory
