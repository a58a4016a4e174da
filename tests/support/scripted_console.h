// The stand-in for a Windows console and the system's texts, for the tests, on every system: it
// defines the console's calls (consoleio/src/system/console_calls.h) in place of the system's, so
// the shipped reading of a console, the Windows layer's reads and its error lines meet each answer
// that a real console and Windows in another language give. The console plays the model's answers
// (console_model.h) at one handle; every other handle stays with the system, which has none of it
// but on Windows (scripted_console_posix.cpp, scripted_console_windows.cpp). Where the system
// converts (Windows), it converts what was typed, but for the code pages that wine lacks, which the
// model converts. A test program links it as an object file of its own.
#pragma once

#include "console_model.h"
#include "handle.h"

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

// In ConsoleScript::errorWrites, a write to the console that fails.
inline constexpr int kWriteFails = -1;

// A console's script: what it answers and what the system says.
struct ConsoleScript {
    ConsoleScript() { input.codePage = 437; }
    ConsoleScript(unsigned inputCodePage, std::vector<console_model::Answer> played)
    {
        input.codePage = inputCodePage;
        input.answers = std::move(played);
    }

    // The input code page at the start (GetConsoleCP), the answers to the reads and where
    // conversions to that code page fail.
    console_model::Script input;
    // Whether the model converts every code page it knows, even where the system would: as the
    // console read's check, which compares against the model, needs it.
    bool modelConverts = false;
    // The output code page (GetConsoleOutputCP).
    unsigned outputCodePage = 437;
    // Whether standard error is a console too: what is written to it in UTF-16 goes on to the real
    // standard error as UTF-8, the characters a console shows.
    bool errorIsConsole = false;
    // How that console takes the writes, in turn: the units each takes (0: none, the write
    // succeeding all the same), or kWriteFails; the writes after these are taken whole.
    std::vector<int> errorWrites;
    // The system's texts for these codes, as FormatMessageW gives them (line end included); other
    // codes get the system's own.
    std::vector<std::pair<unsigned, std::wstring>> messages;
};

// Makes `console` (a handle value) a console that plays `script`: each read takes the next answer,
// as the model plays it. Every other handle stays with the system. The Windows layer asks whether
// its stream is a console at the start of each of its reads: the changes of code page due between
// the caller's reads are made there.
void PlayConsole(Qv518io::detail::StreamHandle console, ConsoleScript script);
// Gives every handle back to the system.
void StopConsole();
// The state of the console that PlayConsole made, with its log, until the next PlayConsole.
console_model::ConsoleState& PlayedState();
// How many reads the stand-in answered after its script was played out, since PlayConsole.
std::size_t ReadsPastTheScript();
// The first rule of the console that the calls broke (a conversion in a code page other than the
// console's); empty where none.
std::string ConsoleRuleBroken();

// Plays `script` at `console` for the length of a scope, whatever way the scope ends.
class PlayedConsole {
  public:
    PlayedConsole(Qv518io::detail::StreamHandle console, ConsoleScript script)
    {
        PlayConsole(console, std::move(script));
    }
    ~PlayedConsole() { StopConsole(); }
    PlayedConsole(const PlayedConsole&) = delete;
    PlayedConsole& operator=(const PlayedConsole&) = delete;
};

// Makes each of the next `count` writes to `stream` succeed with nothing written, as a full pipe in
// PIPE_NOWAIT mode or a console host that counts what it took otherwise answers (SIZE_MAX: every
// write); the writes after them, and those to other streams, go through. Until StopEmptyWrites.
void PlayEmptyWrites(Qv518io::detail::StreamHandle stream, std::size_t count);
// The same, for every write to `stream` until `span` has passed: a reader that frees room in a
// pipe some time after it filled up.
void PlayEmptyWritesFor(Qv518io::detail::StreamHandle stream, std::chrono::milliseconds span);
void StopEmptyWrites();
// How many writes the stand-in answered with nothing written since PlayEmptyWrites.
std::size_t EmptyWritesPlayed();

// A script as text, one line for each setting and each answer, for a program started with it; and
// back.
std::string EncodeScript(const ConsoleScript& script);
ConsoleScript DecodeScript(std::string_view text);

// The environment variable that names the script file of a program linked with
// console_script_startup.cpp.
inline constexpr const char* kConsoleScriptVariable = "QV518_CONSOLE_SCRIPT";

} // namespace testing_support
