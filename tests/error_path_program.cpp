// A program on RunProgram whose body fails in the way its first argument
// names, with every allocation by operator new failing from then on, to show
// that the error path needs no memory:
//   unknown      throws something that is not a std::exception
//   message      throws a std::exception with a long, many-line message
//   memory       runs out of memory
//   write-error  writes to standard output (which the test closes) and ends
// Each first consumes one line of standard input.
#include <Qv518io.h>

#include "error_path.h"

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
    return Qv518io::RunProgram(error_path::kName, [] {
        Qv518io::TakeLine();
        static const std::string message = error_path::LongMessage();
        if (mode == "write-error")
            Qv518io::ShowText("lost");
        allocationsFail = true;
        if (mode == "unknown")
            throw 42;
        if (mode == "message")
            throw LongError(message.c_str());
        if (mode == "memory")
            return static_cast<int>(std::string(100, 'x').size());
        return 0;
    });
}
