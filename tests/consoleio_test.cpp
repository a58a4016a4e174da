// The Qv518io library and the layer beneath it, on real files and pipes.
#include "Qv518io.h"
#include "programs.h"
#include "streams_testing.h"
#include "support/attached.h"
#include "support/deadline.h"
#include "support/process.h"
#include "support/streams.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Qv518io;
using namespace std::string_literals;
using testing_support::Attached;
using testing_support::CapturedOutput;
using testing_support::NotValid;
using testing_support::Repeat;
using testing_support::Row;
using testing_support::Standard;

// The sizes the reader works in, as the code has them: a line's first room, the room from which the
// system fills a line directly, and the block a read fills (streams.h).
constexpr std::size_t kFirstRoom = detail::kFirstRoom;
constexpr std::size_t kDirectRoom = detail::kDirectRoom;
constexpr std::size_t kBlock = detail::kReadLimit;

std::string Str(const AnsiString& text)
{
    return std::string(text.View());
}

// The reason a failure line gives for an error code.
std::string FailureReason(int error)
{
    char room[256];
    return std::string(detail::FailureReason(error, room));
}

// ---------------------------------------------------------------- feeds

using testing_support::FileHolding;
using testing_support::StreamHandle;

struct Feed {
    const char* name;
    std::function<StreamHandle(const std::string&)> open;
    bool blocks = false; // needs testing_support::kHasBlockStreams
};

// A packet size that cuts lines and CR LF pairs anywhere, no larger than the smallest read the
// library makes (a packet socket drops what a read has no room for).
constexpr std::size_t kLongPacket = 65521;
static_assert(kLongPacket <= kDirectRoom);

const std::vector<Feed>& Feeds()
{
    using testing_support::PipeFedWith;
    static const std::vector<Feed> feeds = {
        {"file", FileHolding},
        {"pipe",
         [](const std::string& bytes) {
             return PipeFedWith(bytes, bytes.size() + 1);
         }},
        {"blocks of 3 bytes (4093 for long input)",
         [](const std::string& bytes) {
             return PipeFedWith(bytes, bytes.size() > kDirectRoom ? 4093 : 3, true);
         },
         true},
        {"blocks of 1 byte (65521 for long input)",
         [](const std::string& bytes) {
             return PipeFedWith(bytes, bytes.size() > kDirectRoom ? kLongPacket : 1, true);
         },
         true},
    };
    return feeds;
}

// ---------------------------------------------------------------- line reading

struct LineCase {
    const char* label;
    std::string input;
    std::vector<std::string> lines; // what TakeLine gives, in order, before the input is used up
};

const std::string kLongLine = std::string(5 << 20, 'x') + "\xfe\x01";

