#include "base/program.h"

#include "base/console.h"
#include "system.h"

#include <exception>
#include <new>
#include <string>

namespace base {

int RunProgram(std::string_view name, int (*body)())
{
    system::PrepareProcess();

    int status = 1;
    try {
        status = body();
    } catch (const std::bad_alloc&) {
        WriteError({name, ": out of memory\n"});
    } catch (const std::exception& error) {
        WriteError({name, ": ", error.what(), "\n"});
    }
    GiveBackUnreadInput();

    if (const int failure = OutputFailure(); failure != 0) {
        WriteError({name, ": write error: ", ErrorText(failure), "\n"});
        status = 1;
    }
    if (const int failure = InputFailure(); failure != 0) {
        WriteError({name, ": read error: ", ErrorText(failure), "\n"});
        status = 1;
    }
    return status;
}

} // namespace base
