// The console read's check: plays a script of the console model (console_model.h) through the
// stand-in console (scripted_console.h) to the reading of a console (console_input.h), on every
// system, and holds what the reads give against what the console handed out. It states what every
// right answer holds, not how one answer is made: the units converted once each and in order, in
// the code page of the moment, in parts of which none makes more bytes than the room of one
// conversion and none ends inside a surrogate pair, and the bytes given those of the units
// converted, whatever parts made them. ConsoleInputTest plays rows to it, and the console_input
// fuzz target random scripts.
#pragma once

#include "console_model.h"

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support::console_model {

// Plays `script` to console_input::Read, each read given the next room of `rooms` in turn (each at
// least 1), until the script is played out and a read gives the end. Gives an empty text where the
// reads hold what every right answer holds, and otherwise says which rule they broke or where they
// differ. The units each read of the console hands over are those it typed, after a high surrogate
// that ended the read before, and but a high surrogate that ends them, which waits for the next
// read (or, before an end or an error, is converted alone). Of them:
// - the conversions are of the units in order, each once, in the code page the console had when
//   they were converted; none makes more bytes than the room of one conversion (kConvertedRoom),
//   and none ends between the halves of a surrogate pair;
// - every unit is converted, but where a conversion failed, which is the last of those units: the
//   bytes converted before it are given, then its error, and the rest of the units, a held
//   surrogate and a held end are forgotten;
// - the bytes given are the conversion of those units, each run in one code page converted at once:
//   in a code page with shifts (kShifted), whose escapes stand otherwise where the run was
//   converted in parts, they are compared without them, each byte between them with its high bit
//   set;
// - no read gives more bytes than its room, or bytes and an error, the console is not read after
//   its script was played out, and the reads end.
std::string PlayAndCheck(const Script& script, const std::vector<std::size_t>& rooms);

} // namespace testing_support::console_model
