// The Windows layer's console reads against every answer a real console
// gives, played by a stand-in (support/scripted_console.h): Ctrl-C and
// Ctrl-Break as Windows 8 and later and as older Windows report them, a read
// cancelled from elsewhere, Ctrl-Z, long replies and failed reads. Each row
// is held against the same replies typed at a Linux terminal, where Ctrl-C
// (ignored, as the stand-in's process does) leaves the replies as they were.
#include "Qv518io.h"
#include "console_testing.h"
#include "programs.h"
#include "support/process.h"
#include "support/scripted_console.h"
#include "support/streams.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

namespace {

using namespace Qv518io;
using namespace programs;
using namespace testing_support;

const std::string kScriptedNumberwalk = SCRIPTED_NUMBERWALK_PATH;

// Ctrl-Z then Enter: the end of the input at a console.
ConsoleAnswer CtrlZ()
{
    return Typed("\x1a\r\n");
}

struct Lines {
    std::vector<std::string> lines;
    int failure = 0;
};

// Every line the unit reads from its standard input until the end, and the
// failure it remembers.
Lines ReadAll()
{
    Lines read;
    while (!detail::InputEnded())
        read.lines.emplace_back(TakeLine().View());
    read.failure = detail::InputFailure();
    return read;
}

Lines ReadAllFrom(const std::string& bytes)
{
    const StreamHandle file = FileHolding(bytes);
    detail::AttachInput(file);
    Lines read = ReadAll();
    CloseStream(file);
    return read;
}

// A handle value that stands for the console; no system object has it.
const StreamHandle kConsole = 0x5150;

TEST(ScriptedConsoleTest, EachAnswerOfTheConsoleIsReadAsAtALinuxTerminal)
{
    const std::string longReply(40000, 'x');
    const struct {
        const char* label;
        std::vector<ConsoleAnswer> script;
        std::string atLinuxTerminal; // the same replies typed there, as bytes read
        int failure;                 // the read error the unit remembers
    } rows[] = {
        {"a reply, then Ctrl-Z and Enter", {Typed("1\r\n"), CtrlZ()}, "1\n", 0},
        {"Enter alone", {Typed("\r\n"), CtrlZ()}, "\n", 0},
        {"Ctrl-C (Windows 8+) before the first reply",
         {CtrlC(), Typed("1\r\n"), Typed("3\r\n"), CtrlZ()},
         "1\n3\n",
         0},
        {"Ctrl-C (Windows 8+) between replies",
         {Typed("1\r\n"), CtrlC(), Typed("3\r\n"), CtrlZ()},
         "1\n3\n",
         0},
        {"Ctrl-C (Windows 8+) several times",
         {CtrlC(), CtrlC(), Typed("1\r\n"), CtrlC(), CtrlC(), CtrlC(), Typed("3\r\n"), CtrlZ()},
         "1\n3\n",
         0},
        {"Ctrl-C as older Windows report it",
         {CtrlCBefore8(), Typed("1\r\n"), CtrlCBefore8(), CtrlCBefore8(), Typed("3\r\n"), CtrlZ()},
         "1\n3\n",
         0},
        {"Ctrl-Break", {CtrlBreak(), Typed("1\r\n"), CtrlBreak(), CtrlZ()}, "1\n", 0},
        {"Ctrl-Z in mid-line", {Typed("ab\x1a\r\n")}, "ab", 0},
        {"a reply longer than one console read",
         {Typed(longReply + "\r\n"), CtrlZ()},
         longReply + "\n",
         0},
        // Success with nothing read and no error left is the end of the
        // input; an ERROR_OPERATION_ABORTED from the Ctrl-C before must not
        // make it an interruption.
        {"a stale aborted operation is no interruption",
         {CtrlC(), Typed("1\r\n"), Typed("")},
         "1\n",
         0},
        {"a read cancelled from elsewhere",
         {Typed("1\r\n"), Cancelled()},
         "1\n",
         ERROR_OPERATION_ABORTED},
        {"a console read that fails with another error",
         {Typed("1\r\n"), Failed(ERROR_GEN_FAILURE)},
         "1\n",
         ERROR_GEN_FAILURE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const Lines expected = ReadAllFrom(row.atLinuxTerminal);
        PlayConsole(kConsole, row.script);
        detail::AttachInput(kConsole);
        const Lines got = ReadAll();
        StopConsole();
        EXPECT_EQ(got.lines, expected.lines);
        EXPECT_EQ(got.failure, row.failure);
        // The end came from the script, not from a read it did not have.
        EXPECT_LE(ConsoleReads(), row.script.size() + longReply.size() / 16384 + 1);
    }
    detail::AttachInput(StandardInput());
}

// A whole program, numberwalk as shipped with a stand-in console on its
// standard input from before main, against numberwalk given the same
// replies in a file.
TEST(ScriptedConsoleTest, NumberwalkRunsAsIfNoCtrlCCame)
{
    char folder[MAX_PATH + 1];
    char path[MAX_PATH + 1];
    ASSERT_NE(GetTempPathA(sizeof folder, folder), 0u);
    ASSERT_NE(GetTempFileNameA(folder, "qv5", 0, path), 0u);

    const ConsoleAnswer one = Typed("1\r\n");
    const ConsoleAnswer three = Typed("3\r\n");
    const ConsoleAnswer two = Typed("2\r\n");
    const ConsoleAnswer enter = Typed("\r\n");
    const struct {
        const char* label;
        std::vector<ConsoleAnswer> script;
        std::string atLinuxTerminal;
    } rows[] = {
        {"no interruption", {one, three, two, enter}, "1\n3\n2\n\n"},
        {"Ctrl-C (Windows 8+) at every prompt, several times",
         {CtrlC(), one, CtrlC(), CtrlC(), three, CtrlC(), two, CtrlC(), CtrlC(), enter},
         "1\n3\n2\n\n"},
        {"Ctrl-C as older Windows report it, at every prompt",
         {CtrlCBefore8(), one, CtrlCBefore8(), three, CtrlCBefore8(), two, CtrlCBefore8(), enter},
         "1\n3\n2\n\n"},
        {"Ctrl-Break at the closing wait", {one, three, two, CtrlBreak(), enter}, "1\n3\n2\n\n"},
        {"Ctrl-Z and Enter at the second prompt", {one, CtrlZ()}, "1\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        std::ofstream(path, std::ios::binary) << EncodeScript(row.script);
        SetEnvironmentVariableA(kConsoleScriptVariable, path);
        const Outcome got = RunProcess(kScriptedNumberwalk, "");
        SetEnvironmentVariableA(kConsoleScriptVariable, nullptr);
        const Outcome expected = RunProcess(kNumberwalk, row.atLinuxTerminal);
        EXPECT_EQ(got.out, expected.out);
        EXPECT_EQ(got.err, expected.err);
        EXPECT_EQ(got.status, expected.status);
        EXPECT_EQ(got.status, 0);
    }

    // A console read that fails is a read error: what came before stands,
    // the rest counts as the end of the input, and the run says so.
    std::ofstream(path, std::ios::binary) << EncodeScript({one, Failed(ERROR_GEN_FAILURE)});
    SetEnvironmentVariableA(kConsoleScriptVariable, path);
    const Outcome failed = RunProcess(kScriptedNumberwalk, "");
    SetEnvironmentVariableA(kConsoleScriptVariable, nullptr);
    char room[256];
    EXPECT_EQ(failed.out, RunProcess(kNumberwalk, "1\n").out);
    EXPECT_EQ(failed.err, "numberwalk: read error: " +
                              std::string(detail::ErrorText(ERROR_GEN_FAILURE, room)) + kLineEnd);
    EXPECT_EQ(failed.status, 1);
    DeleteFileA(path);
}

// The test support starts a program with its own standard handles alone: an
// inheritable pipe of the test's is not held open by it.
TEST(TestSupportTest, AStartedProgramInheritsOnlyItsOwnHandles)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, &inheritable, 0));
    Session session = StartOnPipes(kNumberwalk);
    ASSERT_TRUE(WaitFor(session, "Enter the first number: "));
    CloseHandle(write);
    // With the program still waiting for its reply, the pipe has no writer
    // left: looking into it fails at once, where a writer would leave it
    // open and empty.
    DWORD available = 0;
    EXPECT_FALSE(PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    CloseHandle(read);
    Type(session, "1\n1\n1\n\n");
    EXPECT_EQ(Finish(session), 0);
}

} // namespace
