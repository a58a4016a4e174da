// The name tally's count of a range of positions, which works sixteen bytes at a time, against the
// count of one byte at a time, on a random text that holds each byte class at every lane: every
// range of up to 101 bytes that starts in its first 40, which starts and ends each range at every
// lane, and ranges that end on either side of the blocks in which the lanes are added up.
#include "Qv518io.h"
#include "tally.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

using nametally::Tally;

Tally OneByteAtATime(const Qv518io::AnsiString& name, std::int64_t from, std::int64_t to)
{
    Tally tally;
    for (std::int64_t i = from; i <= to; ++i)
        nametally::Examine(tally, name[i]);
    return tally;
}

void ExpectSameCount(const Qv518io::AnsiString& name, std::int64_t from, std::int64_t to)
{
    Tally range;
    nametally::ExamineRange(range, name, from, to);
    const Tally expected = OneByteAtATime(name, from, to);
    ASSERT_EQ(range.letters, expected.letters) << "positions " << from << " to " << to;
    ASSERT_EQ(range.vowels, expected.vowels) << "positions " << from << " to " << to;
    ASSERT_EQ(range.consonants, expected.consonants) << "positions " << from << " to " << to;
}

Qv518io::AnsiString SampleName(std::size_t length)
{
    // Mostly the bytes that matter (space, the vowels in both cases, bytes next to them in value),
    // some of any value.
    const std::string likely = " aeiouAEIOU`bdfhjnptv\t\x80\xff";
    std::mt19937 random(518);
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i)
        bytes += random() % 4 == 0 ? static_cast<char>(random() % 256)
                                   : likely[random() % likely.size()];
    return Qv518io::AnsiString(bytes);
}

TEST(TallyRangeTest, CountsShortRangesAndRangesAcrossTheBlocksAsOneByteAtATime)
{
    const Qv518io::AnsiString name = SampleName(10'000);
    for (std::int64_t from = 1; from <= 40; ++from)
        for (std::int64_t to = from - 1; to <= from + 100; ++to)
            ExpectSameCount(name, from, to);
    // Ranges that end on either side of a block of 255 steps of 16 bytes.
    for (const std::int64_t to : {4079, 4080, 4081, 4096, 8159, 8160, 8161, 10'000})
        for (const std::int64_t from : {1, 2, 15, 16, 17})
            ExpectSameCount(name, from, to);
}

TEST(TallyRangeTest, ABlockOfOneClassDoesNotOverflowItsLanes)
{
    for (const char c : {' ', 'a', 'u', 'A', 'z', '\xff'}) {
        SCOPED_TRACE(std::string(1, c));
        const Qv518io::AnsiString name(std::string(16 * 255 * 3 + 7, c));
        ExpectSameCount(name, 1, name.Length());
    }
}

} // namespace
