// The top level that a program on the library runs under (RunProgram), its closing wait
// (ClosingWait), and whether its output has failed (OutputFailed). Part of the library's public
// interface (Qv518io.h includes it).
#pragma once

#include <string_view>

namespace Qv518io {

// Runs `body`, the whole of a program, and gives the exit status for main to return. Output to a
// closed pipe or past a file-size limit fails as a write error instead of ending the process: on
// POSIX systems SIGPIPE and SIGXFSZ are ignored while `body` runs, by every run, one inside another
// too, and given back as that run found them when it returns. Ignored signals stay ignored in
// programs that `body` starts, so it should give them the default action there
// (posix_spawnattr_setsigdefault, or signal() between fork and exec).
//
// Whatever `body` throws ends the run with one line on standard error and status 1: "<name>:
// <message>" for a std::exception, "<name>: out of memory" when memory ran out, and "<name>:
// stopped by an error of unknown kind" for anything else. A read or write that failed adds "<name>:
// read error: <reason>" or "<name>: write error: <reason>" and makes the status 1 as well, the
// reason being the system's text in the user's language: on POSIX systems in the language that the
// environment names (LC_ALL, LC_MESSAGES, LANG) and in its character set (LC_CTYPE), whatever
// locale the program has set, which is left as it is, and in English where the system has no text
// in that language (macOS has none but English); at a Windows console every character of it, in a
// file or a pipe the bytes of the ANSI code page. Each failure is reported once, by the first run
// to end after it: one in a global constructor by the first run, one inside a nested run by that
// run; a program that never calls RunProgram never reports one. After a run has reported, the next
// read or write tries its stream afresh, so a later run reports only what fails during it.
// Otherwise the status is what `body` gave.
//
// When the run returns, input read ahead from a regular file and not consumed is given back, so
// that whatever reads the file next goes on from there; qv518io(3), INPUT, says what counts as
// consumed, and when nothing is given back. Nothing of this allocates memory, so that it holds when
// memory has run out: the first run makes the texts of the user's language ready before its body
// runs. Only a program that calls setlocale after its first run has begun makes glibc look each
// text up afresh, taking memory for a moment, or giving it in English where there is none. A
// message that cannot be written is given up quietly.
int RunProgram(std::string_view name, int (*body)()) noexcept;

// The closing wait, a program's last step: reads one byte of standard input and discards it. The
// end of the input ends the wait as well, so at a console the run ends when Enter is pressed.
void ClosingWait();

// Whether a write to standard output has failed since the failures were last reported (by the end
// of a run), or since the start. From that write on, everything written is dropped until the run
// ends and reports the failure, so a program may stop producing output that nobody can read:
// numberwalk walks no further once its output has failed. Outside RunProgram, a write to a pipe
// whose reader has gone fails only where the program ignores SIGPIPE; under the default action the
// signal ends the process first, as it does for any program.
bool OutputFailed() noexcept;

} // namespace Qv518io
