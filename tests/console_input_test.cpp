// The reading of what was typed at a Windows console (console_input.h) on any system, against a
// model of the console and of its code pages (support/console_model.h). Each row's answers are
// played to the module's reads, with callers' rooms of several sizes, and what the reads give is
// held against what every right answer holds for the units handed out (support/console_check.h).
// The rows are shaped against the steps of the module: a read of kReadUnits units, a surrogate held
// before one, the halving of a read whose bytes outgrow the room of one conversion, a conversion
// that fails after its size was given. The fuzz target, fuzz/console_input.cpp, plays random
// scripts in the same way. Where the rules fix the bytes themselves (the code page of a halved
// read's later half), a row writes them out.
#include "console_input.h"
#include "support/console_check.h"
#include "support/deadline.h"
#include "support/scripted_console.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace testing_support::console_model;
using Qv518io::detail::console_input::kReadUnits;
using testing_support::Repeat;
using testing_support::Row;

// A handle value that stands for the console; no system object has it.
constexpr Qv518io::detail::StreamHandle kConsole = 0x5150;

constexpr Unit kHigh = 0xd83d; // U+1F600, an emoji beyond the BMP, as a surrogate pair
constexpr Unit kLow = 0xde00;
const std::u16string kEmoji = {kHigh, kLow};

// The callers' rooms each row is read with: a byte at a time, a few bytes,
// and more than a read gives.
const std::vector<std::vector<std::size_t>> kRooms = {{1}, {2, 3, 5}, {4096, 7}, {262144}};

struct InputCase {
    std::string label;
    Script script;
};

void ExpectAsTheModel(const std::vector<InputCase>& rows)
{
    for (const InputCase& row : rows) {
        for (const std::vector<std::size_t>& rooms : kRooms) {
            const Row bounded(row.label + ", rooms from " + std::to_string(rooms[0]),
                              "the reads to end");
            EXPECT_EQ(PlayAndCheck(row.script, rooms), "");
        }
    }
}

TEST(ConsoleInputTest, EachAnswerOfTheConsoleIsReadAsTheModelGivesIt)
{
    ExpectAsTheModel({
        {"lines, then the end", {kUtf8, {Typed(u"Jo Ann\r\n"), Typed(u"\r\n"), End()}}},
        {"accents, a CJK name and an emoji",
         {kUtf8, {Typed(u"Jos\u00e9 \u5c71\u7530 " + kEmoji + u"\r\n"), End()}}},
        {"Ctrl-C as Windows 8 and later report it, several times",
         {kUtf8, {CtrlC(), Typed(u"1\r\n"), CtrlC(), CtrlC(), Typed(u"2\r\n")}}},
        {"Ctrl-C as older Windows report it", {kUtf8, {CtrlCBefore8(), Typed(u"1\r\n")}}},
        {"a read cancelled from elsewhere, with an error and with none, then more",
         {kUtf8,
          {Typed(u"1\r\n"), Cancelled(), Typed(u"2\r\n"), CancelledWithNoError(),
           Typed(u"3\r\n")}}},
        // The error a Ctrl-C left must not make the end that follows an
        // interruption: the last error is cleared before each read.
        {"Ctrl-C, then at once the end",
         {kUtf8, {Typed(u"1\r\n"), CtrlC(), End(), Typed(u"2\r\n")}}},
        // A read that succeeds leaves the last error unspecified; nothing is converted after a read
        // of a high surrogate alone, which is held, so only the clearing before the next read keeps
        // the end an end.
        {"a read that succeeds leaving an error, then the end",
         {kUtf8,
          {TypedLeavingError(u"1\r\n", 6), End(), TypedLeavingError(kEmoji.substr(0, 1), 995),
           End(), Typed(u"next\r\n")}}},
        // Only what was asked for is taken of a read, whatever count the console reports: a whole
        // read's units, one more, and a held surrogate before a whole read.
        {"a console that reports more units than it was asked for",
         {kUtf8,
          {TypedOverreporting(Repeat(u"x", kReadUnits + 1) + u"\r\n", 7),
           TypedOverreporting(u"a" + kEmoji.substr(0, 1), 1),
           TypedOverreporting(kEmoji.substr(1) + Repeat(u"y", kReadUnits), 3), Typed(u"\r\n")}}},
        {"a read that fails with an error, and one with none",
         {kUtf8, {Typed(u"1\r\n"), Failed(31), Typed(u"2\r\n"), FailedWithNoError()}}},
        {"an emoji split between two reads",
         {kUtf8, {Typed(u"ab" + kEmoji.substr(0, 1)), Typed(kEmoji.substr(1) + u"c\r\n")}}},
        {"Ctrl-C between an emoji's halves",
         {kUtf8,
          {Typed(u"ab" + kEmoji.substr(0, 1)), CtrlC(), CtrlCBefore8(),
           Typed(kEmoji.substr(1) + u"\r\n")}}},
        {"a high surrogate held when the input ends",
         {kUtf8, {Typed(u"ab" + kEmoji.substr(0, 1)), End(), Typed(u"next\r\n")}}},
        {"a high surrogate held when a read fails",
         {kSingleByte, {Typed(u"ab" + kEmoji.substr(0, 1)), Failed(31), Typed(u"next\r\n")}}},
        {"a high surrogate followed by no low one",
         {kUtf8, {Typed(u"a" + kEmoji.substr(0, 1)), Typed(u"b\r\n")}}},
        {"the code page changes between reads, a surrogate held across the change",
         {kUtf8,
          {Typed(u"\u00e9" + kEmoji.substr(0, 1)), CodePage(kFourBytes),
           Typed(kEmoji.substr(1) + u"\u00e9"), CodePage(kSingleByte), Typed(u"\u00e9\r\n")}}},
        // A read's units are converted in the code page the console has when they are converted:
        // kanji and letters alternating are converted in parts, and the page changes between the
        // caller's reads while the later parts wait.
        {"the code page changes between the caller's reads, parts of a read waiting",
         {kShifted,
          {CodePageBetweenReads(kUtf8, 3), Typed(Repeat(u"\u5c71a", kReadUnits / 2) + u"\r\n"),
           CodePageBetweenReads(kFourBytes, 0), Typed(Repeat(u"a\u7530", kReadUnits / 2)),
           Typed(u"\r\n")}}},
        {"the code page changes between the caller's reads, a surrogate held",
         {kUtf8,
          {Typed(u"\u00e9" + kEmoji.substr(0, 1)), CodePageBetweenReads(kSingleByte, 0),
           Typed(kEmoji.substr(1) + u"\u00e9\r\n")}}},
        {"a line of accents longer than a read",
         {kUtf8, {Typed(Repeat(u"\u00e9", kReadUnits + 100) + u"\r\n"), End()}}},
        {"emojis over every read of a long line",
         {kUtf8, {Typed(u"a" + Repeat(kEmoji, kReadUnits + 3) + u"\r\n")}}},
    });
}

