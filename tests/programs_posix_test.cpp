// The programs as processes, in what only POSIX systems can show: limits on memory and file size,
// and the write calls one by one.
#include "programs.h"
#include "support/process.h"
#include "support/streams.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <locale.h>
#include <unistd.h>

namespace {

using namespace programs;
using testing_support::Outcome;
using testing_support::RowLabel;
using testing_support::RunProcess;
using testing_support::Streams;

// Each reply a program reads is read whole, so one larger than the memory the process may have ends
// the run with a message and status 1, not with an abort, whichever reply it is. The rows are the
// program's dialog (tests/dialogs.txt) up to each of its replies, that reply made too large: the
// output is the prompts up to it. The sanitizers reserve far more address space than the limit
// allows, so the check runs in plain builds.
using OutOfMemoryTest = ProgramTest;

TEST_P(OutOfMemoryTest, AReplyTooLargeForMemoryIsReportedWithItsName)
{
    if (testing_support::kAddressSanitizer)
        GTEST_SKIP() << "address-space limits do not mix with AddressSanitizer";
    if (!testing_support::kEmulator.empty())
        GTEST_SKIP() << "an address-space limit binds the emulator, not the program it runs";
    const std::size_t limit = std::size_t{64} << 20;
    if (const std::string missing = testing_support::MemoryLimitMissing(limit); !missing.empty())
        GTEST_SKIP() << missing;
    const Dialog& dialog = DialogOf(GetParam());
    std::string repliesBefore;
    std::string prompts;
    for (std::size_t reply = 0; reply < dialog.exchanges.size(); ++reply) {
        const RowLabel labelled("reply " + std::to_string(reply + 1) + " too large");
        prompts += dialog.exchanges[reply].prompt;
        Streams streams;
        streams.input = repliesBefore + std::string(160 << 20, '7') + "\n";
        streams.memoryLimit = limit;
        const Outcome outcome = RunProcess(dialog.Path(), streams);
        EXPECT_EQ(outcome.out, prompts);
        EXPECT_EQ(outcome.err, dialog.name + ": out of memory\n");
        EXPECT_EQ(outcome.status, 1);
        repliesBefore += dialog.exchanges[reply].reply + "\n";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, OutOfMemoryTest, EachProgram(), ProgramName);

// Standard input a file past 2 GiB, on 32-bit systems as on 64-bit ones: what glyphseek read ahead
// and did not use is given back, so that the next reader of the file (`{ glyphseek; head -c 9; } <
// file`) goes on just after the dialog. The file's size or the offset past 2 GiB fails on a 32-bit
// system where the program is built without large-file support.
using GlyphseekTest = ProgramTest;

TEST_P(GlyphseekTest, LeavesTheRestOfAFilePast2GiB)
{
    constexpr std::uint64_t k2GiB = std::uint64_t{1} << 31;
    const struct {
        const char* label;
        std::uint64_t before;
        std::uint64_t after;
    } rows[] = {
        {"a file of 2 GiB and more, the dialog at its start", 0, k2GiB},
        {"the dialog just past 2 GiB", k2GiB + 3, 100},
        {"the dialog just before 2 GiB, the rest past it", k2GiB - 5, 1000},
        {"the dialog past 4 GiB", 2 * k2GiB + 1, 0},
    };
    const std::string dialog = "the cat sat\na\n\n";
    for (const auto& row : rows) {
        const RowLabel labelled(row.label);
        Streams streams;
        streams.input = dialog + "more lines\n";
        streams.holeBefore = row.before;
        streams.holeAfter = row.after;
        const Outcome outcome = RunProcess(Glyphseek(), streams);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.inputOffset, static_cast<std::int64_t>(row.before + dialog.size()))
            << "where the input file was left";
    }
}

// Runs this machine's losetup, which attaches and detaches loop devices, with `arguments`.
Outcome Losetup(std::vector<std::string> arguments)
{
    Streams streams;
    streams.arguments = std::move(arguments);
    streams.machinesOwn = true;
    return RunProcess("/usr/sbin/losetup", streams);
}

// A loop device over a file of its own, detached and removed at the end of the scope; `missing`
// says why none could be attached (loop devices are Linux's, and attaching one takes root).
struct LoopDevice {
    std::string file;
    std::string path; // /dev/loopN
    std::string missing;

