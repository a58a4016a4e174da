// What the fuzz targets share: feeding bytes to the library's standard input in chosen blocks, and
// the input as the text-mode stream delivers it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

// Makes a fuzz input of any length the library's standard input and gives the bytes it delivers:
// all but the first, which chooses the size of the packets they arrive in (from one byte to more
// than the library's block), one packet per read, so that the reader meets block boundaries
// everywhere and long lines are read straight into the text. A thread writes them as they are read.
// `size` must not be 0. Ends the input of the call before.
std::string AttachAsInput(const std::uint8_t* data, std::size_t size);

// `bytes` as the text-mode input delivers them: cut at the first byte 26, every carriage return
// removed.
std::string Delivered(const std::string& bytes);

// The lines of a delivered input: split at each newline; a last line without a newline still
// counts, an empty input has none.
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