// Every surrogate, high and low, is told from the units beside the ranges: each bound of each range
// at the end of a read, where a high one is held and a low one joins it, and in the middle of one;
// every high surrogate with the first and the last low one, the pairs crossing the end of a read.
TEST(ConsoleInputTest, EverySurrogateIsHeldAndJoinedWhereverItStands)
{
    const Unit firstHigh = 0xd800;
    const Unit lastHigh = 0xdbff;
    const Unit firstLow = 0xdc00;
    const Unit lastLow = 0xdfff;
    std::u16string everyPair = u"a";
    for (Unit high = firstHigh; high <= lastHigh; ++high)
        everyPair += {high, firstLow, high, lastLow};
    std::vector<InputCase> rows;
    for (const std::uint32_t page : {kUtf8, kFourBytes}) {
        const std::string in = page == kUtf8 ? ", UTF-8" : ", four bytes a unit";
        rows.push_back({"the first high and the first low surrogate split between reads" + in,
                        {page, {Typed({u'a', firstHigh}), Typed({firstLow, u'b', u'\r', u'\n'})}}});
        rows.push_back({"the last high and the last low surrogate split between reads" + in,
                        {page, {Typed({u'a', lastHigh}), Typed({lastLow, u'b', u'\r', u'\n'})}}});
        rows.push_back(
            {"pairs of the bounds, whole at a read's end" + in,
             {page,
              {Typed({u'a', firstHigh, firstLow}), Typed({lastHigh, lastLow}),
               Typed({u'b', firstHigh, lastLow}), Typed({lastHigh, firstLow}), Typed(u"\r\n")}}});
        rows.push_back({"the units beside the ranges at a read's end" + in,
                        {page, {Typed(u"a\ud7ff"), Typed(u"\ue000b\r\n")}}});
        rows.push_back({"a held high surrogate followed by the unit after the lows" + in,
                        {page, {Typed({u'a', lastHigh}), Typed(u"\ue000\r\n")}}});
        rows.push_back({"a held high surrogate followed by a high one" + in,
                        {page, {Typed({u'a', firstHigh}), Typed({lastHigh, lastLow, u'\n'})}}});
        rows.push_back({"low surrogates alone, at the start of a read and after one" + in,
                        {page,
                         {Typed({firstLow, u'a', lastLow}), Typed({lastLow, u'\r', u'\n'}),
                          Typed({u'\ud7ff', firstLow, u'\n'})}}});
        rows.push_back({"every high surrogate with the first and the last low one" + in,
                        {page, {Typed(everyPair + u"\r\n"), Typed(everyPair.substr(1))}}});
    }
    ExpectAsTheModel(rows);
}

