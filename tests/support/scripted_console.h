// A stand-in for the Windows console and the system's texts, for the tests:
// it defines the calls of the unit's Windows layer (system_windows.h) in
// place of the system's, so the shipped reads and error lines meet each
// answer a real console and Windows in another language give, one script
// entry per console read, with the code pages and texts the script names.
// Programs link it as an object file of their own. Windows builds only.
#pragma once

#include "handle.h"

#include <string>
#include <string_view>
#include <utility>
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

// A unit that a played failing conversion fails on (ConsoleScript::
// conversionFails): U+FFFF, which is no character.
inline constexpr wchar_t kUnconvertible = L'\uffff';

// A console's script: its code pages and answers, and what the system says.
struct ConsoleScript {
    ConsoleScript() = default;
    ConsoleScript(unsigned inputCodePage, std::vector<ConsoleAnswer> played)
        : codePage(inputCodePage), answers(std::move(played))
    {
    }

    unsigned codePage = 437; // the input code page (GetConsoleCP)
    std::vector<ConsoleAnswer> answers;
    // The output code page (GetConsoleOutputCP).
    unsigned outputCodePage = 437;
    // Whether standard error is a console too: what is written to it in
    // UTF-16 goes on to the real standard error as UTF-8, the characters a
    // console shows.
    bool errorIsConsole = false;
    // The system's texts for these codes, as FormatMessageW gives them (line
    // end included); other codes get the system's own.
    std::vector<std::pair<unsigned, std::wstring>> messages;
    // Where set, converting units that hold kUnconvertible, or that end in a
    // high surrogate (as a strict conversion fails on a lone one), to the
    // input code page fails with this error set (0: with none set): when
    // asked for their size, or, with failsOnlyWhenConverting, only when
    // asked to convert them, their size having been given.
    bool conversionFails = false;
    unsigned conversionError = 0;
    bool failsOnlyWhenConverting = false;
};

// The code page that the stand-in converts to as ISO-2022-JP (50220) does,
// for the characters the tests type (ASCII, and the kanji U+5C71 and
// U+7530): every kanji run opened with ESC $ B and closed with ESC ( B, so
// that a kanji and a letter alternating take 4.5 bytes a unit. A character
// it has no bytes for, beyond the BMP, is "?", and so is a lone surrogate,
// one "?" a character: a pair that a conversion in parts split would come
// out as two. Wine has no such code page; Windows converts it through its
// MLang library.
inline constexpr unsigned kIso2022Jp = 50220;

// Makes `console` (a handle value) a console that plays `script`: each read
// takes the next answer; the units of a typed line that do not fit the read
// are kept for the next one, as a console keeps them. Once the script is
// played out, a read fails with ERROR_NO_MORE_ITEMS, so that a read too many
// shows. Every other handle stays with the system.
void PlayConsole(Qv518io::detail::StreamHandle console, ConsoleScript script);
// Gives every handle back to the system.
void StopConsole();
// How many reads the stand-in answered since PlayConsole after its script
// was played out.
std::size_t ReadsPastTheScript();

// Plays `script` at `console` for the length of a scope, whatever way the
// scope ends.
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

// Makes each of the next `count` writes to `stream` succeed with nothing
// written, as a full pipe in PIPE_NOWAIT mode or a console host that counts
// what it took otherwise answers (SIZE_MAX: every write); the writes after
// them, and those to other streams, go through. Until StopEmptyWrites.
void PlayEmptyWrites(Qv518io::detail::StreamHandle stream, std::size_t count);
void StopEmptyWrites();
// How many writes the stand-in answered with nothing written since
// PlayEmptyWrites.
std::size_t EmptyWritesPlayed();

// A script as text, one line for each setting and each answer, for a
// program started with it; and back.
std::string EncodeScript(const ConsoleScript& script);
ConsoleScript DecodeScript(std::string_view text);

// The environment variable that names the script file of a program linked
// with console_script_startup.cpp.
inline constexpr const char* kConsoleScriptVariable = "QV518_CONSOLE_SCRIPT";

} // namespace testing_support
