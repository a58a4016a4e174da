// The Qv518io library, the console I/O of the programs. Reads standard input by whole lines and
// writes texts, numbers and bytes to standard output. Every write reaches the console before the
// call returns, so a prompt is on the screen before the read that follows it waits. Texts are taken
// by value; that shares the caller's bytes and never changes them.
//
// This header is the library's public interface, with the three it includes: the text type
// AnsiString (qv518io/text.h), StrToInt and EConvertError (qv518io/convert.h), and RunProgram,
// ClosingWait and OutputFailed (qv518io/program.h). A program includes <Qv518io.h> alone, runs its
// body under RunProgram and ends it with ClosingWait. Everything else of the library is internal.
// Every operation may be used from a global constructor, before main starts.
#pragma once

#include "qv518io/convert.h"
#include "qv518io/program.h"
#include "qv518io/text.h"

#include <cstdint>

namespace Qv518io {

// Reads the next line of standard input and gives its bytes without the newline, which is consumed.
// Lines are read by the rules of qv518io(3), INPUT: carriage returns are dropped and a Ctrl-Z byte
// ends the input. An empty line gives the empty text. At the end of the input it gives the bytes
// collected so far; after that every call gives the empty text at once.
AnsiString TakeLine();

// Writes `prompt` as ShowText does, then gives TakeLine().
AnsiString AskText(AnsiString prompt);

// Reads one line with TakeLine() and gives its first byte, or the newline byte (10) when the line
// is empty (or the input has ended). The rest of the line is discarded.
Byte TakeChar();

// Writes `prompt` as ShowText does, then gives TakeChar().
Byte AskChar(AnsiString prompt);

// Reads one line with TakeLine() and gives the whole number at its front: an optional "-" in the
// first position, then the run of digits that follows. Whatever comes after the run is ignored. A
// line that does not start that way, an empty run or a lone "-" gives 0. A value outside
// -2147483648..2147483647 throws EConvertError, whose message quotes just the sign and digits; the
// line is consumed all the same.
std::int32_t TakeNumber();

// Writes `prompt` as ShowText does, then gives TakeNumber().
std::int32_t AskNumber(AnsiString prompt);

// Writes the bytes of `text` up to, not including, its first zero byte (all of them when it holds
// none). No line end.
void ShowText(AnsiString text);

// Writes `text` as ShowText does, then a newline byte.
void ShowTextLine(AnsiString text);

// Writes the one byte `c`, zero included. No line end.
void ShowChar(Byte c);

// Writes `text` as ShowText does, then `number` in decimal: a leading "-" when negative, no leading
// zeros, spaces or grouping. No line end.
void ShowTextNumber(AnsiString text, std::int64_t number);

// Writes `text` and `number` as ShowTextNumber does, then a newline byte.
void ShowTextNumberLine(AnsiString text, std::int64_t number);

// The number of bytes in `text`; 0 for the empty text. Constant time.
std::int64_t TextLength(AnsiString text);

} // namespace Qv518io
