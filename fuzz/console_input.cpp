// Fuzz target: the reading of what was typed at a Windows console
// (console_input.h), run on this system against a model of the console and
// of its code pages (tests/support/console_model.h): random answers (units
// with lone and paired surrogates split anywhere, Enter, Ctrl-Z, Ctrl-C as
// each Windows reports it, failures, the end, code pages that change) are
// played to the reads, with callers' rooms of any size and conversions that
// fail at the size or at the conversion, in code pages whose conversion
// outgrows the room of one conversion; what the reads give must be what the
// model gives for the units the console handed out, converted at once.
//
// An input is a script, a byte at a time:
//   the first byte: bits 0-1 the input code page (UTF-8, single-byte, four
//     bytes a unit, shifted); bits 2-3 where conversions of units that hold
//     U+FFFF fail (1 at the size, 2 at the conversion, 0 and 3 never); bit 4
//     the error they set (none, or ERROR_INVALID_PARAMETER); bits 5-7 the
//     callers' rooms (kRooms);
//   then answers, each a byte whose bits 0-2 say which:
//     0 typed units: the next byte's bits 0-3 are the length of a pattern
//       less one, its bits 4-7 a scale; the pattern's units follow, a byte
//       each (kUnits, by the low four bits), then a byte c: the pattern is
//       typed (c + 1) << scale times (all units of a script stop at
//       kMostUnits). With bit 3 of the answer's byte set, the units go on
//       the typed answer before, so that one answer holds any units;
//     1 Ctrl-C as Windows 8 and later report it, 2 as older Windows do,
//     3 a read cancelled from elsewhere, 4 a failure with the error of bits
//     3-7 (kErrors), 5 a failure with no error, 6 the end, 7 the code page
//     of bits 3-4 from the next read on.
#include "console_input.h"
#include "feed.h"
#include "support/console_model.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace testing_support::console_model;

constexpr std::uint32_t kCodePages[] = {kUtf8, kSingleByte, kFourBytes, kShifted};
// Letters, a space, Enter's CR and LF, Ctrl-Z, accents, kanji, the halves of
// two emojis, U+FFFF and NUL.
constexpr Unit kUnits[] = {u'a',   u'b',   u' ',   u'\r',  u'\n',  0x1a,   0x00e9, 0x00fc,
                           0x5c71, 0x7530, 0xd83d, 0xde00, 0xd83c, 0xdf89, 0xffff, 0x0000};
// ERROR_INVALID_HANDLE, ERROR_GEN_FAILURE, ERROR_INVALID_PARAMETER,
// ERROR_NO_DATA, ERROR_OPERATION_ABORTED (older Windows' Ctrl-C), and none.
constexpr std::uint32_t kErrors[] = {6, 31, 87, 232, 995, 0};
const std::vector<std::size_t> kRooms[] = {{1},         {2, 3, 5}, {7, 4096},     {262144},
                                           {1, 262144}, {64},      {65536, 3, 1}, {13, 1000}};
constexpr std::size_t kMostUnits = 40'000;

struct Played {
    Script script;
    std::size_t rooms = 0;
};

Played Decode(const std::uint8_t* data, std::size_t size)
{
    Played played;
    Script& script = played.script;
    std::size_t at = 0;
    auto next = [&]() -> unsigned {
        return at < size ? data[at++] : 0;
    };
    const unsigned start = next();
    script.codePage = kCodePages[start & 3];
    script.failing = (start >> 2 & 3) == 1   ? Failing::AtTheSize
                     : (start >> 2 & 3) == 2 ? Failing::AtTheConversion
                                             : Failing::Never;
    script.failingError = (start >> 4 & 1) != 0 ? 87 : 0;
    played.rooms = start >> 5;
    std::size_t units = 0;
    while (at < size) {
        const unsigned op = next();
        switch (op & 7) {
        case 0: {
            const unsigned shape = next();
            std::u16string pattern;
            for (unsigned i = 0; i <= (shape & 15); ++i)
                pattern += kUnits[next() & 15];
            const std::size_t times = std::size_t{next() + 1} << (shape >> 4);
            std::u16string typed;
            for (std::size_t i = 0; i < times && units + typed.size() < kMostUnits; ++i)
                typed += pattern;
            typed.resize(std::min(typed.size(), kMostUnits - units));
            units += typed.size();
            if ((op & 8) != 0 && !script.answers.empty() &&
                script.answers.back().kind == Answer::Kind::Typed)
                script.answers.back().units += typed;
            else
                script.answers.push_back(Typed(typed));
            break;
        }
        case 1:
            script.answers.push_back(CtrlC());
            break;
        case 2:
            script.answers.push_back(CtrlCBefore8());
            break;
        case 3:
            script.answers.push_back(Cancelled());
            break;
        case 4:
            script.answers.push_back(Failed(kErrors[(op >> 3) % std::size(kErrors)]));
            break;
        case 5:
            script.answers.push_back(FailedWithNoError());
            break;
        case 6:
            script.answers.push_back(End());
            break;
        case 7:
            script.answers.push_back(CodePage(kCodePages[op >> 3 & 3]));
            break;
        }
    }
    return played;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Played played = Decode(data, size);
    const std::string differs = PlayAndCheck(played.script, kRooms[played.rooms]);
    if (!differs.empty())
        std::fprintf(stderr, "%s\n", differs.c_str());
    fuzz::Require(differs.empty(), "the reads give what the model gives");
    return 0;
}
