// The text type, AnsiString, and StrToInt's reading of a text as a number: values in the test's own
// memory, with no stream of the system.
#include "Qv518io.h"
#include "support/deadline.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace {

using namespace Qv518io;
using namespace std::string_literals;
using testing_support::NotValid;

std::string Str(const AnsiString& text)
{
    return std::string(text.View());
}

// ---------------------------------------------------------------- the text type

AnsiString Passed(AnsiString text)
{
    return text;
}

TEST(AnsiStringTest, CopiesShareTheBytesUntilOneOfThemChanges)
{
    // A text of one byte too: the copy that changes takes every byte with it.
    for (const std::string text : {"name", "\x9c"}) {
        SCOPED_TRACE("a text of " + std::to_string(text.size()) + " bytes");
        AnsiString original(text);
        AnsiString copy = original;
        EXPECT_EQ(copy.View().data(), original.View().data());
        EXPECT_EQ(Passed(original).View().data(), original.View().data())
            << "a by-value argument copied";

        copy.Append('s');
        EXPECT_EQ(Str(original), text);
        EXPECT_EQ(Str(copy), text + "s");
    }
}

// Copying and moving a text, by construction and by assignment, into an empty text, one that shares
// its bytes with another, and itself: each holder keeps its own value and every buffer is freed
// once (the sanitizer build sees a double free or a leak).
TEST(AnsiStringTest, CopiesAndMovesKeepEveryHolderWhole)
{
    const struct {
        const char* label;
        std::function<void(AnsiString& target, AnsiString& source)> act;
        std::string target; // what the target holds afterwards
    } rows[] = {
        {"copy construction", [](AnsiString& t, AnsiString& s) { new (&t) AnsiString(s); },
         "source"},
        {"move construction",
         [](AnsiString& t, AnsiString& s) { new (&t) AnsiString(std::move(s)); }, "source"},
        {"copy assignment to the target", [](AnsiString& t, AnsiString& s) { t = s; }, "source"},
        {"move assignment to the target", [](AnsiString& t, AnsiString& s) { t = std::move(s); },
         "source"},
        {"copy assignment to itself",
         [](AnsiString& t, AnsiString&) {
             AnsiString& same = t;
             t = same;
         },
         "target"},
        {"move assignment to itself",
         [](AnsiString& t, AnsiString&) {
             AnsiString& same = t;
             t = std::move(same);
         },
         "target"},
    };
    for (const auto& row : rows) {
        for (const bool targetShared : {false, true}) {
            for (const bool targetEmpty : {false, true}) {
                const bool constructs = std::string_view(row.label).ends_with("construction");
                if (constructs && (targetShared || !targetEmpty))
                    continue;
                SCOPED_TRACE(testing::Message() << row.label << (targetEmpty ? ", empty" : "")
                                                << (targetShared ? ", shared" : ""));
                const std::string before = targetEmpty ? "" : "target";
                const std::string after = row.target == "target" ? before : row.target;
                AnsiString source("source");
                const AnsiString sourceHolder = source;
                alignas(AnsiString) unsigned char room[sizeof(AnsiString)];
                AnsiString* target = constructs ? reinterpret_cast<AnsiString*>(room)
                                                : new (room) AnsiString(before);
                std::optional<AnsiString> targetHolder;
                if (targetShared)
                    targetHolder.emplace(*target);
                row.act(*target, source);
                EXPECT_EQ(Str(*target), after);
                EXPECT_EQ(Str(sourceHolder), "source");
                if (targetHolder) {
                    EXPECT_EQ(Str(*targetHolder), before);
                }
                // Changing each holder leaves the others as they were.
                target->Append('!');
                EXPECT_EQ(Str(*target), after + "!");
                EXPECT_EQ(Str(sourceHolder), "source");
                if (targetHolder) {
                    EXPECT_EQ(Str(*targetHolder), before);
                }
                source = AnsiString("reused");
                EXPECT_EQ(Str(source), "reused");
                EXPECT_EQ(Str(*target), after + "!");
                target->~AnsiString();
            }
        }
    }
}

