// The programs under test and the texts they write.
#pragma once

#include <cstdint>
#include <string>

namespace programs {

inline const std::string kNumberwalk = NUMBERWALK_PATH;

// numberwalk
inline const std::string kWalkPrompts =
    "Enter the first number: Enter the last number: Enter your favourate number: ";
inline const std::string kWinner = " You are winner because your number came up";
inline std::string NumberLine(std::int64_t n)
{
    return "\nThe number = " + std::to_string(n);
}

} // namespace programs
