#include "qv518io/program.h"

#include "streams.h"
#include "system.h"

#include <exception>
#include <new>

namespace Qv518io {

namespace {

using namespace detail;

// Says how the streams failed since the failures were last taken, if they did, and gives the status
// the run ends with. Each failure is said once: the next read or write tries its stream afresh.
// Allocates nothing, so that it holds when memory has run out.
int Report(std::string_view name, int status) noexcept
{
    const Failures failures = TakeFailures();
    if (failures.output != 0) {
        WriteFailure(name, "write error", failures.output);
        status = 1;
    }
    if (failures.input != 0) {
        WriteFailure(name, "read error", failures.input);
        status = 1;
    }
    return status;
}

} // namespace

int RunProgram(std::string_view name, int (*body)()) noexcept
{
    system::PrepareProcess();

    int status = 1;
    try {
        status = body();
    } catch (const std::bad_alloc&) {
        WriteError({name, ": out of memory\n"});
    } catch (const std::exception& error) {
        WriteError({name, ": ", error.what(), "\n"});
    } catch (...) {
        WriteError({name, ": stopped by an error of unknown kind\n"});
    }
    GiveBackUnreadInput();
    status = Report(name, status);
    system::RestoreProcess();
    return status;
}

void ClosingWait()
{
    ReadByte();
}

bool OutputFailed() noexcept
{
    return OutputFailure() != 0;
}

} // namespace Qv518io
