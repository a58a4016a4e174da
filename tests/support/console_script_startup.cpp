// Linked into a program beside its own main: before main starts, makes the program's standard input
// a stand-in console that plays the script in the file that the variable QV518_CONSOLE_SCRIPT names
// (scripted_console.h), so that the whole program runs as shipped against the answers a real
// console gives. A program that reads its console past the script, or breaks one of the console's
// rules, says so on standard error as it ends, so that its run differs from the same replies given
// in a file. Windows builds only.
#include "scripted_console.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <windows.h>

namespace {

void ReportTheConsolesRules()
{
    if (const std::size_t past = testing_support::ReadsPastTheScript(); past != 0)
        std::fprintf(stderr, "read the console %zu times past its script\n", past);
    if (const std::string broken = testing_support::ConsoleRuleBroken(); !broken.empty())
        std::fprintf(stderr, "broke a rule of the console: %s\n", broken.c_str());
}

const bool playing = [] {
    const char* const path = std::getenv(testing_support::kConsoleScriptVariable);
    if (path == nullptr)
        return false;
    std::ifstream file(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    testing_support::PlayConsole(
        reinterpret_cast<Qv518io::detail::StreamHandle>(GetStdHandle(STD_INPUT_HANDLE)),
        testing_support::DecodeScript(text));
    std::atexit(ReportTheConsolesRules);
    return true;
}();

} // namespace
