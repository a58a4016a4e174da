// The top level that a program on the unit runs under, and its closing wait.
// Part of the unit's public interface (Qv518io.h includes it).
#pragma once

#include <string_view>

namespace Qv518io {

// Runs `body`, the whole of a program, and gives the exit status for main to
// return. Output to a closed pipe or past a file-size limit fails as a write
// error instead of ending the process: on POSIX systems SIGPIPE and SIGXFSZ
// are ignored while `body` runs, and given back as they were when RunProgram
// returns. Ignored signals stay ignored in programs that `body` starts, so it
// should give them the default action there (posix_spawnattr_setsigdefault,
// or signal() between fork and exec). Whatever `body` throws ends the run
// with one line on standard error and status 1: "<name>: <message>" for a
// std::exception, "<name>: out of memory" when memory ran out, and
// "<name>: stopped by an error of unknown kind" for anything else. A read or
// write that failed during the run adds "<name>: read error: <reason>" or
// "<name>: write error: <reason>" and makes the status 1 as well. Otherwise
// the status is what `body` gave. However the run ends, input read ahead
// from a regular file and not consumed is given back, so that whatever reads
// the file next goes on from there. Nothing of this allocates memory, and a
// message that cannot be written is given up quietly.
int RunProgram(std::string_view name, int (*body)()) noexcept;

// The closing wait, a program's last step: reads one byte of standard input
// and discards it. The end of the input ends the wait as well, so at a
// console the run ends when Enter is pressed.
void ClosingWait();

} // namespace Qv518io