    explicit LoopDevice(const std::string& bytes)
    {
        if (access("/usr/sbin/losetup", X_OK) != 0) {
            missing = "no losetup here (util-linux's mount)";
            return;
        }
        file = testing::TempDir() + "qv518-device-XXXXXX";
        const int fd = mkstemp(file.data());
        if (fd < 0)
            throw std::runtime_error("mkstemp " + file + ": " + std::strerror(errno));
        const bool written =
            write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        close(fd);
        if (!written)
            throw std::runtime_error("write " + file + ": " + std::strerror(errno));
        const Outcome outcome = Losetup({"--find", "--show", "--read-only", file});
        if (outcome.status != 0 || !outcome.out.ends_with("\n"))
            missing = "no loop device could be attached: losetup gave " +
                      std::to_string(outcome.status) + ": " + outcome.err;
        else
            path = outcome.out.substr(0, outcome.out.size() - 1);
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    ~LoopDevice()
    {
        if (!path.empty())
            Losetup({"--detach", path});
        if (!file.empty())
            unlink(file.c_str());
    }
};

// Only a regular file is given back what was read ahead of the dialog: a block device, like any
// other input that is not a regular file, stays where its reads left it. The device here, a dialog
// and more lines in 4096 bytes, is smaller than one read, whose end is the device's.
TEST_P(GlyphseekTest, LeavesABlockDeviceWhereItsReadsLeftIt)
{
    std::string bytes = "the cat sat\na\n\nmore lines\n";
    bytes.resize(4096, 'x');
    const LoopDevice device(bytes);
    if (!device.missing.empty())
        GTEST_SKIP() << device.missing;
    Streams streams;
    streams.inputKind = testing_support::InputKind::Named;
    streams.inputPath = device.path;
    const Outcome outcome = RunProcess(Glyphseek(), streams);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.inputOffset, 4096) << "where the device was left";
}

INSTANTIATE_TEST_SUITE_P(Programs, GlyphseekTest, OneProgram("glyphseek"), ProgramName);

// On a 32-bit system a text holds less than 1 GiB (PTRDIFF_MAX / 2 bytes, less its room to read
// into), as the manual pages say: a reply of 1 GiB less 1 MiB is counted, and one of 1 GiB runs out
// of memory. The reply is a letter and then a sparse file's hole, which reads as zero bytes (each a
// letter), up to the end of the input, which ends the reply and the closing wait.
using Nametally2Test = ProgramTest;

TEST_P(Nametally2Test, HoldsAReplyOfLessThanAGibibyteOn32BitSystems)
{
    if (sizeof(void*) != 4)
        GTEST_SKIP() << "a 64-bit system's texts reach far beyond any memory";
    constexpr std::int64_t kGiB = std::int64_t{1} << 30;
    constexpr std::int64_t kCounted = kGiB - (std::int64_t{1} << 20);
    const struct {
        const char* label;
        std::int64_t length;
        std::string out;
        std::string err;
        int status;
    } rows[] = {
        {"1 GiB less 1 MiB", kCounted, TallyPrompt2() + TallyReport(kCounted, 0, kCounted), "", 0},
        {"1 GiB", kGiB, TallyPrompt2(), "nametally2: out of memory\n", 1},
    };
    for (const auto& row : rows) {
        const RowLabel labelled(row.label);
        Streams streams;
        streams.input = "x";
        streams.holeAfter = static_cast<std::uint64_t>(row.length - 1);
        // A gibibyte read and counted, with the plain scans on i386 and under an emulator on
        // armhf: given the time that takes on a loaded machine of two cores, not a dialog's.
        streams.limit = std::chrono::minutes(3);
        const Outcome outcome = RunProcess(Nametally2(), streams);
        EXPECT_EQ(outcome.out, row.out);
        EXPECT_EQ(outcome.err, row.err);
        EXPECT_EQ(outcome.status, row.status);
    }
}

// Where an anonymous mapping must name no descriptor (-1), as FreeBSD requires, and macOS of any
// but its VM flags, a reply is counted as anywhere else: short ones in the C heap, long ones in
// mappings of their own, made anew as the reply grows.
TEST_P(Nametally2Test, CountsAReplyWhereAMappingMustNameNoDescriptor)
{
    const std::string missing = testing_support::MappingFilterMissing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const struct {
        const char* label;
        std::int64_t length;
    } rows[] = {
        {"a reply of 1 KiB", 1 << 10},
        {"a reply of 64 MiB", std::int64_t{64} << 20},
    };
    for (const auto& row : rows) {
        const RowLabel labelled(row.label);
        Streams streams;
        streams.input = std::string(static_cast<std::size_t>(row.length), 'x') + "\n\n";
        streams.anonymousMappingsWithoutDescriptor = true;
        const Outcome outcome = RunProcess(ProgramPath("nametally2"), streams);
        EXPECT_EQ(outcome.out, TallyPrompt2() + TallyReport(row.length, 0, row.length));
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Nametally2Test, OneProgram("nametally2"), ProgramName);

// A file that reaches its size limit fails the write that crosses it; the program is not killed by
// the signal the system sends for it. So is a run inside a run whose body gave SIGXFSZ its default
// action again (runs_program.cpp, nested-default), which writes 8 KiB.
TEST(FileSizeLimitTest, IsAWriteErrorNotADeath)
{
    std::string walk = WalkPrompts();
    for (int i = 1; walk.size() < 8192; ++i)
        walk += NumberLine(i);
    const struct {
        const char* label;
        std::string program;
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
        int status;
    } rows[] = {
        {"numberwalk's walk",
         Numberwalk(),
         {},
         walk.substr(0, 4096),
         "numberwalk: write error: File too large\n",
         1},
        {"a nested run after the outer body gave SIGXFSZ its default action",
         RUNS_PROGRAM_PATH,
         {"nested-default"},
         std::string(4096, 'x'),
         "inner: write error: File too large\ninner gave 1\nouter gave 0\n",
         0},
    };
    for (const auto& row : rows) {
        const RowLabel labelled(row.label);
        Streams streams;
        streams.input = "1\n100000\n0\n\n";
        streams.fileSizeLimit = 4096;
        streams.arguments = row.arguments;
        const Outcome outcome = RunProcess(row.program, streams);
        EXPECT_EQ(outcome.out, row.out);
        EXPECT_EQ(outcome.err, row.err);
        EXPECT_EQ(outcome.status, row.status);
    }
}

// A German locale, de_DE.UTF-8, made once for the tests with localedef in a folder of their own,
// which LOCPATH names: nothing of the system's changes. `missing` says why there is none: no
// localedef or no German locale sources (Debian's locales), or a C library with no German text
// for the error of a directory read (musl's texts are English; glibc's catalogue is
// /usr/share/locale/de/LC_MESSAGES/libc.mo).
struct GermanLocale {
    std::string locpath; // LOCPATH=folder
    std::string missing;
};

// Why glibc's catalogue of the language `language` (Debian's libc-l10n) cannot give `text`: it
// is missing or does not hold it; empty where it can.
std::string CatalogueLacks(const std::string& language, const std::string& text)
{
    const std::string path = "/usr/share/locale/" + language + "/LC_MESSAGES/libc.mo";
    std::ifstream file(path, std::ios::binary);
    const std::string catalogue{std::istreambuf_iterator<char>(file), {}};
    if (!file.is_open())
        return "no catalogue " + path + " (Debian's libc-l10n)";
    if (catalogue.find(text) == std::string::npos)
        return path + " does not hold \"" + text + "\"";
    return {};
}

// A folder that is removed with what it holds when the test program ends.
struct ScratchFolder {
    std::string path;
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

const GermanLocale& German()
{
    static ScratchFolder scratch;
    static const GermanLocale german = [] {
        GermanLocale made;
        if (access("/usr/bin/localedef", X_OK) != 0 ||
            access("/usr/share/i18n/locales/de_DE", R_OK) != 0) {
            made.missing = "no German locale to make: localedef and the German sources of "
                           "Debian's locales (/usr/share/i18n/locales/de_DE)";
            return made;
        }
        std::string folder = testing::TempDir() + "qv518-locales-XXXXXX";
        if (mkdtemp(folder.data()) == nullptr)
            throw std::runtime_error("mkdtemp " + folder + ": " + std::strerror(errno));
        scratch.path = folder;
        Streams streams;
        // The files localedef makes are read as they lie in memory, so in this program's byte
        // order, which an emulated processor need not share with the machine's localedef.
        const char* const order =
            std::endian::native == std::endian::big ? "--big-endian" : "--little-endian";
        streams.arguments = {"-i", "de_DE", "-f", "UTF-8", order, folder + "/de_DE.UTF-8"};
        streams.machinesOwn = true;
        const Outcome outcome = RunProcess("/usr/bin/localedef", streams);
        if (outcome.status != 0)
            throw std::runtime_error("localedef gave " + std::to_string(outcome.status) + ": " +
                                     outcome.err);
        made.locpath = "LOCPATH=" + folder;
        // Whether the C library has the text: asked of it in that locale, which the program's
        // own locale does not see.
        setenv("LOCPATH", folder.c_str(), 1);
        const locale_t locale =
            newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
        unsetenv("LOCPATH");
        if (locale == static_cast<locale_t>(0))
            throw std::runtime_error("newlocale de_DE.UTF-8 in " + folder + " failed");
        const locale_t previous = uselocale(locale);
        const std::string text = std::strerror(EISDIR);
        uselocale(previous);
        freelocale(locale);
        if (text != "Ist ein Verzeichnis")
            made.missing = "this C library has no German text for EISDIR, but \"" + text +
                           "\" (musl's texts are English; glibc's are in "
                           "/usr/share/locale/de/LC_MESSAGES/libc.mo, Debian's locales)";
        return made;
    }();
    return german;
}

// A report takes no memory, in any locale and whether or not the program set its own: with input
// that cannot be read (a directory) and output to a full device, the C library makes no allocation
// after the body returns (allocations_program.cpp counts them), so that the report is whole when
// memory has run out.
TEST(ReportTest, AllocatesNothingInAnyLocale)
{
    if (std::string_view(ALLOCATIONS_PROGRAM_PATH).empty())
        GTEST_SKIP() << "allocations are counted only where glibc is linked dynamically, without "
                        "the sanitizers (its allocator passed on through __libc_malloc)";
    if (!testing_support::kHasFullDevice)
        GTEST_SKIP() << "no device that is always full (/dev/full) here";
    const GermanLocale& german = German();
    const std::string english = "allocations: write error: No space left on device\n"
                                "allocations: read error: Is a directory\n"
                                "0 allocations after the body\n";
    const std::string deutsch = "allocations: write error: Auf dem Ger\xC3\xA4t ist kein "
                                "Speicherplatz mehr verf\xC3\xBCgbar\n"
                                "allocations: read error: Ist ein Verzeichnis\n"
                                "0 allocations after the body\n";
    // `lang`: what LANG names, if anything; `program`: the program's own locale, as main sets it.
    const struct {
        const char* label;
        const char* lang;
        const char* program;
        std::string err;
    } rows[] = {
        {"the C locale", nullptr, nullptr, english},
        {"the C locale, set by the program", nullptr, "setlocale", english},
        {"the C locale, the program's own German", nullptr, "setlocale-german", english},
        {"LANG a locale the system lacks, the program's own German", "LANG=xx_XX.UTF-8",
         "setlocale-german", english},
        {"LANG German", "LANG=de_DE.UTF-8", nullptr, deutsch},
        {"LANG German, set by the program", "LANG=de_DE.UTF-8", "setlocale", deutsch},
    };
    bool skipped = false;
    for (const auto& row : rows) {
        const RowLabel labelled(row.label);
        const bool needsGerman =
            row.err == deutsch ||
            (row.program != nullptr && row.program == std::string_view("setlocale-german"));
        if (needsGerman && !german.missing.empty()) {
            std::printf("%s: skipped: %s\n", row.label, german.missing.c_str());
            skipped = true;
            continue;
        }
        Streams streams;
        streams.inputKind = testing_support::InputKind::Unreadable;
        streams.outputKind = testing_support::OutputKind::Full;
        if (!german.locpath.empty())
            streams.environment.push_back(german.locpath);
        if (row.lang != nullptr)
            streams.environment.push_back(row.lang);
        if (row.program != nullptr)
            streams.arguments = {row.program};
        const Outcome outcome = RunProcess(ALLOCATIONS_PROGRAM_PATH, streams);
        EXPECT_EQ(outcome.err, row.err);
        EXPECT_EQ(outcome.status, 1);
    }
    if (skipped)
        GTEST_SKIP() << "the rows in German: " << german.missing;
}

// Once its output has failed, numberwalk stops walking: with all 2^32 numbers to walk and its
// output a pipe nobody reads, it ends with the write error well inside a CPU limit that the whole
// walk would take many times over (about a minute even with every write dropped). What is seen is
// the end within the limit: a walk that stopped some way after the failure would end within it too,
// since the walk's writes, once dropped, make no call that anything outside the process could
// count.
using NumberwalkTest = ProgramTest;

TEST_P(NumberwalkTest, AWalkOfEveryNumberEndsWithinACpuLimitOnceOutputHasFailed)
{
    Streams streams;
    streams.input = "-2147483648\n2147483647\n0\n\n";
    streams.outputKind = testing_support::OutputKind::ClosedPipe;
    streams.cpuSeconds = 10;
    const Outcome outcome = RunProcess(Numberwalk(), streams);
    EXPECT_EQ(outcome.err, "numberwalk: write error: " +
                               testing_support::ReasonFor(testing_support::Failure::ClosedPipe) +
                               "\n");
    EXPECT_EQ(outcome.status, 1);
}

// A failure's reason is in the language the environment names, as for any program of the system,
// though numberwalk never sets its locale: LC_ALL first, then LC_MESSAGES, then LANG; in English
// where that is the C locale or one the system does not have. LANGUAGE then names the catalogues
// taken first; some lack the texts of a few codes (Belarusian's EADDRINUSE and EINVAL, Lithuanian's
// EACCES), which are in English, and the others are still in that language.
TEST_P(NumberwalkTest, SaysTheReasonInTheLanguageTheEnvironmentNames)
{
    const GermanLocale& german = German();
    const std::string english = "Is a directory";
    const std::string deutsch = "Ist ein Verzeichnis";
    const struct {
        const char* label;
        std::vector<std::string> locale;
        std::string reason;
    } rows[] = {
        {"LANG German", {"LANG=de_DE.UTF-8"}, deutsch},
        {"LC_MESSAGES German over LANG C", {"LANG=C", "LC_MESSAGES=de_DE.UTF-8"}, deutsch},
        {"LC_ALL German over LANG C", {"LANG=C", "LC_ALL=de_DE.UTF-8"}, deutsch},
        {"LC_ALL C over LANG German", {"LANG=de_DE.UTF-8", "LC_ALL=C"}, english},
        {"no locale set", {}, english},
        {"LANG a locale the system lacks", {"LANG=xx_XX.UTF-8"}, english},
        {"LANGUAGE Belarusian, whose catalogue lacks some texts before this one",
         {"LANG=de_DE.UTF-8", "LANGUAGE=be"},
         "\xD0\x93\xD1\x8D\xD1\x82\xD0\xB0 \xD1\x82\xD1\x8D\xD1\x87\xD0\xBA\xD0\xB0"},
        {"LANGUAGE Lithuanian, whose catalogue lacks the second code's text",
         {"LANG=de_DE.UTF-8", "LANGUAGE=lt"},
         "Aplankas"},
    };
    const Dialog& dialog = DialogOf(GetParam());
    std::string skipped; // why the first row skipped did
    for (const auto& row : rows) {
        const RowLabel labelled(row.label);
        if (row.reason != english) {
            std::string missing = german.missing;
            for (const std::string& setting : row.locale)
                if (missing.empty() && setting.starts_with("LANGUAGE="))
                    missing = CatalogueLacks(setting.substr(std::strlen("LANGUAGE=")), row.reason);
            if (!missing.empty()) {
                std::printf("%s: skipped: %s\n", row.label, missing.c_str());
                if (skipped.empty())
                    skipped = std::string(row.label) + ": " + missing;
                continue;
            }
        }
        Streams streams;
        streams.inputKind = testing_support::InputKind::Unreadable;
        streams.environment = row.locale;
        if (!german.locpath.empty())
            streams.environment.push_back(german.locpath);
        const Outcome outcome = RunProcess(dialog.Path(), streams);
        EXPECT_EQ(outcome.out, dialog.Prompts() + dialog.ended);
        EXPECT_EQ(outcome.err, "numberwalk: read error: " + row.reason + "\n");
        EXPECT_EQ(outcome.status, 1);
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the rows in a language this system has no text in, the first: " << skipped;
}

INSTANTIATE_TEST_SUITE_P(Programs, NumberwalkTest, OneProgram("numberwalk"), ProgramName);

// Outside RunProgram the process's own SIGPIPE disposition applies: early writes its first prompt
// from a global constructor, to a pipe whose reader has gone. With the default action the signal
// ends it there; where SIGPIPE is ignored, the write is dropped and remembered, and the first run
// reports it.
TEST(OutsideARunTest, AWriteToAPipeWithoutReaderFollowsTheSigpipeDisposition)
{
    const struct {
        const char* label;
        bool ignored;
        std::string err;
        int status;
    } rows[] = {
        {"the default action", false, "", 128 + SIGPIPE},
        {"SIGPIPE ignored", true,
         "early: write error: " + testing_support::ReasonFor(testing_support::Failure::ClosedPipe) +
             "\n",
         1},
    };
    for (const auto& row : rows) {
        const RowLabel labelled(row.label);
        Streams streams;
        streams.input = "Ada\n12\n\n";
        streams.outputKind = testing_support::OutputKind::ClosedPipe;
        streams.brokenPipeIgnored = row.ignored;
        const Outcome outcome = RunProcess(EARLY_EXAMPLE_PATH, streams);
        EXPECT_EQ(outcome.err, row.err);
        EXPECT_EQ(outcome.status, row.status);
    }
}

// Each write operation of the library reaches the system as one write call, its text and number
// composed first, so nothing is left in a buffer and no line arrives in pieces.
using WriteCallTest = ProgramTest;

TEST_P(WriteCallTest, EachWriteOperationIsOneWriteCall)
{
    if (!testing_support::kHasBlockStreams)
        GTEST_SKIP() << "no packet sockets (SOCK_SEQPACKET) to keep the write calls apart here";
    const Dialog& dialog = DialogOf(GetParam());
    // Each prompt, then each write of the report.
    std::vector<std::string> writes;
    for (const Exchange& exchange : dialog.exchanges)
        writes.push_back(exchange.prompt);
    writes.insert(writes.end(), dialog.writes.begin(), dialog.writes.end());
    testing_support::Streams streams;
    streams.input = dialog.Input();
    streams.outputKind = testing_support::OutputKind::Recorded;
    const Outcome outcome = testing_support::RunProcess(dialog.Path(), streams);
    EXPECT_EQ(outcome.writes, writes);
    EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, WriteCallTest, EachProgram(), ProgramName);

// Reading the system's huge-page size, which the first text of a process does, leaves no descriptor
// open behind it, whichever descriptor it got.
TEST(DescriptorTest, ALargeTextLeavesNoDescriptorOpen)
{
    const struct {
        const char* label;
        std::vector<std::string> arguments;
    } rows[] = {
        {"standard input open", {}},
        // The size is then read through descriptor 0, which must be closed again: left open, it
        // would be read as the program's input.
        {"standard input closed", {"closed-input"}},
    };
    for (const auto& row : rows) {
        const RowLabel labelled(row.label);
        Streams streams;
        streams.arguments = row.arguments;
        const Outcome outcome = RunProcess(DESCRIPTORS_PROGRAM_PATH, streams);
        ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        if (outcome.out == "no size to read\n")
            GTEST_SKIP() << "the system states no huge-page size "
                            "(/sys/kernel/mm/transparent_hugepage/hpage_pmd_size) to read";
        int before = -1;
        int after = -1;
        ASSERT_EQ(std::sscanf(outcome.out.c_str(), "%d %d", &before, &after), 2) << outcome.out;
        EXPECT_EQ(after, before);
    }
}

// Input that ended stays ended for the runs after: a program that runs RunProgram twice
// (runs_program.cpp), its input a terminal where the user ends the input (Ctrl-D) at the first
// read, ends its second run's read at once, instead of waiting for more typing.
TEST(RunsInOneProcessTest, InputEndedAtATerminalStaysEndedForTheNextRun)
{
    if (const std::string missing = testing_support::TerminalMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    const RowLabel labelled("read-twice at a terminal, the input ended at the first read");
    testing_support::Session session =
        testing_support::StartOnTerminal(RUNS_PROGRAM_PATH, {"read-twice"});
    testing_support::Type(session, "\x04");
    EXPECT_TRUE(testing_support::WaitFor(session, "second gave 0\r\n")) << session.seen;
    EXPECT_EQ(testing_support::WaitForExit(session), 0);
    EXPECT_EQ(session.seen, "first gave 0\r\nsecond gave 0\r\n");
}

// A static program needs nothing of the system it runs on: it runs its dialog alone in an empty
// root, no C library, loader or locale beside it.
using StaticProgramTest = ProgramTest;

TEST_P(StaticProgramTest, RunsInAnEmptyRoot)
{
    if (!QV518_STATIC_PROGRAMS)
        GTEST_SKIP() << "the programs are linked dynamically here (the static presets, and the "
                        "musl one, link them static)";
    if (!testing_support::kEmulator.empty())
        GTEST_SKIP() << "the emulator the programs run under would not be in the empty root";
    if (geteuid() != 0)
        GTEST_SKIP() << "chroot into an empty root needs root";
    const Dialog& dialog = DialogOf(GetParam());
    const Outcome outcome = testing_support::RunInEmptyRoot(dialog.Path(), dialog.Input());
    EXPECT_EQ(outcome.out, dialog.Output());
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, StaticProgramTest, EachProgram(), ProgramName);

} // namespace