TEST(AnsiStringTest, PositionsCountFromOneAndBytesKeepTheirValue)
{
    const AnsiString text("\x00\xff a"s);
    ASSERT_EQ(text.Length(), 4);
    EXPECT_EQ(text[1], 0);
    EXPECT_EQ(text[2], 255);
    EXPECT_EQ(text[4], 'a');
}

TEST(AnsiStringTest, EqualityIsByLengthAndBytes)
{
    EXPECT_EQ(AnsiString(), AnsiString(""));
    EXPECT_EQ(AnsiString("a\0b"s), AnsiString("a\0b"s));
    EXPECT_FALSE(AnsiString("a\0b"s) == AnsiString("a"));
    EXPECT_FALSE(AnsiString("Ann") == AnsiString("ann"));
}

TEST(AnsiStringTest, AppendingItsOwnBytesAndChangingLength)
{
    AnsiString text("abc");
    text.Append(text.View());
    EXPECT_EQ(Str(text), "abcabc");

    AnsiString kept = text;
    text.SetLength(2);
    EXPECT_EQ(Str(text), "ab");
    EXPECT_EQ(Str(kept), "abcabc") << "cutting one holder changed another";
    text.SetLength(4);
    EXPECT_EQ(Str(text), "ab\0\0"s);
    text.SetLength(1);
    EXPECT_EQ(Str(text), "a");
    text.SetLength(-1);
    EXPECT_EQ(text.Length(), 0);
    text.SetLength(1);
    EXPECT_EQ(Str(text), "\0"s);
}

