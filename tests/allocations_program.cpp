// A program on RunProgram that counts the allocations made after its body returns, to show that a
// report takes no memory: its body reads a line and writes one (the test makes both fail), then the
// count begins, and once RunProgram has returned it says on standard error how many there were.
// With the argument "setlocale", main first sets the program's locale from the environment, as a
// program may; with "setlocale-german", to de_DE.UTF-8, whatever the environment names. It takes
// the place of the C library's malloc, calloc, realloc and the aligned allocations, and passes each
// on to glibc's own (__libc_malloc and its kin), so it is built with glibc alone, and linked
// dynamically, without the sanitizers' allocator.
#include <Qv518io.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstddef>
#include <string_view>

#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

bool counting = false;
long counted = 0;

void* Counted(void* block)
{
    if (counting)
        ++counted;
    return block;
}

} // namespace

extern "C" {

void* malloc(std::size_t size) noexcept
{
    return Counted(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    return Counted(__libc_calloc(count, size));
}

void* realloc(void* block, std::size_t size) noexcept
{
    return Counted(__libc_realloc(block, size));
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    return Counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    return Counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept
{
    *block = Counted(__libc_memalign(alignment, size));
    return *block == nullptr ? ENOMEM : 0;
}

} // extern "C"

int main(int argc, char** argv)
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "setlocale")
        std::setlocale(LC_ALL, "");
    if (mode == "setlocale-german")
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    const int status = Qv518io::RunProgram("allocations", [] {
        Qv518io::TakeLine();
        Qv518io::ShowTextLine("lost");
        counting = true;
        return 0;
    });
    counting = false;
    char line[64];
    char* end = std::to_chars(line, line + 32, counted).ptr;
    const std::string_view words = " allocations after the body\n";
    end = std::copy(words.begin(), words.end(), end);
    if (write(STDERR_FILENO, line, static_cast<std::size_t>(end - line)) < 0)
        return 2;
    return status;
}
