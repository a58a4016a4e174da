// The handle of a system stream, shared by the console layer and the system
// calls beneath it.
#pragma once

#include <cstdint>

namespace base {

// A system stream: a file descriptor on POSIX systems, a HANDLE on Windows.
using StreamHandle = std::intptr_t;

} // namespace base
