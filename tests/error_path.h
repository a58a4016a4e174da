// What the error-path program (error_path_program.cpp) does, shared with the test that runs it.
#pragma once

#include <string>

namespace error_path {

// The name the program runs under.
inline const std::string kName = "errorpath";

// The long message of its "message" mode: far more than the 4 KiB that output is gathered in, with
// a newline on every line.
inline std::string LongMessage()
{
    std::string message;
    for (int i = 1; i <= 1000; ++i)
        message += "line " + std::to_string(i) + " of a long message\n";
    message += "and its last line";
    return message;
}

} // namespace error_path
