// The Windows layer's console reads against every answer a real console
// gives, played by a stand-in (support/scripted_console.h): Ctrl-C and
// Ctrl-Break as Windows 8 and later and as older Windows report them, a read
// cancelled from elsewhere, Ctrl-Z, long replies, failed reads, and the
// characters typed in each code page a console uses. Each row is held
// against the same replies read from a file, as a Linux terminal would give
// them (where Ctrl-C, ignored as the stand-in's process ignores it, leaves
// the replies as they were), encoded in the console's code page.
#include "Qv518io.h"
#include "console_testing.h"
#include "programs.h"
#include "support/attached.h"
#include "support/process.h"
#include "support/scripted_console.h"
#include "support/streams.h"
#include "support/text.h"
#include "system.h"
#include "system_windows.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <windows.h>

namespace {

using namespace Qv518io;
using namespace programs;
using namespace testing_support;

// Ctrl-Z then Enter: the end of the input at a console.
ConsoleAnswer CtrlZ()
{
    return Typed(L"\x1a\r\n");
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
    const Attached input(Standard::Input, FileHolding(bytes));
    return ReadAll();
}

// A handle value that stands for the console; no system object has it.
const StreamHandle kConsole = 0x5150;

struct ConsoleRow {
    const char* label;
    ConsoleScript script;
    std::string inAFile; // the same replies as bytes read from a file
    int failure;         // the read error the unit remembers
};

// Plays each row to the unit's reads and holds what they give against the
// row's bytes read from a file.
void ExpectReadAsFromAFile(const std::vector<ConsoleRow>& rows)
{
    for (const ConsoleRow& row : rows) {
        SCOPED_TRACE(row.label);
        const Lines expected = ReadAllFrom(row.inAFile);
        PlayConsole(kConsole, row.script);
        Lines got;
        {
            const Attached input(Standard::Input, kConsole, Ownership::Borrowed);
            got = ReadAll();
        }
        StopConsole();
        EXPECT_EQ(got.lines, expected.lines);
        EXPECT_EQ(got.failure, row.failure);
        // The end came from the script, not from a read it did not have.
        std::size_t units = 0;
        for (const ConsoleAnswer& answer : row.script.answers)
            units += answer.units.size();
        EXPECT_LE(ConsoleReads(),
                  row.script.answers.size() + units / detail::system::console::kReadUnits + 1);
    }
}

TEST(ScriptedConsoleTest, EachAnswerOfTheConsoleIsReadAsTheSameRepliesFromAFile)
{
    const std::string longReply(40000, 'x');
    ExpectReadAsFromAFile({
        {"a reply, then Ctrl-Z and Enter", {437, {Typed(L"1\r\n"), CtrlZ()}}, "1\n", 0},
        {"Enter alone", {437, {Typed(L"\r\n"), CtrlZ()}}, "\n", 0},
        {"Ctrl-C (Windows 8+) before the first reply",
         {437, {CtrlC(), Typed(L"1\r\n"), Typed(L"3\r\n"), CtrlZ()}},
         "1\n3\n",
         0},
        {"Ctrl-C (Windows 8+) between replies",
         {437, {Typed(L"1\r\n"), CtrlC(), Typed(L"3\r\n"), CtrlZ()}},
         "1\n3\n",
         0},
        {"Ctrl-C (Windows 8+) several times",
         {437,
          {CtrlC(), CtrlC(), Typed(L"1\r\n"), CtrlC(), CtrlC(), CtrlC(), Typed(L"3\r\n"), CtrlZ()}},
         "1\n3\n",
         0},
        {"Ctrl-C as older Windows report it",
         {437,
          {CtrlCBefore8(), Typed(L"1\r\n"), CtrlCBefore8(), CtrlCBefore8(), Typed(L"3\r\n"),
           CtrlZ()}},
         "1\n3\n",
         0},
        {"Ctrl-Break", {437, {CtrlBreak(), Typed(L"1\r\n"), CtrlBreak(), CtrlZ()}}, "1\n", 0},
        {"Ctrl-Z in mid-line", {437, {Typed(L"ab\x1a\r\n")}}, "ab", 0},
        {"a reply longer than one console read",
         {437, {Typed(std::wstring(longReply.begin(), longReply.end()) + L"\r\n"), CtrlZ()}},
         longReply + "\n",
         0},
        // Success with nothing read and no error left is the end of the
        // input; an ERROR_OPERATION_ABORTED from the Ctrl-C before must not
        // make it an interruption.
        {"a stale aborted operation is no interruption",
         {437, {CtrlC(), Typed(L"1\r\n"), Typed(L"")}},
         "1\n",
         0},
        {"a read cancelled from elsewhere",
         {437, {Typed(L"1\r\n"), Cancelled()}},
         "1\n",
         ERROR_OPERATION_ABORTED},
        {"a console read that fails with another error",
         {437, {Typed(L"1\r\n"), Failed(ERROR_GEN_FAILURE)}},
         "1\n",
         ERROR_GEN_FAILURE},
        {"a console read that fails with no error set",
         {437, {Typed(L"1\r\n"), FailedWithNoError()}},
         "1\n",
         ERROR_READ_FAULT},
    });
}

// What was typed reaches the unit as the bytes of its characters in the
// console's input code page, exactly as those bytes read from a file: the
// expected bytes are written out here, not converted by the code under test.
TEST(ScriptedConsoleTest, EachCharacterTypedArrivesInTheConsolesCodePage)
{
    const std::wstring emoji = L"\U0001F600"; // a surrogate pair
    const std::string emojiUtf8 = "\xf0\x9f\x98\x80";
    ExpectReadAsFromAFile({
        {"65001: accents",
         {65001, {Typed(L"Jos\u00e9 Garc\u00eda\r\n"), CtrlZ()}},
         "Jos\xc3\xa9 Garc\xc3\xad"
         "a\n",
         0},
        {"65001: a CJK name",
         {65001, {Typed(L"\u5c71\u7530\u592a\u90ce\r\n"), CtrlZ()}},
         "\xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e\n",
         0},
        {"65001: an emoji",
         {65001, {Typed(L"Zo\u00eb " + emoji + L"\r\n"), CtrlZ()}},
         "Zo\xc3\xab " + emojiUtf8 + "\n",
         0},
        {"65001: an emoji split between two reads",
         {65001, {Typed(L"ab" + emoji.substr(0, 1)), Typed(emoji.substr(1) + L"c\r\n"), CtrlZ()}},
         "ab" + emojiUtf8 + "c\n",
         0},
        {"65001: emojis across every console read of a long line",
         {65001, {Typed(L"a" + Repeat(emoji, 20000) + L"\r\n"), CtrlZ()}},
         "a" + Repeat(emojiUtf8, 20000) + "\n",
         0},
        {"65001: a line of accents longer than one console read",
         {65001, {Typed(Repeat(L"\u00e9", 40000) + L"\r\n"), CtrlZ()}},
         Repeat("\xc3\xa9", 40000) + "\n",
         0},
        {"850", {850, {Typed(L"Zo\u00eb M\u00fcller\r\n"), CtrlZ()}}, "Zo\x89 M\x81ller\n", 0},
        {"1252", {1252, {Typed(L"Zo\u00eb M\u00fcller\r\n"), CtrlZ()}}, "Zo\xeb M\xfcller\n", 0},
        {"932: double-byte characters",
         {932, {Typed(L"\u03b1\u03b2\u03b3 \u65e5\u672c\r\n"), CtrlZ()}},
         "\x83\xbf\x83\xc0\x83\xc1 \x93\xfa\x96\x7b\n",
         0},
        {"65001: Ctrl-C both ways and Ctrl-Z among accents",
         {65001,
          {CtrlC(), Typed(L"Jos\u00e9\r\n"), CtrlCBefore8(), Typed(L"Zo\u00eb\x1a\u00fc\r\n")}},
         "Jos\xc3\xa9\nZo\xc3\xab\x1a\xc3\xbc\n",
         0},
        // Windows 10's console host fails ReadConsoleW when an emoji is typed
        // (microsoft/terminal 4628): a read error like any other.
        {"65001: the read that fails on an emoji",
         {65001, {Typed(L"Jos\u00e9\r\n"), Failed(ERROR_INVALID_PARAMETER)}},
         "Jos\xc3\xa9\n",
         ERROR_INVALID_PARAMETER},
        // A high surrogate still held is converted alone (U+FFFD in UTF-8, the
        // default character elsewhere) before the failure or the end counts.
        {"65001: a high surrogate held when the next read fails",
         {65001, {Typed(L"ab" + emoji.substr(0, 1)), Failed(ERROR_GEN_FAILURE)}},
         "ab\xef\xbf\xbd",
         ERROR_GEN_FAILURE},
        {"65001: a high surrogate held when the input ends",
         {65001, {Typed(L"ab" + emoji.substr(0, 1)), Typed(L"")}},
         "ab\xef\xbf\xbd",
         0},
        {"1252: a high surrogate held when the input ends",
         {1252, {Typed(L"ab" + emoji.substr(0, 1)), Typed(L"")}},
         "ab?",
         0},
    });
}

// The system layer's read gives what fits in the room it is given, and the
// next read goes on where it stopped: two double-byte characters and Enter,
// read a byte at a time and two bytes at a time, in order.
TEST(ScriptedConsoleTest, ConvertedBytesThatDoNotFitWaitForTheNextRead)
{
    for (const std::size_t room : {1u, 2u, 3u, 5u}) {
        SCOPED_TRACE(testing::Message() << "room " << room);
        PlayConsole(kConsole, {932, {Typed(L"\u65e5\u672c\r\n"), Typed(L"")}});
        detail::system::ForgetInput();
        std::string got;
        char bytes[8];
        for (;;) {
            const detail::system::Transfer read = detail::system::Read(kConsole, bytes, room);
            ASSERT_EQ(read.error, 0);
            ASSERT_LE(read.count, room);
            if (read.count == 0)
                break;
            got.append(bytes, read.count);
        }
        StopConsole();
        EXPECT_EQ(got, "\x93\xfa\x96\x7b\r\n");
    }
}

// Input attached anew starts afresh: what a console read left behind for
// the next read is not given to the next stream.
TEST(ScriptedConsoleTest, InputAttachedAnewStartsAfresh)
{
    const std::wstring emoji = L"\U0001F600";
    PlayConsole(kConsole, {65001, {Typed(L"\u65e5" + emoji.substr(0, 1))}});
    {
        const Attached input(Standard::Input, kConsole, Ownership::Borrowed);
        EXPECT_EQ(detail::ReadByte(), 0xe6);
    }
    PlayConsole(kConsole, {65001, {Typed(L"x\r\n"), CtrlZ()}});
    {
        const Attached input(Standard::Input, kConsole, Ownership::Borrowed);
        EXPECT_EQ(std::string(TakeLine().View()), "x");
    }
    StopConsole();
}

// A file for a script, removed at the end of the scope.
struct ScriptFile {
    ScriptFile()
    {
        char folder[MAX_PATH + 1];
        if (GetTempPathA(sizeof folder, folder) == 0 ||
            GetTempFileNameA(folder, "qv5", 0, path) == 0)
            throw std::runtime_error("no temporary file for a script");
    }
    ~ScriptFile() { DeleteFileA(path); }
    // Runs `program` with its standard input a stand-in console that plays
    // `script`.
    Outcome Run(const std::string& program, const ConsoleScript& script) const
    {
        std::ofstream(path, std::ios::binary) << EncodeScript(script);
        SetEnvironmentVariableA(kConsoleScriptVariable, path);
        Outcome outcome = RunProcess(program, "");
        SetEnvironmentVariableA(kConsoleScriptVariable, nullptr);
        return outcome;
    }
    char path[MAX_PATH + 1];
};

// Whole programs, each as shipped with a stand-in console on its standard
// input from before main, against the program given the same replies in a
// file.
TEST(ScriptedConsoleTest, NumberwalkRunsAsIfNoCtrlCCame)
{
    const ScriptFile script;
    const ConsoleAnswer one = Typed(L"1\r\n");
    const ConsoleAnswer three = Typed(L"3\r\n");
    const ConsoleAnswer two = Typed(L"2\r\n");
    const ConsoleAnswer enter = Typed(L"\r\n");
    const struct {
        const char* label;
        std::vector<ConsoleAnswer> answers;
        std::string inAFile; // the same replies, as a Linux terminal gives them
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
        const Outcome got = script.Run(SCRIPTED_NUMBERWALK_PATH, {437, row.answers});
        const Outcome expected = RunProcess(kNumberwalk, row.inAFile);
        EXPECT_EQ(got.out, expected.out);
        EXPECT_EQ(got.err, expected.err);
        EXPECT_EQ(got.status, expected.status);
        EXPECT_EQ(got.status, 0);
    }

    // A console read that fails is a read error: what came before stands,
    // the rest counts as the end of the input, and the run says so.
    const Outcome failed =
        script.Run(SCRIPTED_NUMBERWALK_PATH, {437, {one, Failed(ERROR_GEN_FAILURE)}});
    char room[256];
    EXPECT_EQ(failed.out, RunProcess(kNumberwalk, "1\n").out);
    EXPECT_EQ(failed.err, "numberwalk: read error: " +
                              std::string(detail::ErrorText(ERROR_GEN_FAILURE, room)) + kLineEnd);
    EXPECT_EQ(failed.status, 1);
}

TEST(ScriptedConsoleTest, ProgramsCountAndSearchTheBytesOfTheConsolesCodePage)
{
    const ScriptFile script;
    const struct {
        const char* label;
        const char* scripted;
        const std::string& shipped;
        ConsoleScript typed;
        std::string inAFile; // the same replies in that code page
    } rows[] = {
        {"nametally2 at 65001: 12 letters in Jos\u00e9 Garc\u00eda, a byte each",
         SCRIPTED_NAMETALLY2_PATH,
         kNametally2,
         {65001, {Typed(L"Jos\u00e9 Garc\u00eda\r\n"), Typed(L"\r\n")}},
         "Jos\xc3\xa9 Garc\xc3\xad"
         "a\r\n\r\n"},
        {"nametally2 at 932",
         SCRIPTED_NAMETALLY2_PATH,
         kNametally2,
         {932, {Typed(L"\u5c71\u7530 \u592a\u90ce\r\n"), Typed(L"\r\n")}},
         "\x8e\x52\x93\x63 \x91\xbe\x98\x59\r\n\r\n"},
        {"glyphseek at 65001: the first byte of \u00fc is in \u00eb",
         SCRIPTED_GLYPHSEEK_PATH,
         kGlyphseek,
         {65001, {Typed(L"Zo\u00eb und Jan\r\n"), Typed(L"\u00fc\r\n"), Typed(L"\r\n")}},
         "Zo\xc3\xab und Jan\r\n\xc3\xbc\r\n\r\n"},
        {"glyphseek at 932",
         SCRIPTED_GLYPHSEEK_PATH,
         kGlyphseek,
         {932, {Typed(L"\u03b1\u03b2\u03b3\r\n"), Typed(L"\u65e5\r\n"), Typed(L"\r\n")}},
         "\x83\xbf\x83\xc0\x83\xc1\r\n\x93\xfa\r\n\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const Outcome got = script.Run(row.scripted, row.typed);
        const Outcome expected = RunProcess(row.shipped, row.inAFile);
        EXPECT_EQ(got.out, expected.out);
        EXPECT_EQ(got.err, expected.err);
        EXPECT_EQ(got.status, expected.status);
        EXPECT_EQ(got.status, 0);
    }
}

// A message-mode pipe hands a message larger than a read over in parts
// (ERROR_MORE_DATA); the parts make up the line.
TEST(WindowsPipeTest, AMessageLargerThanOneReadArrivesWhole)
{
    const std::string line(700'000, 'm');
    const Attached input(Standard::Input, PipeFedWith(line + "\nnext\n", 300'000, true));
    EXPECT_TRUE(TakeLine().View() == line);
    EXPECT_EQ(std::string(TakeLine().View()), "next");
    EXPECT_TRUE(detail::InputEnded());
    EXPECT_EQ(detail::InputFailure(), 0);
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