// A read of kReadUnits units after a held high surrogate fills the units' room to its last unit,
// which is one more than a read gives; a room one unit short is written past (AddressSanitizer sees
// it). And where each unit takes four bytes, those units need more than the room of one conversion:
// they are converted in parts, the cut moved off a pair that it would split.
TEST(ConsoleInputTest, AHeldSurrogateBeforeAWholeReadIsJoinedAndConvertedWhole)
{
    const Unit high2 = 0xd83c; // U+1F389
    const Unit low2 = 0xdf89;
    // The second read's units, after the held surrogate: its low one, then
    // a pair at 8191 and 8192 of the room, where its 16385 units are halved.
    const std::u16string whole = std::u16string(1, kLow) + Repeat(u"x", 8189) + high2 + low2 +
                                 Repeat(u"x", kReadUnits - 8192);
    ASSERT_EQ(whole.size(), kReadUnits);
    ExpectAsTheModel({
        {"four bytes a unit",
         {kFourBytes, {Typed(u"a" + kEmoji.substr(0, 1)), Typed(whole), Typed(u"\r\n")}}},
        {"UTF-8", {kUtf8, {Typed(u"a" + kEmoji.substr(0, 1)), Typed(whole + u"\r\n")}}},
        {"a whole read of units that are no low surrogate",
         {kUtf8,
          {Typed(u"a" + kEmoji.substr(0, 1)), Typed(Repeat(u"\u5c71", kReadUnits) + u"\r\n")}}},
    });
}

// Where a read's bytes outgrow the room of one conversion (kanji and letters alternating, in
// kShifted), its units are halved until they fit; a pair at the halving point stays whole. A read
// that fits is converted at once.
TEST(ConsoleInputTest, APairAtTheHalvingPointStaysWhole)
{
    // 16384 units halve at 8192: units 8191 and 8192 are a pair.
    const std::u16string read =
        Repeat(u"\u5c71a", 4095) + u"\u5c71" + kEmoji + Repeat(u"a\u5c71", 4095) + u"a";
    ASSERT_EQ(read.size(), kReadUnits);
    ExpectAsTheModel({
        {"kanji and letters alternating", {kShifted, {Typed(read + u"\r\n"), End()}}},
        {"a kanji and a letter alternating over two reads",
         {kShifted, {Typed(Repeat(u"a\u7530", kReadUnits) + u"\r\n")}}},
        // Four bytes a unit, a whole read fills the room of one conversion to its last byte,
        // which holds it, whether it is converted at once or in parts.
        {"a whole read that fills the room of one conversion exactly",
         {kFourBytes, {Typed(Repeat(u"x", kReadUnits)), Typed(u"\r\n")}}},
    });
}

// The units of a read that wait, once it was halved, are converted in the code page the console
// has when their turn comes: where the page changes after the caller's first read, the first half
// of the read arrives in the old page and the second half in the new one, whatever the caller's
// room. The bytes are written out here, as a user would see them.
TEST(ConsoleInputTest, TheHalfOfAReadThatWaitsTakesTheCodePageOfItsTurn)
{
    // 8192 kanji and letters alternating need 73,728 bytes in kShifted, more than the room of one
    // conversion: halved, 4096 of each come in kShifted, the rest in UTF-8.
    const std::u16string read = Repeat(u"\u5c71a", kReadUnits / 2);
    const std::string expected = Repeat("\x1b$B;3\x1b(Ba", kReadUnits / 4) +
                                 Repeat("\xe5\xb1\xb1\x61", kReadUnits / 4) + "\r\n";
    static Qv518io::detail::console_input::State state;
    for (const std::size_t room : {std::size_t{7}, std::size_t{4096}, std::size_t{262144}}) {
        const Row bounded("a read halved, rooms of " + std::to_string(room), "the reads to end");
        testing_support::ConsoleScript script(
            kShifted, {CodePageBetweenReads(kUtf8, 0), Typed(read + u"\r\n"), End()});
        script.modelConverts = true;
        const testing_support::PlayedConsole console(kConsole, std::move(script));
        state = {};
        std::string got;
        std::vector<char> into(room);
        for (;;) {
            BeforeCallerRead(testing_support::PlayedState());
            const auto given =
                Qv518io::detail::console_input::Read(state, kConsole, into.data(), room);
            ASSERT_EQ(given.error, 0);
            if (given.count == 0)
                break;
            got.append(into.data(), given.count);
            ASSERT_LE(got.size(), expected.size());
        }
        // Briefly: the bytes are many thousand.
        const auto at = static_cast<std::size_t>(
            std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first -
            got.begin());
        EXPECT_TRUE(got == expected)
            << got.size() << " bytes where " << expected.size() << " were expected, differing at "
            << at << ": " << testing::PrintToString(got.substr(at, 12)) << " where "
            << testing::PrintToString(expected.substr(at, 12)) << " was expected";
    }
}

