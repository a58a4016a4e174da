// Linked into a program beside its own main: before main starts, makes the
// program's standard input a stand-in console that plays the script in the
// file that QV518_CONSOLE_SCRIPT names (scripted_console.h), so that the
// whole program runs as shipped against the answers a real console gives.
// Windows builds only.
#include "scripted_console.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <windows.h>

namespace {

const bool playing = [] {
    const char* const path = std::getenv(testing_support::kConsoleScriptVariable);
    if (path == nullptr)
        return false;
    std::ifstream file(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    testing_support::PlayConsole(
        reinterpret_cast<Qv518io::detail::StreamHandle>(GetStdHandle(STD_INPUT_HANDLE)),
        testing_support::DecodeScript(text));
    return true;
}();

} // namespace
