// A stand-in for the Windows console, for the tests: it defines the console
// calls of the unit's Windows layer (system_windows.h) in place of the
// system's, so the shipped Read meets each answer a real console gives, one
// script entry per console read, with the code page the script names.
// Programs link it as an object file of their own. Windows builds only.
#pragma once

#include "handle.h"

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// One answer of the console to a read, as its documentation and issue
// trackers describe them.
struct ConsoleAnswer {
    enum class Kind {
        Typed,              // a line typed and Enter pressed: its UTF-16 units, CR LF included
        Interrupted,        // Ctrl-C or Ctrl-Break, Windows 8 and later: success, 0 units,
                            // ERROR_OPERATION_ABORTED left as the last error
        InterruptedBefore8, // Ctrl-C or Ctrl-Break, older Windows: failure, ERROR_OPERATION_ABORTED
        Cancelled,          // cancelled from elsewhere (CancelIoEx): success, the count untouched,
                            // ERROR_OPERATION_ABORTED
        Failed,             // failure with an error
        FailedWithNoError,  // failure with no error set
    };
    Kind kind = Kind::Typed;
    std::wstring units; // Typed
    unsigned error = 0; // Failed
};

ConsoleAnswer Typed(std::wstring units);
ConsoleAnswer CtrlC();        // as Windows 8 and later report it
ConsoleAnswer CtrlCBefore8(); // as Windows 7 and earlier report it
ConsoleAnswer CtrlBreak();    // the same answers as Ctrl-C
ConsoleAnswer Cancelled();
ConsoleAnswer Failed(unsigned error);
ConsoleAnswer FailedWithNoError();

// A console's script: its input code page (what GetConsoleCP gives) and its
// answers.
struct ConsoleScript {
    unsigned codePage = 437;
    std::vector<ConsoleAnswer> answers;
};

// Makes `console` (a handle value) a console that plays `script`: each read
// takes the next answer; the units of a typed line that do not fit the read
// are kept for the next one, as a console keeps them. Once the script is
// played out, a read fails with ERROR_NO_MORE_ITEMS, so that a read too many
// shows. Every other handle stays with the system.
void PlayConsole(Qv518io::detail::StreamHandle console, ConsoleScript script);
// Gives every handle back to the system.
void StopConsole();
// How many reads the stand-in answered since PlayConsole.
std::size_t ConsoleReads();

// A script as text, one line for the code page and one an answer, for a
// program started with it; and back.
std::string EncodeScript(const ConsoleScript& script);
ConsoleScript DecodeScript(std::string_view text);

// The environment variable that names the script file of a program linked
// with console_script_startup.cpp.
inline constexpr const char* kConsoleScriptVariable = "QV518_CONSOLE_SCRIPT";

} // namespace testing_support
