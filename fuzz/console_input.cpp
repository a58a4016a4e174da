// Fuzz target: the reading of what was typed at a Windows console (console_input.h), run on this
// system against a model of the console and of its code pages (tests/support/console_model.h):
// random answers, all that the model's console may answer (units with every surrogate, lone and
// paired, split anywhere, Enter, Ctrl-Z, Ctrl-C as each Windows reports it, reads cancelled from
// elsewhere with an error and with none, failures, the end, counts beyond the room asked for,
// errors left by reads that succeed, code pages that change inside a read and between the caller's
// reads) are played to the reads, with callers' rooms of any size and conversions that fail at the
// size or at the conversion, on U+FFFF and on lone surrogates, in code pages whose conversion
// outgrows the room of one conversion; what the reads give must hold what every right answer holds
// for the units the console handed out (tests/support/console_check.h).
//
// An input is a script, a byte at a time:
//   the first byte: bits 0-1 the input code page (UTF-8, single-byte, four
//     bytes a unit, shifted); bits 2-3 where conversions of units that hold
//     U+FFFF fail (1 at the size, 2 at the conversion, 0 and 3 never); bit 4
//     the error they set (none, or ERROR_INVALID_PARAMETER); bits 5-7 the
//     callers' rooms (kRooms);
//   then answers, each a byte whose bits 0-2 say which:
//     0 typed units: the next byte's bits 0-3 are the length of a pattern
//       less one, its bits 4-7 a scale; the pattern's units follow (Unit,
//       below), then a byte c: the pattern is typed (c + 1) << scale times
//       (all units of a script stop at kMostUnits). With bit 3 of the
//       answer's byte set, the units go on the typed answer before, so that
//       one answer holds any units; with bit 4, each read the answer fills
//       reports 1 to 8 units more than asked (the next byte's bits 0-2);
//       with bit 5, its reads leave the error kErrorsLeft[next byte];
//     1 Ctrl-C as Windows 8 and later report it, 2 as older Windows do,
//     3 a read cancelled from elsewhere (with bit 3, leaving no error),
//     4 a failure with the error of bits 3-7 (kErrors), 5 a failure with no
//     error, 6 the end, 7 a code page change to the page of bits 3-4, by
//     bits 5-7: 1 between the caller's reads, after as many of them as the
//     next byte's bits 0-2 say; 2 none, but failing conversions fail on a
//     lone surrogate too; otherwise at the next read.
// A unit is a byte b: below 0x10, kUnits[b]; below 0x20, kMoreUnits[b - 0x10]; from 0x80, a
// surrogate: low where bit 6 is set, high where not, bits 0-1 and the next byte its ten bits;
// otherwise kUnits[b & 15].
#include "console_input.h"
#include "feed.h"
#include "support/console_check.h"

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
// The units at the bounds: beside and at each end of the surrogates' ranges, the replacement
// character and the other noncharacter of the BMP, and the ends of UTF-8's one-, two- and
// three-byte ranges.
constexpr Unit kMoreUnits[] = {0xd7ff, 0xd800, 0xdbff, 0xdc00, 0xdfff, 0xe000, 0xfffd, 0xfffe,
                               0x007f, 0x0080, 0x00ff, 0x0100, 0x07ff, 0x0800, 0x3000, 0xff5e};
// ERROR_INVALID_HANDLE, ERROR_GEN_FAILURE, ERROR_INVALID_PARAMETER,
// ERROR_NO_DATA, ERROR_OPERATION_ABORTED (older Windows' Ctrl-C), and none.
constexpr std::uint32_t kErrors[] = {6, 31, 87, 232, 995, 0};
// What a read that succeeds may leave as the last error: ERROR_OPERATION_ABORTED (as Ctrl-C leaves
// it), ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER, ERROR_INSUFFICIENT_BUFFER.
constexpr std::uint32_t kErrorsLeft[] = {995, 6, 87, 122};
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
            for (unsigned i = 0; i <= (shape & 15); ++i) {
                const unsigned unit = next();
                if (unit < 0x10)
                    pattern += kUnits[unit];
                else if (unit < 0x20)
                    pattern += kMoreUnits[unit - 0x10];
                else if (unit >= 0x80)
                    pattern += static_cast<Unit>(((unit & 0x40) != 0 ? 0xdc00 : 0xd800) +
                                                 ((unit & 3) << 8) + next());
                else
                    pattern += kUnits[unit & 15];
            }
            const std::size_t times = std::size_t{next() + 1} << (shape >> 4);
            std::u16string typed;
            for (std::size_t i = 0; i < times && units + typed.size() < kMostUnits; ++i)
                typed += pattern;
            typed.resize(std::min(typed.size(), kMostUnits - units));
            units += typed.size();
            if ((op & 8) == 0 || script.answers.empty() ||
                script.answers.back().kind != Answer::Kind::Typed)
                script.answers.push_back(Typed({}));
            Answer& answer = script.answers.back();
            answer.units += typed;
            if ((op & 16) != 0)
                answer.extra = (next() & 7) + 1;
            if ((op & 32) != 0)
                answer.errorLeft = kErrorsLeft[next() % std::size(kErrorsLeft)];
            break;
        }
        case 1:
            script.answers.push_back(CtrlC());
            break;
        case 2:
            script.answers.push_back(CtrlCBefore8());
            break;
        case 3:
            script.answers.push_back((op & 8) != 0 ? CancelledWithNoError() : Cancelled());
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
            if ((op >> 5) == 1)
                script.answers.push_back(CodePageBetweenReads(kCodePages[op >> 3 & 3], next() & 7));
            else if ((op >> 5) == 2)
                script.failsOnLoneSurrogate = true;
            else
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
