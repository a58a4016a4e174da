// What both fuzz targets share: feeding bytes to the unit's standard input
// in chosen blocks, and the input as the text-mode stream delivers it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

// Gives a descriptor that delivers `bytes` and then its end, one packet per
// read, the packet size chosen by `selector`, so that the reader meets block
// boundaries everywhere. The caller closes it.
int PacketsOf(std::uint8_t selector, const std::string& bytes);

// `bytes` as the text-mode input delivers them: cut at the first byte 26,
// every carriage return removed.
std::string Delivered(const std::string& bytes);

// The lines of a delivered input: split at each newline; a last line without
// a newline still counts, an empty input has none.
std::vector<std::string> LinesOf(const std::string& delivered);

// Stops the run as a finding when `holds` is false.
inline void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

} // namespace fuzz
