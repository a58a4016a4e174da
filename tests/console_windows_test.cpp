// The Windows layer at a console, against a stand-in (support/scripted_console.h) that plays the
// model's answers (support/console_model.h): the layer's reads, which hand a console to the reading
// of a console (console_input.h) and keep its state between them, its error lines, which show the
// system's texts, and the programs with the stand-in on their standard input. What the reading of
// a console makes of each answer (Ctrl-C, cancelled and failed reads, surrogates, long reads, each
// code page, conversions that fail) is ConsoleInputTest's, on every system. Each row of reads is
// held against the same replies read from a file, as a Linux terminal would give them.
#include "Qv518io.h"
#include "console_input.h"
#include "programs.h"
#include "streams_testing.h"
#include "support/attached.h"
#include "support/deadline.h"
#include "support/process.h"
#include "support/scripted_console.h"
#include "support/streams.h"
#include "support/text.h"
#include "system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

namespace {

using namespace Qv518io;
using namespace programs;
using namespace testing_support;
using namespace testing_support::console_model;

struct Lines {
    std::vector<std::string> lines;
    int failure = 0;
};

// Every line the library reads from its standard input until the end, and the failure it remembers.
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

// Where the lines `got` first differ from `expected`, briefly (a line may be many thousand bytes
// long); empty where they do not.
std::string Difference(const std::vector<std::string>& got,
                       const std::vector<std::string>& expected)
{
    for (std::size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
        if (i == got.size() || i == expected.size())
            return testing::PrintToString(got.size()) + " lines where " +
                   testing::PrintToString(expected.size()) + " were expected";
        const auto [from, to] =
            std::mismatch(got[i].begin(), got[i].end(), expected[i].begin(), expected[i].end());
        if (from == got[i].end() && to == expected[i].end())
            continue;
        const auto at = static_cast<std::size_t>(from - got[i].begin());
        return "line " + std::to_string(i) + " (" + std::to_string(got[i].size()) + " bytes, " +
               std::to_string(expected[i].size()) + " expected) differs at byte " +
               std::to_string(at) + ": " + testing::PrintToString(got[i].substr(at, 16)) +
               " where " + testing::PrintToString(expected[i].substr(at, 16)) + " was expected";
    }
    return {};
}

// A handle value that stands for the console; no system object has it.
const StreamHandle kConsole = 0x5150;

struct ConsoleRow {
    const char* label;
    ConsoleScript script;
    std::string inAFile; // the same replies as bytes read from a file
    int failure;         // the read error the library remembers
};

// Plays each row to the library's reads and holds what they give against the row's bytes read from
// a file.
void ExpectReadAsFromAFile(const std::vector<ConsoleRow>& rows)
{
    for (const ConsoleRow& row : rows) {
        const Row bounded(row.label, "its lines from a file and from the console");
        const Lines expected = ReadAllFrom(row.inAFile);
        Lines got;
        {
            const PlayedConsole console(kConsole, row.script);
            const Attached input(Standard::Input, kConsole, Ownership::Borrowed);
            got = ReadAll();
        }
        EXPECT_EQ(Difference(got.lines, expected.lines), "");
        EXPECT_EQ(got.failure, row.failure);
        // The end came from the script, not from a read it did not have.
        EXPECT_EQ(ReadsPastTheScript(), 0u);
        EXPECT_EQ(ConsoleRuleBroken(), "");
    }
}

// The layer reads a console through the reading of a console, and a file through ReadFile: the
// same replies give the same lines, and the error of a console read that fails is the one the
// library remembers.
TEST(ScriptedConsoleTest, AConsoleIsReadAsTheSameRepliesFromAFile)
{
    ExpectReadAsFromAFile({
        {"a reply, then Ctrl-Z and Enter", {437, {Typed(u"1\r\n"), CtrlZ()}}, "1\n", 0},
        {"a console read that fails",
         {437, {Typed(u"1\r\n"), Failed(ERROR_GEN_FAILURE)}},
         "1\n",
         ERROR_GEN_FAILURE},
    });
}

// The system's text for an error, as a file or a pipe takes it: without the line end and the spaces
// FormatMessage appends, in the ANSI code page (1252 here), and "error N" where there is no text or
// it does not fit.
TEST(ScriptedConsoleTest, AnErrorsTextIsTheSystemsWithoutItsLineEnd)
{
    const struct {
        const char* label;
        std::vector<std::pair<unsigned, std::wstring>> messages; // as the system gives them
        unsigned error;
        std::size_t room;
        std::string text;
    } rows[] = {
        {"a text ending in CR LF", {{112, L"Disk full.\r\n"}}, 112, 256, "Disk full."},
        {"a text with a space before its line end, as Windows gives for some codes",
         {{232, L"The pipe is being closed. \r\n"}},
         232,
         256,
         "The pipe is being closed."},
        {"a German text", {{112, L"Datentr\u00e4ger voll.\r\n"}}, 112, 256, "Datentr\xe4ger voll."},
        {"a code with no text", {}, 0x20000001, 256, "error 536870913"},
        {"a text longer than the room",
         {{112, std::wstring(100, L'x') + L"\r\n"}},
         112,
         64,
         "error 112"},
        {"a text of 511 units, its line end among them",
         {{112, std::wstring(509, L'x') + L"\r\n"}},
         112,
         detail::system::kErrorTextRoom,
         std::string(509, 'x')},
        {"a text of 512 units",
         {{112, std::wstring(510, L'x') + L"\r\n"}},
         112,
         detail::system::kErrorTextRoom,
         "error 112"},
    };
    for (const auto& row : rows) {
        const Row bounded(row.label, "the error's text");
        ConsoleScript script;
        script.messages = row.messages;
        const PlayedConsole console(kConsole, script);
        std::vector<char> room(row.room);
        EXPECT_EQ(std::string(detail::FailureReason(static_cast<int>(row.error), room)), row.text);
    }
}

// The layer keeps what a console read left between its own reads: each read gives what fits in the
// room it is given, and the next goes on where it stopped. Two double-byte characters and Enter,
// read a byte at a time and two bytes at a time, in order.
TEST(ScriptedConsoleTest, ConvertedBytesThatDoNotFitWaitForTheNextRead)
{
    for (const std::size_t room : {1u, 2u, 3u, 5u}) {
        const Row bounded("room " + std::to_string(room), "the converted bytes and the end");
        const PlayedConsole console(kConsole, {932, {Typed(u"\u65e5\u672c\r\n"), Typed(u"")}});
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
        EXPECT_EQ(got, "\x93\xfa\x96\x7b\r\n");
    }
}

// Input attached anew starts afresh: what a console read left behind for the next read is not given
// to the next stream.
TEST(ScriptedConsoleTest, InputAttachedAnewStartsAfresh)
{
    const Row bounded("a console attached twice", "a byte, then a line");
    const std::u16string emoji = u"\U0001F600";
    {
        const PlayedConsole console(kConsole, {65001, {Typed(u"\u65e5" + emoji.substr(0, 1))}});
        const Attached input(Standard::Input, kConsole, Ownership::Borrowed);
        EXPECT_EQ(detail::ReadByte(), 0xe6);
    }
    const PlayedConsole console(kConsole, {65001, {Typed(u"x\r\n"), CtrlZ()}});
    const Attached input(Standard::Input, kConsole, Ownership::Borrowed);
    EXPECT_EQ(std::string(TakeLine().View()), "x");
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
    // Runs `program` with its standard input a stand-in console that plays `script`.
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

// Whole programs, each as shipped with a stand-in console on its standard input from before main,
// against the program given the same replies in a file: tests of each program, instantiated over
// that program alone.
using ScriptedNumberwalkTest = ProgramTest;
using ScriptedNametally2Test = ProgramTest;
using ScriptedGlyphseekTest = ProgramTest;

TEST_P(ScriptedNumberwalkTest, RunsAsOnTheSameRepliesInAFile)
{
    const ScriptFile script;
    const Answer one = Typed(u"1\r\n");
    const Answer three = Typed(u"3\r\n");
    const Answer two = Typed(u"2\r\n");
    const Answer enter = Typed(u"\r\n");
    const struct {
        const char* label;
        std::vector<Answer> answers;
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
        {"a count over-reported for a first number that fills a read",
         {TypedOverreporting(Repeat(u"0", detail::console_input::kReadUnits) + u"1\r\n", 7), three,
          two, enter},
         Repeat("0", detail::console_input::kReadUnits) + "1\n3\n2\n\n"},
    };
    for (const auto& row : rows) {
        const RowLabel labelled(row.label);
        const Outcome got = script.Run(SCRIPTED_NUMBERWALK_PATH, {437, row.answers});
        const Outcome expected = RunProcess(Numberwalk(), row.inAFile);
        EXPECT_EQ(got.out, expected.out);
        EXPECT_EQ(got.err, expected.err);
        EXPECT_EQ(got.status, expected.status);
        EXPECT_EQ(got.status, 0);
    }

    // A console read that fails is a read error: what came before stands, the rest counts as the
    // end of the input, and the run says so.
    const Outcome failed =
        script.Run(SCRIPTED_NUMBERWALK_PATH, {437, {one, Failed(ERROR_GEN_FAILURE)}});
    EXPECT_EQ(failed.out, RunProcess(Numberwalk(), "1\n").out);
    EXPECT_EQ(failed.err, "numberwalk: read error: " +
                              std::string(kUnderWine ? "General failure."
                                                     : "A device attached to the system is not "
                                                       "functioning.") +
                              kLineEnd);
    EXPECT_EQ(failed.status, 1);
}

// A reply typed in a code page, and the same replies as bytes in a file.
struct TypedRow {
    const char* label;
    ConsoleScript typed;
    std::string inAFile; // the same replies in that code page
};

// Runs the program `scripted` (built with the stand-in) on each row's typed replies, against
// `shipped` given the same bytes in a file.
void ExpectTheBytesOfTheConsolesCodePage(const char* scripted, const std::string& shipped,
                                         const std::vector<TypedRow>& rows)
{
    const ScriptFile script;
    for (const TypedRow& row : rows) {
        const RowLabel labelled(row.label);
        const Outcome got = script.Run(scripted, row.typed);
        const Outcome expected = RunProcess(shipped, row.inAFile);
        EXPECT_EQ(got.out, expected.out);
        EXPECT_EQ(got.err, expected.err);
        EXPECT_EQ(got.status, expected.status);
        EXPECT_EQ(got.status, 0);
    }
}

TEST_P(ScriptedNametally2Test, CountsTheBytesOfTheConsolesCodePage)
{
    ExpectTheBytesOfTheConsolesCodePage(
        SCRIPTED_NAMETALLY2_PATH, Nametally2(),
        {
            {"at 65001: 12 letters in Jos\u00e9 Garc\u00eda, a byte each",
             {65001, {Typed(u"Jos\u00e9 Garc\u00eda\r\n"), Typed(u"\r\n")}},
             "Jos\xc3\xa9 Garc\xc3\xad"
             "a\r\n\r\n"},
            {"at 932",
             {932, {Typed(u"\u5c71\u7530 \u592a\u90ce\r\n"), Typed(u"\r\n")}},
             "\x8e\x52\x93\x63 \x91\xbe\x98\x59\r\n\r\n"},
        });
}

TEST_P(ScriptedGlyphseekTest, SearchesTheBytesOfTheConsolesCodePage)
{
    ExpectTheBytesOfTheConsolesCodePage(
        SCRIPTED_GLYPHSEEK_PATH, Glyphseek(),
        {
            {"at 65001: the first byte of \u00fc is in \u00eb",
             {65001, {Typed(u"Zo\u00eb und Jan\r\n"), Typed(u"\u00fc\r\n"), Typed(u"\r\n")}},
             "Zo\xc3\xab und Jan\r\n\xc3\xbc\r\n\r\n"},
            {"at 932",
             {932, {Typed(u"\u03b1\u03b2\u03b3\r\n"), Typed(u"\u65e5\r\n"), Typed(u"\r\n")}},
             "\x83\xbf\x83\xc0\x83\xc1\r\n\x93\xfa\r\n\r\n"},
        });
}

INSTANTIATE_TEST_SUITE_P(Programs, ScriptedNumberwalkTest, OneProgram("numberwalk"), ProgramName);
INSTANTIATE_TEST_SUITE_P(Programs, ScriptedNametally2Test, OneProgram("nametally2"), ProgramName);
INSTANTIATE_TEST_SUITE_P(Programs, ScriptedGlyphseekTest, OneProgram("glyphseek"), ProgramName);

// The line that says a read failed, as a Windows user reads it: at a console, every character of
// the system's text in the user's language, whatever the console's output code page; in a file, the
// bytes of the ANSI code page; "error N" for a code with no text. What the played console shows
// comes back as UTF-8.
TEST(ScriptedConsoleTest, AReadErrorLineShowsTheSystemsTextInTheUsersLanguage)
{
    const ScriptFile scriptFile;
    const std::wstring german = L"Datentr\u00e4ger voll.\r\n";
    const std::wstring japanese =
        L"\u30c7\u30a3\u30b9\u30af\u304c\u3044\u3063\u3071\u3044\u3067\u3059\u3002\r\n";
    const struct {
        const char* label;
        unsigned error;
        std::vector<std::pair<unsigned, std::wstring>> messages;
        bool errorIsConsole;
        unsigned outputCodePage;
        std::string err;
    } rows[] = {
        {"German, in a file",
         112,
         {{112, german}},
         false,
         850,
         "numberwalk: read error: Datentr\xe4ger voll.\r\n"},
        {"German, at a console showing code page 850",
         112,
         {{112, german}},
         true,
         850,
         "numberwalk: read error: Datentr\xc3\xa4ger voll.\r\n"},
        {"Japanese, at a console showing code page 437",
         112,
         {{112, japanese}},
         true,
         437,
         "numberwalk: read error: \xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf\xe3\x81\x8c"
         "\xe3\x81\x84\xe3\x81\xa3\xe3\x81\xb1\xe3\x81\x84\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82\r"
         "\n"},
        {"a space before the line end, at a console",
         232,
         {{232, L"The pipe is being closed. \r\n"}},
         true,
         437,
         "numberwalk: read error: The pipe is being closed.\r\n"},
        {"a code with no text, in a file",
         0x20000001,
         {},
         false,
         437,
         "numberwalk: read error: error 536870913\r\n"},
        {"a code with no text, at a console",
         0x20000001,
         {},
         true,
         437,
         "numberwalk: read error: error 536870913\r\n"},
    };
    for (const auto& row : rows) {
        const RowLabel labelled(row.label);
        ConsoleScript script(437, {Typed(u"1\r\n"), Failed(row.error)});
        script.messages = row.messages;
        script.errorIsConsole = row.errorIsConsole;
        script.outputCodePage = row.outputCodePage;
        const Outcome got = scriptFile.Run(SCRIPTED_NUMBERWALK_PATH, script);
        EXPECT_EQ(got.err, row.err);
        EXPECT_EQ(got.out, RunProcess(Numberwalk(), "1\n").out);
        EXPECT_EQ(got.status, 1);
    }
}

// What standard error holds after WriteFailure(name, "read error", ERROR_DISK_FULL) where it is a
// console showing code page 850 (a file here, which takes what the console shows as UTF-8, and the
// bytes written to it as to a file), the system's text `text`, that takes the writes as `writes`
// says (ConsoleScript::errorWrites).
std::string DiskFullLineAtAConsole(const std::string& name, const std::wstring& text,
                                   std::vector<int> writes)
{
    const StreamHandle errors = FileHolding("");
    const HANDLE kept = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(errors));
    ConsoleScript script;
    script.errorIsConsole = true;
    script.errorWrites = std::move(writes);
    script.outputCodePage = 850;
    script.messages = {{ERROR_DISK_FULL, text}};
    {
        const PlayedConsole console(kConsole, script);
        detail::WriteFailure(name, "read error", ERROR_DISK_FULL);
    }
    SetStdHandle(STD_ERROR_HANDLE, kept);
    std::string line = ContentsOf(errors);
    CloseStream(errors);
    return line;
}

// A program's name may be long (a library user's): a read error line whose start (the name, ": read
// error: ") reaches past what a console line holds is written as a file takes it, as bytes, and one
// that fits in UTF-16; either way it is whole, never cut or with stray units, never missing. An
// English text gives the same bytes both ways; a German one shows whole at the console where the
// start fits, and in the ANSI code page where not.
TEST(ScriptedConsoleTest, AnErrorLineIsWholeWhateverTheLengthOfItsStart)
{
    const struct {
        std::size_t length; // of the name
        std::wstring text;  // as the system gives it
        std::string shown;  // the text, as the console shows it (UTF-8 here)
    } rows[] = {
        {498, L"Disk full.\r\n", "Disk full."},
        {499, L"Disk full.\r\n", "Disk full."},
        {500, L"Disk full.\r\n", "Disk full."},
        {501, L"Disk full.\r\n", "Disk full."},
        {600, L"Disk full.\r\n", "Disk full."},
        {1, L"Datentr\u00e4ger voll.\r\n", "Datentr\xc3\xa4ger voll."},
        {498, L"Datentr\u00e4ger voll.\r\n", "Datentr\xc3\xa4ger voll."},
        {600, L"Datentr\u00e4ger voll.\r\n", "Datentr\xe4ger voll."},
    };
    for (const auto& row : rows) {
        const std::string name = Repeat("p", row.length);
        const Row bounded(std::to_string(row.length) + "-byte name, " + row.shown,
                          "its error line");
        EXPECT_EQ(DiskFullLineAtAConsole(name, row.text, {}),
                  name + ": read error: " + row.shown + "\r\n");
    }
}

// A console may take a line in parts, or take none of it, failing or saying it took nothing: a line
// taken in parts arrives whole, one the console takes none of goes as bytes, as to a file, and of
// one it stops taking half-way, what it took stands and nothing more is written.
TEST(ScriptedConsoleTest, AnErrorLineIsWholeHoweverTheConsoleTakesIt)
{
    const std::wstring german = L"Datentr\u00e4ger voll.\r\n";
    const struct {
        const char* label;
        std::vector<int> writes; // the units the console takes of each write, in turn
        std::string err;         // what the console shows (UTF-8 here), or the bytes written
    } rows[] = {
        {"seven units a write",
         {7, 7, 7, 7, 7, 7, 7},
         "numberwalk: read error: Datentr\xc3\xa4ger voll.\r\n"},
        {"the first write failing",
         {kWriteFails},
         "numberwalk: read error: Datentr\xe4ger voll.\r\n"},
        {"none of the first write, which succeeds",
         {0},
         "numberwalk: read error: Datentr\xe4ger voll.\r\n"},
        {"ten units, then a failure", {10, kWriteFails}, "numberwalk"},
        {"ten units, then none", {10, 0}, "numberwalk"},
    };
    for (const auto& row : rows) {
        const Row bounded(row.label, "its error line");
        EXPECT_EQ(DiskFullLineAtAConsole("numberwalk", german, row.writes), row.err);
    }
}

// A write that a stream takes nothing of while saying it succeeded (a full pipe in PIPE_NOWAIT
// mode, a console host that counts otherwise) is made again after a pause: it goes out once the
// stream takes it, within seconds or after some writes, and a stream that never does is a write
// error within seconds, not a processor spinning for ever.
TEST(EmptyWriteTest, AWriteThatTakesNothingIsMadeAgainAndNeverSpins)
{
    using std::chrono::milliseconds;
    const struct {
        const char* label;
        std::size_t empty;  // writes that take nothing, before one that takes all
        milliseconds until; // or: every write takes nothing until this has passed
        const char* text;   // shown
        std::string written;
        int failure;
    } rows[] = {
        {"five writes of nothing, then one of all", 5, milliseconds(0), "abc", "abc", 0},
        {"nothing written for half a second, then all", 0, milliseconds(500), "abc", "abc", 0},
        {"nothing written ever", SIZE_MAX, milliseconds(0), "abc", "", ERROR_WRITE_FAULT},
        {"nothing of one byte written ever", SIZE_MAX, milliseconds(0), "a", "", ERROR_WRITE_FAULT},
    };
    for (const auto& row : rows) {
        const Row bounded(row.label, "the write to end");
        const CapturedOutput output;
        if (row.until > milliseconds(0))
            PlayEmptyWritesFor(output.Stream(), row.until);
        else
            PlayEmptyWrites(output.Stream(), row.empty);
        ShowText(row.text);
        const std::size_t played = EmptyWritesPlayed();
        StopEmptyWrites();
        EXPECT_EQ(output.Contents(), row.written);
        EXPECT_EQ(detail::OutputFailure(), row.failure);
        if (row.empty != SIZE_MAX && row.until == milliseconds(0)) {
            EXPECT_EQ(played, row.empty);
        } else {
            EXPECT_LT(played, 100u) << "made again with no pause";
        }
    }
}

// Nothing to write makes no write call: a write of no bytes to a pipe reaches its reader as a read
// of none, which most readers take for the end of the output.
TEST(EmptyWriteTest, NothingToWriteMakesNoWriteCall)
{
    const Row bounded("the empty texts", "their writes");
    const CapturedOutput output;
    PlayEmptyWrites(output.Stream(), SIZE_MAX);
    ShowText("");
    ShowText(AnsiString(std::string(1, '\0') + "after a zero byte"));
    const std::size_t played = EmptyWritesPlayed();
    StopEmptyWrites();
    EXPECT_EQ(played, 0u);
    EXPECT_EQ(output.Contents(), "");
    EXPECT_EQ(detail::OutputFailure(), 0);
}

// A message-mode pipe hands a message larger than a read over in parts (ERROR_MORE_DATA); the parts
// make up the line.
TEST(WindowsPipeTest, AMessageLargerThanOneReadArrivesWhole)
{
    const Row bounded("a message of 700,000 bytes", "its line and the next");
    const std::string line(700'000, 'm');
    const Attached input(Standard::Input, PipeFedWith(line + "\nnext\n", 300'000, true));
    EXPECT_TRUE(TakeLine().View() == line);
    EXPECT_EQ(std::string(TakeLine().View()), "next");
    EXPECT_TRUE(detail::InputEnded());
    EXPECT_EQ(detail::InputFailure(), 0);
}

// The test support starts a program with its own standard handles alone: an inheritable pipe of the
// test's is not held open by it.
TEST(TestSupportTest, AStartedProgramInheritsOnlyItsOwnHandles)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, &inheritable, 0));
    Session session = StartOnPipes(Numberwalk());
    ASSERT_TRUE(WaitFor(session, "Enter the first number: "));
    CloseHandle(write);
    // With the program still waiting for its reply, the pipe has no writer left: looking into it
    // fails at once, where a writer would leave it open and empty.
    DWORD available = 0;
    EXPECT_FALSE(PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    CloseHandle(read);
    Type(session, "1\n1\n1\n\n");
    EXPECT_EQ(Finish(session), 0);
}

} // namespace