// A text that stops sharing its bytes gets a buffer of what it will hold, not one sized from the
// buffer it shared: cutting a shared 100 MiB text down to 2 bytes must not take another 200 MiB and
// copy 100.
TEST(AnsiStringTest, AChangedCopyGetsABufferOfItsOwnSize)
{
    const struct {
        const char* label;
        std::string original;
        std::function<void(AnsiString&)> change;
        std::string changed;
    } cases[] = {
        {"a shared 100 MiB text cut to 2 bytes", std::string(std::size_t{100} << 20, 'x'),
         [](AnsiString& text) { text.SetLength(2); }, "xx"},
        {"a shared text appended to", "abc", [](AnsiString& text) { text.Append('d'); }, "abcd"},
        {"a shared text appended to itself", "abc",
         [](AnsiString& text) { text.Append(text.View()); }, "abcabc"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        AnsiString text(row.original);
        const AnsiString shared = text;
        row.change(text);
        EXPECT_TRUE(text.View() == row.changed);
        EXPECT_TRUE(shared.View() == row.original) << "the change reached another holder";
        EXPECT_LE(text.FreeRoom(0).size(), 64u) << "a buffer far larger than the text";
    }
}

TEST(AnsiStringTest, ByteAtATimeBuildsALongText)
{
    AnsiString text;
    for (int i = 0; i < 1'000'000; ++i)
        text.Append(static_cast<Byte>('a' + i % 26));
    ASSERT_EQ(text.Length(), 1'000'000);
    EXPECT_EQ(text[1], 'a');
    EXPECT_EQ(text[1'000'000], 'a' + 999'999 % 26);
}

TEST(AnsiStringTest, LongRunsKeepEveryByteAcrossLargeBlocksAndTheirSteps)
{
    // Runs of several MiB go into a large text a piece at a time; a byte dropped or repeated at a
    // piece's edge shows as a mismatch with the model.
    std::string model;
    AnsiString text;
    auto append = [&](const std::string& run) {
        text.Append(run);
        model += run;
    };
    std::string run(3 << 20, '\0');
    for (std::size_t i = 0; i < run.size(); ++i)
        run[i] = static_cast<char>(i * 7 / 3);
    append("head");
    append(run); // a small text becomes a large one
    append(run.substr(5, (2 << 20) + 11));
    const AnsiString before = text;
    text.Append(text.View()); // its own bytes, several MiB of them, while shared
    model += model;
    ASSERT_EQ(text.Length(), static_cast<std::int64_t>(model.size()));
    EXPECT_TRUE(text.View() == model);
    EXPECT_EQ(before.Length() * 2, text.Length()) << "appending changed another holder";
}

TEST(AnsiStringTest, TextsThatEndJustPastAStepHoldEveryByte)
{
    // A large text's block is mapped in whole steps (a huge page, 2 MiB where the system states
    // it, or more), its few bytes of bookkeeping before it: for texts of each length around two
    // and three steps of any size up to 2 MiB, one byte of the block rounded away would be a byte
    // written past the mapping.
    for (const std::int64_t steps : {std::int64_t{4} << 20, std::int64_t{6} << 20}) {
        for (std::int64_t length = steps - 64; length <= steps + 64; ++length) {
            SCOPED_TRACE("a text of " + std::to_string(length) + " bytes");
            AnsiString text;
            text.SetLength(length);
            ASSERT_EQ(text.Length(), length);
            const std::span<char> room = text.FreeRoom(1);
            room[0] = 'z';
            text.Extend(1);
            EXPECT_EQ(text[length + 1], 'z');
            EXPECT_EQ(text[length], 0);
        }
    }
}

TEST(AnsiStringTest, RunsOfOneByteGoInAtEveryPlaceOfALargeText)
{
    // A large text's pages are readied a step at a time ahead of its writes; a run of one byte
    // appended where the ready part ends on a step's boundary must still find room for it.
    std::string model(std::size_t{5} << 20, '\0');
    for (std::size_t i = 0; i < model.size(); ++i)
        model[i] = static_cast<char>(i * 13 / 5);
    const testing_support::Row bounded("5 MiB in runs of one byte", "the appends to end");
    AnsiString text;
    for (const char& byte : model)
        text.Append(std::string_view(&byte, 1));
    ASSERT_EQ(text.Length(), static_cast<std::int64_t>(model.size()));
    EXPECT_TRUE(text.View() == model);
}

// On a 32-bit system a text holds less than 1 GiB, as the manual pages say: room for the longest, 1
// GiB less a byte, is given whole, to an empty text and to one of a byte; room for a byte more is
// refused with std::bad_alloc. The room is mapped, not written.
TEST(AnsiStringTest, HoldsLessThanAGibibyteOn32BitSystems)
{
    if (sizeof(void*) != 4)
        GTEST_SKIP() << "a 64-bit system's texts reach far beyond any memory";
    constexpr std::int64_t kGiB = std::int64_t{1} << 30;
    const struct {
        const char* label;
        std::string text;
        std::int64_t room;
        bool given;
    } rows[] = {
        {"an empty text's room for 1 GiB less a byte", "", kGiB - 1, true},
        {"a byte's room for 1 GiB less a byte in all", "x", kGiB - 2, true},
        {"an empty text's room for 1 GiB", "", kGiB, false},
        {"a byte's room for 1 GiB in all", "x", kGiB - 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        AnsiString text(row.text);
        if (row.given) {
            std::size_t size = 0;
            EXPECT_NO_THROW(size = text.FreeRoom(row.room).size());
            EXPECT_GE(size, static_cast<std::size_t>(row.room));
        } else {
            EXPECT_THROW(text.FreeRoom(row.room), std::bad_alloc);
        }
        EXPECT_TRUE(text.View() == row.text);
    }
}

// ---------------------------------------------------------------- a text as a number

// what() is a C string: a text with a zero byte is quoted up to it.
TEST(StrToIntTest, TheMessageEndsAtTheTextsFirstZeroByte)
{
    try {
        StrToInt(AnsiString("1\0"
                            "2"s));
        ADD_FAILURE() << "accepted";
    } catch (const EConvertError& error) {
        EXPECT_EQ(std::string(error.what()), "'1");
    }
}

TEST(StrToIntTest, AcceptsOnlySignAndDigits)
{
    EXPECT_EQ(StrToInt("0"), 0);
    EXPECT_EQ(StrToInt("-0012"), -12);
    for (const char* text : {"", "-", "+1", " 1", "1 ", "1a", "--1", "0x10"}) {
        SCOPED_TRACE(text);
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError& error) {
            EXPECT_EQ(std::string(error.what()), NotValid(text));
        }
    }
}

} // namespace
