// The top level that every program runs under.
#pragma once

#include <string_view>

namespace base {

// Runs `body`, the whole of a program, and gives the exit status for main to
// return. Output to a closed pipe or past a file-size limit fails as a write
// error instead of ending the process. Whatever `body` throws ends the run
// with one line on standard error and status 1: "<name>: <message>" for a
// std::exception, "<name>: out of memory" when memory ran out, and
// "<name>: stopped by an error of unknown kind" for anything else. A read or
// write that failed during the run adds "<name>: read error: <reason>" or
// "<name>: write error: <reason>" and makes the status 1 as well. Otherwise
// the status is what `body` gave. However the run ends, input read ahead
// from a regular file and not consumed is given back (GiveBackUnreadInput).
// Nothing of this allocates memory, and a message that cannot be written is
// given up quietly.
int RunProgram(std::string_view name, int (*body)()) noexcept;

} // namespace base
