// The handle of a system stream, shared by the streams layer and the system calls beneath it.
#pragma once

#include <cstdint>

namespace Qv518io::detail {

// A system stream: a file descriptor on POSIX systems, a HANDLE on Windows.
using StreamHandle = std::intptr_t;

} // namespace Qv518io::detail