// A conversion that fails is a read error, with the error it set or, where it set none, with
// ERROR_NO_UNICODE_TRANSLATION, whether it fails when asked for the size or when asked to convert:
// what came before stands, the rest of the read is forgotten, and the next read starts afresh.
TEST(ConsoleInputTest, AConversionThatFailsIsAReadErrorAndLeavesNothingBehind)
{
    const std::u16string bad(1, kUnconvertible);
    const std::u16string partsThenBad =
        Repeat(u"\u5c71a", 6000) + bad + Repeat(u"a\u5c71", 2000) + u"\r\n";
    std::vector<InputCase> rows;
    for (const Failing failing : {Failing::AtTheSize, Failing::AtTheConversion}) {
        for (const std::uint32_t error : {0u, 87u}) {
            auto script = [&](Script played) {
                played.failing = failing;
                played.failingError = error;
                return played;
            };
            const std::string how =
                std::string(failing == Failing::AtTheSize ? ", at the size"
                                                          : ", at the conversion") +
                (error == 0 ? ", no error set" : ", an error set");
            rows.push_back(
                {"a read converted at once" + how,
                 script({kUtf8,
                         {Typed(u"ab\r\n"), Typed(u"c" + bad + u"\r\n"), Typed(u"next\r\n")}})});
            rows.push_back(
                {"a read converted in parts, the second failing" + how,
                 script({kShifted, {Typed(u"ab\r\n"), Typed(partsThenBad), Typed(u"next\r\n")}})});
            // A read that succeeds leaves the last error unspecified: the
            // error of a conversion that sets none is never one left before.
            rows.push_back(
                {"a read that leaves an error, then a conversion that fails" + how,
                 script(
                     {kUtf8, {TypedLeavingError(u"c" + bad + u"\r\n", 6), Typed(u"next\r\n")}})});
            rows.push_back({"a high surrogate held in the read that fails" + how,
                            script({kUtf8,
                                    {Typed(u"a" + bad + kEmoji.substr(0, 1)),
                                     Typed(kEmoji.substr(1) + u"\r\n")}})});
            // Where a lone surrogate fails the conversion, as invalid UTF-16 does in a strict one:
            // a held one converted alone before an end fails, and the end it held is forgotten with
            // it.
            auto lone = [&](Script played) {
                played.failsOnLoneSurrogate = true;
                return script(std::move(played));
            };
            rows.push_back({"a held high surrogate that fails alone, before the end" + how,
                            lone({kUtf8,
                                  {Typed(u"ab\r\n"), Typed(u"c" + kEmoji.substr(0, 1)), End(),
                                   Typed(u"next\r\n")}})});
            rows.push_back(
                {"a held high surrogate that fails alone, before a failed read" + how,
                 lone({kSingleByte,
                       {Typed(u"c" + kEmoji.substr(0, 1)), Failed(31), Typed(u"next\r\n")}})});
            rows.push_back(
                {"a held high surrogate with no low one after it" + how,
                 lone({kUtf8,
                       {Typed(u"c" + kEmoji.substr(0, 1)), Typed(u"d\r\n"), Typed(u"next\r\n")}})});
            rows.push_back({"a low surrogate alone in a read converted in parts" + how,
                            lone({kShifted,
                                  {Typed(Repeat(u"\u5c71a", 6000) + kEmoji.substr(1) + u"\r\n"),
                                   Typed(u"next\r\n")}})});
        }
    }
    ExpectAsTheModel(rows);
}

} // namespace