// A long line with a carriage return every `every` bytes, and the same line as it is delivered.
std::string WithCarriageReturns(const std::string& line, std::size_t every)
{
    std::string spread;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i % every == 0)
            spread += '\r';
        spread += line[i];
    }
    return spread;
}
const std::string kMixedLine = std::string(400'000, 'm') + "end";

const LineCase kLineCases[] = {
    {"empty input", "", {}},
    {"empty line", "\n", {""}},
    {"spaces and tabs kept", "  ab \t\n", {"  ab \t"}},
    {"two lines", "one\ntwo\n", {"one", "two"}},
    {"CR LF reads like LF", "one\r\ntwo\r\n", {"one", "two"}},
    {"lone CR inside a line is dropped", "a\rb\r\rc\n\r", {"abc"}},
    {"line of CRs only is empty", "\r\r\r\n", {""}},
    {"byte 26 ends the input mid-line",
     "xy\x1az\n"
     "after\n",
     {"xy"}},
    {"byte 26 at the start",
     "\x1a"
     "abc\n",
     {}},
    {"byte 26 after a newline", "a\n\x1a\n", {"a"}},
    {"NUL and high bytes delivered", "a\0b\x80\xff\n"s, {"a\0b\x80\xff"s}},
    {"last line without a newline", "one\nlast", {"one", "last"}},
    {"several MiB line", kLongLine + "\r\nnext\n", {kLongLine, "next"}},
    {"carriage returns all through a long line",
     WithCarriageReturns(kMixedLine, 997) + "\r\r\nnext\n",
     {kMixedLine, "next"}},
    {"byte 26 deep in a long line",
     kMixedLine + "\x1a"
                  "rest\nmore\n",
     {kMixedLine}},
    {"byte 26 in the bytes read after a long line's newline",
     kMixedLine + "\nshort\n\x1a"
                  "rest\n",
     {kMixedLine, "short"}},
    // The sizes the reader works in: a line's first room, the room the system fills directly, the
    // block a read fills.
    {"a line that fills the first room",
     Repeat("f", kFirstRoom) + "\nnext\n",
     {Repeat("f", kFirstRoom), "next"}},
    {"a line one past the first room",
     Repeat("g", kFirstRoom + 1) + "\nnext\n",
     {Repeat("g", kFirstRoom + 1), "next"}},
    {"CR LF just past the first room",
     Repeat("h", kFirstRoom) + "\r\nnext\n",
     {Repeat("h", kFirstRoom), "next"}},
    {"a line past the first and the direct room",
     Repeat("i", kFirstRoom + kDirectRoom + 1) + "\nnext\n",
     {Repeat("i", kFirstRoom + kDirectRoom + 1), "next"}},
    {"a newline at the block's edge",
     Repeat("j", kBlock - 1) + "\nnext\n",
     {Repeat("j", kBlock - 1), "next"}},
    {"a newline first in the second block",
     Repeat("k", kBlock) + "\nnext\n",
     {Repeat("k", kBlock), "next"}},
    {"a CR at the block's edge",
     Repeat("l", kBlock - 1) + "\r\nnext\n",
     {Repeat("l", kBlock - 1), "next"}},
    {"CRs across the block's edge",
     Repeat("m", kBlock - 2) + "\r\r\r\r\nnext\n",
     {Repeat("m", kBlock - 2), "next"}},
    {"a long reply that ends without a newline",
     Repeat("n", 3 * kBlock + 17),
     {Repeat("n", 3 * kBlock + 17)}},
    {"a reply past the direct room that ends without a newline",
     Repeat("o", 150'000),
     {Repeat("o", 150'000)}},
    {"a byte 26 past the block",
     Repeat("p", kBlock + 5) + "\x1a" + "rest\n",
     {Repeat("p", kBlock + 5)}},
    {"a byte 26 at the block's edge",
     Repeat("q", kBlock) + "\x1a" + "rest\n",
     {Repeat("q", kBlock)}},
};

void ExpectLinesFrom(const Feed& feed)
{
    for (const LineCase& row : kLineCases) {
        const Row bounded(std::string(row.label) + " / " + feed.name, "its lines to be read");
        const Attached input(Standard::Input, feed.open(row.input));
        for (const std::string& expected : row.lines)
            EXPECT_EQ(Str(TakeLine()), expected);
        EXPECT_TRUE(detail::InputEnded()) << "input left after the expected lines";
        EXPECT_EQ(Str(TakeLine()), "") << "a read after the end";
        EXPECT_EQ(detail::ReadByte(), -1) << "the closing wait after the end";
        EXPECT_EQ(detail::InputFailure(), 0);
    }
}

TEST(TakeLineTest, ReadsLinesFromFilesAndPipes)
{
    for (const Feed& feed : Feeds())
        if (!feed.blocks)
            ExpectLinesFrom(feed);
}

TEST(TakeLineTest, ReadsLinesDeliveredInBlocksOfAnySize)
{
    if (!testing_support::kHasBlockStreams)
        GTEST_SKIP() << "no stream that keeps its blocks apart (packet sockets) here";
    for (const Feed& feed : Feeds())
        if (feed.blocks)
            ExpectLinesFrom(feed);
}

// Gives what `read` (a read of the library's) gives, made in a thread of its own: one still waiting
// after a few seconds fails the test, and its wait is ended by closing `writing`, the writing end
// of the pipe it reads, which is then left at -1.
template <typename Read> auto WithinLimit(Read read, StreamHandle& writing)
{
    auto result = std::async(std::launch::async, read);
    if (result.wait_for(std::chrono::seconds(5)) == std::future_status::timeout && writing != -1) {
        ADD_FAILURE() << "still waiting 5 seconds after all it was to give had arrived";
        testing_support::CloseStream(writing);
        writing = -1;
    }
    return result.get();
}

TEST(TakeLineTest, GivesALineAsSoonAsItsNewlineArrives)
{
    const Row bounded("lines given as their newlines arrive", "each read to return");
    const testing_support::Pipe pipe = testing_support::MakePipe();
    const Attached input(Standard::Input, pipe.read);
    StreamHandle writing = pipe.write;
    auto line = [] {
        return Str(TakeLine());
    };
    testing_support::WriteTo(writing, "first\nsec");
    EXPECT_EQ(WithinLimit(line, writing), "first");
    if (writing == -1)
        return;
    testing_support::WriteTo(writing, "ond\n");
    EXPECT_EQ(WithinLimit(line, writing), "second");
    if (writing == -1)
        return;
    testing_support::WriteTo(writing, "x");
    EXPECT_EQ(WithinLimit(detail::ReadByte, writing), 'x');
    if (writing == -1)
        return;
    testing_support::CloseStream(writing);
    EXPECT_EQ(Str(TakeLine()), "");
}

TEST(TakeLineTest, AFailedReadCountsAsTheEndAndIsRemembered)
{
    const Row bounded("a stream that cannot be read", "its reads to fail");
    const Attached input(Standard::Input, testing_support::UnreadableStream());
    EXPECT_EQ(Str(TakeLine()), "");
    EXPECT_EQ(detail::ReadByte(), -1);
    ASSERT_NE(detail::InputFailure(), 0);
    EXPECT_EQ(FailureReason(detail::InputFailure()),
              testing_support::ReasonFor(testing_support::Failure::Unreadable));
}

// What a run leaves of a file on standard input for whatever reads it next: everything after the
// last byte consumed, carriage returns before that byte counted as consumed, a byte 26 and what
// follows it left unread.
struct GiveBackCase {
    const char* label;
    std::string input;
    int lines;           // lines read with TakeLine
    bool closingWait;    // then one byte read
    std::int64_t offset; // where the file's next read starts afterwards
};

// A line longer than the block a read fills.
const std::string kBlockAndMore(kBlock + 43'856, 'n');
constexpr auto kAfterBlockAndMore = static_cast<std::int64_t>(kBlock + 43'856);

const GiveBackCase kGiveBackCases[] = {
    {"one line and the closing wait", "Jo Ann\n\nnext\n", 1, true, 8},
    {"CR LF lines: the CR before the wait's newline is consumed", "Jo\r\n\r\nnext\r\n", 1, true, 6},
    {"CR after the last consumed byte stays", "Jo\n\rnext\n", 1, false, 3},
    {"nothing read", "abc\n", 0, false, 0},
    {"byte 26 stays unread", "Jo\x1a more\n", 1, true, 2},
    {"line longer than a block", kBlockAndMore + "\n\nnext\n", 1, true, kAfterBlockAndMore + 2},
    {"two lines after a long one", kBlockAndMore + "\nx\ny\nz\n", 2, false, kAfterBlockAndMore + 3},
    {"everything consumed", "a\nb\n", 2, false, 4},
    // A carriage return counts as consumed only when a consumed byte follows it.
    {"CRs before a byte 26 stay unread",
     "Jo\n\r\r\x1a"
     "more\n",
     1, true, 3},
    {"CRs before the end stay unread", "Jo\n\r\r", 1, true, 3},
    {"CRs after the closing wait's byte stay unread", "Jo\nx\r\rmore\n", 1, true, 4},
    {"CRs before the closing wait's byte count", "Jo\n\r\rx\r\rmore\n", 1, true, 6},
};

TEST(GiveBackTest, AFileIsLeftJustAfterTheLastByteConsumed)
{
    for (const GiveBackCase& row : kGiveBackCases) {
        const Row bounded(row.label, "its reads and the give-back");
        const Attached input(Standard::Input, FileHolding(row.input));
        for (int i = 0; i < row.lines; ++i)
            TakeLine();
        if (row.closingWait)
            detail::ReadByte();
        detail::GiveBackUnreadInput();
        EXPECT_EQ(testing_support::OffsetOf(input.Stream()), row.offset);
    }
}

// Input given back is read again from where it was given back, and given back again from there:
// each run in a process leaves the file for the next.
TEST(GiveBackTest, InputGivenBackIsReadAndGivenBackAgain)
{
    const Attached input(Standard::Input, FileHolding("a\nb\r\nc\nrest\n"));
    const struct {
        std::string line;
        std::int64_t offset;
    } steps[] = {{"a", 2}, {"b", 5}, {"c", 7}, {"rest", 12}};
    for (const auto& step : steps) {
        const Row bounded(step.line, "the line to be read and given back");
        EXPECT_EQ(Str(TakeLine()), step.line);
        detail::GiveBackUnreadInput();
        EXPECT_EQ(testing_support::OffsetOf(input.Stream()), step.offset);
    }
}

// What the line reader and the closing wait consume of a file, and where the file stands after
// give-back, against a plain model that takes the bytes one at a time by the input's rules: random
// inputs of short lines, carriage returns anywhere, a byte 26 now and then, and replies at the
// sizes the reader works in (its first room, the direct room of 64 KiB, the block of 256 KiB), each
// read by a random run of TakeLine and ReadByte.
struct OffsetModel {
    const std::string& bytes;
    std::size_t at = 0;       // the next raw byte
    bool ended = false;       // at a byte 26 or the end
    std::size_t consumed = 0; // just after the last byte delivered or newline

    // The next byte to deliver, or -1 at the end; carriage returns stepped over, a byte 26 ending
    // the input.
    int Next()
    {
        while (!ended && at < bytes.size() && bytes[at] == '\r')
            ++at;
        if (ended || at == bytes.size() || bytes[at] == '\x1a') {
            ended = true;
            return -1;
        }
        consumed = ++at;
        return static_cast<unsigned char>(bytes[at - 1]);
    }
    std::string TakeLine()
    {
        std::string line;
        for (int c; (c = Next()) != -1 && c != '\n';)
            line += static_cast<char>(c);
        return line;
    }
};

TEST(GiveBackTest, TheOffsetFollowsAPlainModelOnRandomInputs)
{
    std::mt19937 random(518);
    auto pick = [&](std::size_t count) {
        return static_cast<std::size_t>(random() % count);
    };
    const std::size_t kSizes[] = {kFirstRoom, kFirstRoom + 1, kDirectRoom, kBlock};
    for (int row = 0; row < 300; ++row) {
        std::string input;
        for (std::size_t piece = pick(6) + 1; piece > 0; --piece) {
            switch (pick(8)) {
            case 0: // a reply at one of the reader's sizes, give or take a few bytes
                input += std::string(kSizes[pick(4)] + pick(5) - 2, 'r');
                break;
            case 1:
                input += '\x1a';
                break;
            case 2:
                input += "\r\r";
                break;
            default:
                for (std::size_t n = pick(6); n > 0; --n)
                    input += "ab \r"[pick(4)];
                break;
            }
            input += pick(4) == 0 ? "" : pick(2) == 0 ? "\r\n" : "\n";
        }
        std::vector<bool> lines(pick(6)); // true: TakeLine, false: ReadByte
        for (std::size_t i = 0; i < lines.size(); ++i)
            lines[i] = pick(3) != 0;
        const Row bounded((testing::Message() << "row " << row << ": " << input.size() << " bytes, "
                                              << lines.size() << " reads")
                              .GetString(),
                          "its reads and the give-back");

        OffsetModel model{input};
        const Attached file(Standard::Input, FileHolding(input));
        for (const bool line : lines) {
            if (line) {
                ASSERT_TRUE(TakeLine().View() == model.TakeLine());
            } else {
                ASSERT_EQ(detail::ReadByte(), model.Next());
            }
        }
        detail::GiveBackUnreadInput();
        EXPECT_EQ(testing_support::OffsetOf(file.Stream()),
                  static_cast<std::int64_t>(model.consumed));
    }
}

TEST(GiveBackTest, APipeIsLeftAlone)
{
    const Row bounded("a pipe", "its lines to be read");
    const Attached input(Standard::Input, testing_support::PipeFedWith("one\ntwo\nthree\n", 100));
    EXPECT_EQ(Str(TakeLine()), "one");
    detail::GiveBackUnreadInput();
    EXPECT_EQ(Str(TakeLine()), "two") << "buffered input was lost";
    EXPECT_EQ(Str(TakeLine()), "three");
}

// ---------------------------------------------------------------- characters

struct CharCase {
    const char* label;
    std::string input;
    Byte expected;
};

const CharCase kCharCases[] = {
    {"first byte of the line", "xyz\n", 'x'},
    {"empty line gives the newline byte", "\n", '\n'},
    {"end of input gives the newline byte", "", '\n'},
    {"leading space kept", "  ab\n", ' '},
    {"NUL", "\0a\n"s, 0},
    {"high byte", "\xe9t\xe9\n", 0xe9},
    {"CR before the newline dropped", "\r\n", '\n'},
};

TEST(TakeCharTest, GivesTheFirstByteAndConsumesTheWholeLine)
{
    for (const CharCase& row : kCharCases) {
        const Row bounded(row.label, "its character and line to be read");
        // After a row that leaves the input at its end, nothing may follow.
        const Attached input(Standard::Input,
                             FileHolding(row.input.empty() ? "" : row.input + "next\n"));
        EXPECT_EQ(TakeChar(), row.expected);
        if (!row.input.empty()) {
            EXPECT_EQ(Str(TakeLine()), "next");
        }
    }
}

// ---------------------------------------------------------------- numbers

struct NumberCase {
    const char* label;
    std::string line;
    std::optional<std::int32_t> value; // none: EConvertError with `error`
    std::string error = {};
};

const std::string kZeros(100'000, '0');

const NumberCase kNumberCases[] = {
    {"plain", "42", 42},
    {"negative", "-17", -17},
    {"leading zeros", "007", 7},
    {"minus zero", "-0", 0},
    {"empty line", "", 0},
    {"letters", "abc", 0},
    {"leading space", " 42", 0},
    {"plus sign not recognised", "+42", 0},
    {"lone minus", "-", 0},
    {"two minus signs", "--5", 0},
    {"minus then letter", "-x", 0},
    {"digits then letters", "12abc", 12},
    {"decimal point ends the run", "3.9", 3},
    {"space ends the run", "5 6", 5},
    {"digit grouping ends the run", "1,000", 1},
    {"high byte ends the run", "7\xb9", 7},
    {"tab ends the run", "8\t9", 8},
    {"largest", "2147483647", 2147483647},
    {"smallest", "-2147483648", INT32_MIN},
    {"one past the largest", "2147483648", std::nullopt, NotValid("2147483648")},
    {"one past the smallest", "-2147483649", std::nullopt, NotValid("-2147483649")},
    {"eleven nines and a word", "99999999999 word", std::nullopt, NotValid("99999999999")},
    {"far too long", std::string(40, '9'), std::nullopt, NotValid(std::string(40, '9'))},
    {"zeros before the largest", kZeros + "2147483647", 2147483647},
    {"zeros before the smallest", "-" + kZeros + "2147483648", INT32_MIN},
    {"zeros before one past the largest", kZeros + "2147483648", std::nullopt,
     NotValid(kZeros + "2147483648")},
    {"zeros before one past the smallest", "-" + kZeros + "2147483649", std::nullopt,
     NotValid("-" + kZeros + "2147483649")},
    {"only zeros", kZeros, 0},
    {"CR LF line end", "12\r", 12},
    // Lines shorter than the digit scan's 64-byte window: the byte test alone finds where the run
    // ends, and must tell the bytes on either side of "0" to "9" (and a high byte whose low bits
    // look like a digit) from digits, wherever they stand.
    {"colon in the first word", "1234567:9", 1234567},
    {"slash in the second word", "000000001234567/", 1234567},
    {"high byte that looks like a digit",
     "00000000123\xb4"
     "5678",
     123},
    {"NUL in the second word",
     "0000000012\0"
     "45678"s,
     12},
    {"minus inside a word", "00000001-2345678", 1},
    {"overflow in the tens digit", "2147483657", std::nullopt, NotValid("2147483657")},
    {"value whose tenth is past the limit", "3000000000", std::nullopt, NotValid("3000000000")},
    // The scans test 64 bytes at a time and go on byte by byte from the first window the fast test
    // flags; a fast test that misses skips whole windows. The digit run: windows of nines (the
    // digit farthest from the bytes below "0") and bytes that are no digit, below "0" and above
    // "9", first and after a window of nines alone.
    {"9 and 70 spaces", "9" + Repeat(" ", 70), 9},
    {"99 and 70 x", "99" + Repeat("x", 70), 99},
    {"-999 and 70 slashes", "-999" + Repeat("/", 70), -999},
    {"65 nines and 70 spaces", Repeat("9", 65) + Repeat(" ", 70), std::nullopt,
     NotValid(Repeat("9", 65))},
    // The leading zeros: a first window of digits with no zero in it, with and without zeros
    // before.
    {"64 ones", Repeat("1", 64), std::nullopt, NotValid(Repeat("1", 64))},
    {"70 nines", Repeat("9", 70), std::nullopt, NotValid(Repeat("9", 70))},
    {"128 ones", Repeat("1", 128), std::nullopt, NotValid(Repeat("1", 128))},
    {"3 zeros and 64 ones", "000" + Repeat("1", 64), std::nullopt,
     NotValid("000" + Repeat("1", 64))},
    {"64 zeros and 70 nines", Repeat("0", 64) + Repeat("9", 70), std::nullopt,
     NotValid(Repeat("0", 64) + Repeat("9", 70))},
    {"100 zeros and 128 ones", Repeat("0", 100) + Repeat("1", 128), std::nullopt,
     NotValid(Repeat("0", 100) + Repeat("1", 128))},
};

// Takes the row's number from a line of its own, followed by another line, which must be next.
void ExpectNumber(const NumberCase& row)
{
    const Row bounded(row.label, "its number and line to be read");
    const Attached input(Standard::Input, FileHolding(row.line + "\nnext\n"));
    try {
        const std::int32_t value = TakeNumber();
        EXPECT_EQ(std::optional(value), row.value);
    } catch (const EConvertError& error) {
        EXPECT_FALSE(row.value) << "failed: " << error.what();
        EXPECT_EQ(std::string(error.what()), row.error);
    }
    EXPECT_EQ(Str(TakeLine()), "next") << "did not consume exactly one line";
}

TEST(TakeNumberTest, TakesTheNumberAtTheFrontOfOneLine)
{
    for (const NumberCase& row : kNumberCases)
        ExpectNumber(row);
}

// Digit runs are scanned 64 bytes at a time before the bytes that end them are looked for one by
// one, the leading zeros first and then the digits after them: the bytes next to "0" and "9" and
// others must end either run wherever they stand in the first and second such step, and the runs
// themselves may hold every digit.
TEST(TakeNumberTest, TheRunEndsWhereverItsEndStandsInTheVectorSteps)
{
    for (const char stop : {'/', ':', '\0', ' ', '\xb0', '\xb9', 'a'}) {
        const std::string byte = "byte " + std::to_string(static_cast<unsigned char>(stop));
        for (std::size_t zeros = 0; zeros < 130; ++zeros) {
            const std::string label = byte + " after " + std::to_string(zeros) + " zeros and a 7";
            ExpectNumber({label.c_str(), Repeat("0", zeros) + "7" + stop + "99999999999", 7});
        }
        for (std::size_t nines = 60; nines < 130; ++nines) {
            const std::string label = byte + " after " + std::to_string(nines) + " nines";
            ExpectNumber({label.c_str(), Repeat("9", nines) + stop + "7", std::nullopt,
                          NotValid(Repeat("9", nines))});
        }
    }
    const std::string everyDigit = Repeat("0123456789", 20);
    const NumberCase rows[] = {
        {"63 zeros and a 9", Repeat("0", 63) + "9", 9},
        {"64 zeros and a 9", Repeat("0", 64) + "9:", 9},
        {"130 zeros and the largest", Repeat("0", 130) + "2147483647/1", INT32_MAX},
        // Built by appending: GCC 12 warns falsely (-Wrestrict) at -O3 of "-" + a std::string.
        {"minus, 64 zeros and the smallest",
         std::string("-").append(Repeat("0", 64)).append("2147483648"), INT32_MIN},
        {"200 digits, every digit in every position", everyDigit + "/", std::nullopt,
         NotValid(everyDigit)},
        {"a 9 and 70 spaces", "9" + Repeat(" ", 70), 9},
        {"64 ones", Repeat("1", 64), std::nullopt, NotValid(Repeat("1", 64))},
    };
    for (const NumberCase& row : rows)
        ExpectNumber(row);
}

// ---------------------------------------------------------------- writing

struct WriteCase {
    const char* label;
    std::function<void()> write;
    std::string expected;
};

const WriteCase kWriteCases[] = {
    {"ShowText writes the bytes as given", [] { ShowText("Enter: "); }, "Enter: "},
    {"ShowText stops at a zero byte", [] { ShowText(AnsiString("ab\0cd"s)); }, "ab"},
    {"ShowText of the empty text", [] { ShowText(""); }, ""},
    {"ShowText keeps newlines and high bytes", [] { ShowText("\nx\xff"); }, "\nx\xff"},
    {"ShowTextLine ends with a newline", [] { ShowTextLine("abc"); }, "abc\n"},
    {"ShowTextLine of the empty text", [] { ShowTextLine(""); }, "\n"},
    {"ShowChar writes any byte",
     [] {
         ShowChar(0);
         ShowChar('\n');
         ShowChar(0xff);
     },
     "\0\n\xff"s},
    {"ShowTextNumber negative", [] { ShowTextNumber("n=", -5); }, "n=-5"},
    {"ShowTextNumber zero", [] { ShowTextNumber("n=", 0); }, "n=0"},
    {"ShowTextNumber 32-bit limits",
     [] {
         ShowTextNumber("", INT32_MIN);
         ShowTextNumber(" ", INT32_MAX);
     },
     "-2147483648 2147483647"},
    {"ShowTextNumber 64-bit limits",
     [] {
         ShowTextNumber("", INT64_MIN);
         ShowTextNumber(" ", INT64_MAX);
     },
     "-9223372036854775808 9223372036854775807"},
    {"ShowTextNumber stops the text at a zero byte", [] { ShowTextNumber(AnsiString("a\0b"s), 1); },
     "a1"},
    {"ShowTextNumberLine", [] { ShowTextNumberLine("Number of letters in your name is ", 5); },
     "Number of letters in your name is 5\n"},
    {"a long text goes out whole",
     [] { ShowTextNumberLine(AnsiString(std::string(100'000, 'z')), 12); },
     std::string(100'000, 'z') + "12\n"},
    {"a long text and a number with no newline go out whole, in order",
     [] { ShowTextNumber(AnsiString(std::string(100'000, 'z')), 12); },
     std::string(100'000, 'z') + "12"},
};

TEST(WriteTest, WritesExactlyWhatItIsGiven)
{
    for (const WriteCase& row : kWriteCases) {
        const Row bounded(row.label, "its writes");
        const CapturedOutput output;
        row.write();
        EXPECT_EQ(output.Contents(), programs::AsWritten(row.expected));
        EXPECT_EQ(detail::OutputFailure(), 0);
    }
}

// What the Ask operations write and give. That each prompt is out before its read waits is seen
// where it can be seen, in a live dialog: DialogTest types each reply only once its prompt has
// arrived.
TEST(WriteTest, AskWritesItsPromptAndGivesWhatTheTakeGives)
{
    const Row bounded("three prompts and replies", "the prompts and the replies");
    const CapturedOutput output;
    const Attached input(Standard::Input, FileHolding("Jo Ann\n12x\n\n"));
    EXPECT_EQ(Str(AskText("name: ")), "Jo Ann");
    EXPECT_EQ(AskNumber("number: "), 12);
    EXPECT_EQ(AskChar("letter: "), '\n');
    EXPECT_EQ(output.Contents(), "name: number: letter: ");
}

// A write to a pipe without a reader fails; the failure is remembered until it is taken, and the
// next write then tries the stream afresh. That no call is made after a failure is counted on POSIX
// systems (WriteFailureTest.AfterTheFirstFailedWriteNoMoreAreMade).
TEST(WriteTest, AFailedWriteIsRememberedUntilTakenAndTheNextWriteTriesAfresh)
{
    const Row bounded("a pipe without a reader", "its writes to fail");
    {
        const Attached output(Standard::Output, testing_support::PipeWithoutReader());
        ShowTextLine("lost");
        ShowText("lost too");
        ASSERT_NE(detail::OutputFailure(), 0);
        EXPECT_TRUE(OutputFailed());
        EXPECT_EQ(FailureReason(detail::OutputFailure()),
                  testing_support::ReasonFor(testing_support::Failure::ClosedPipe));
        // Taking the failures forgets them: the next write tries the pipe afresh.
        const int failure = detail::OutputFailure();
        EXPECT_EQ(detail::TakeFailures().output, failure);
        EXPECT_FALSE(OutputFailed());
        ShowText("lost again");
        EXPECT_TRUE(OutputFailed()) << "the write after the failures were taken was not made";
    }
    EXPECT_EQ(detail::OutputFailure(), 0) << "the failure outlived its stream";
}

} // namespace
