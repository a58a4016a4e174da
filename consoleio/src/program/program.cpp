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

// What a run is given, for the step that runs it.
struct Run {
    std::string_view name;
    int (*body)();
};

// Runs the body, gives back unread input and reports the failures, giving the run's status.
int RunBody(void* context) noexcept
{
    const Run& run = *static_cast<const Run*>(context);
    int status = 1;
    try {
        status = run.body();
    } catch (const std::bad_alloc&) {
        WriteError({run.name, ": out of memory\n"});
    } catch (const std::exception& error) {
        WriteError({run.name, ": ", error.what(), "\n"});
    } catch (...) {
        WriteError({run.name, ": stopped by an error of unknown kind\n"});
    }
    GiveBackUnreadInput();
    return Report(run.name, status);
}

} // namespace

int RunProgram(std::string_view name, int (*body)()) noexcept
{
    system::PrepareErrorTexts();
    Run run{name, body};
    return system::WithOutputSignalsIgnored(RunBody, &run);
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
