#include "base/program.h"

#include "base/console.h"

#include <csignal>
#include <cstring>
#include <exception>
#include <new>

namespace base {

int RunProgram(std::string_view name, int (*body)())
{
    std::signal(SIGPIPE, SIG_IGN);

    int status = 1;
    try {
        status = body();
    } catch (const std::bad_alloc&) {
        WriteError({name, ": out of memory\n"});
    } catch (const std::exception& error) {
        WriteError({name, ": ", error.what(), "\n"});
    }

    if (const int failure = OutputFailure(); failure != 0) {
        WriteError({name, ": write error: ", std::strerror(failure), "\n"});
        status = 1;
    }
    if (const int failure = InputFailure(); failure != 0) {
        WriteError({name, ": read error: ", std::strerror(failure), "\n"});
        status = 1;
    }
    return status;
}

} // namespace base
