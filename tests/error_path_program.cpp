// A program on RunProgram whose body fails in the way its first argument names, with every
// allocation by operator new failing from then on, to show that the error path needs no memory:
//   unknown         throws something that is not a std::exception
//   message         throws a std::exception with a long, many-line message
//   memory          runs out of memory in operator new
//   memory-in-unit  runs out of memory in the library itself, reading a line
//   write-error     writes to standard output (which the test closes) and ends
// Each first consumes one line of standard input. With a second argument, "exhausted", the body
// first takes all the memory the process may still have, so that the C library's allocations (the
// library's own among them) fail as well: for a run under an address-space limit, which the test
// sets; it gives status 2 where it finds more than 4 GiB to take.
#include <Qv518io.h>

#include "error_path.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace {

bool allocationsFail = false;
std::string_view mode;

class LongError : public std::exception {
  public:
    explicit LongError(const char* message) : message_(message) {}
    const char* what() const noexcept override { return message_; }

  private:
    const char* message_;
};

// The blocks ExhaustMemory took, each holding the one taken before it, so that no compiler takes
// the allocations for unused and leaves them out.
void* volatile kept = nullptr;

// Takes what is left of the memory the process may have and keeps it: in blocks from 64 MiB down to
// 16 bytes, then of every size up to 4 KiB, since the C library keeps freed small blocks in lists
// of one size each. False where more than 4 GiB was there to take: no limit was set.
bool ExhaustMemory()
{
    std::uint64_t taken = 0;
    auto take = [&](std::size_t size) {
        for (void* block; (block = std::malloc(size)) != nullptr;) {
            *static_cast<void**>(block) = kept;
            kept = block;
            taken += size;
            if (taken > (std::uint64_t{4} << 30))
                return false;
        }
        return true;
    };
    for (std::size_t size = std::size_t{64} << 20; size >= 16; size /= 2)
        if (!take(size))
            return false;
    for (std::size_t size = 16; size <= 4096; size += 16)
        if (!take(size))
            return false;
    return true;
}

} // namespace

void* operator new(std::size_t size)
{
    if (!allocationsFail)
        if (void* block = std::malloc(size == 0 ? 1 : size))
            return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

int main(int argc, char** argv)
{
    mode = argc > 1 ? argv[1] : "";
    static const bool exhausted = argc > 2 && std::string_view(argv[2]) == "exhausted";
    return Qv518io::RunProgram(error_path::kName, [] {
        Qv518io::TakeLine();
        static const std::string message = error_path::LongMessage();
        if (mode == "write-error")
            Qv518io::ShowText("lost");
        if (exhausted && !ExhaustMemory())
            return 2;
        allocationsFail = true;
        if (mode == "unknown")
            throw 42;
        if (mode == "message")
            throw LongError(message.c_str());
        if (mode == "memory")
            return static_cast<int>(std::string(100, 'x').size());
        if (mode == "memory-in-unit")
            return static_cast<int>(Qv518io::TakeLine().Length());
        return 0;
    });
}
