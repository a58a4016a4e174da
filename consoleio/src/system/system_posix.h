// What the POSIX layer offers beyond system.h, for its own tests: the wait that stands in where
// poll cannot wait on a descriptor. POSIX systems only; internal, and in the library that the tests
// build alone (QV518_TESTING).
#pragma once

namespace Qv518io::detail::system {

// Waits with select until `fd` is ready for `events` (POLLIN or POLLOUT), for a descriptor in
// non-blocking mode that poll cannot wait on (macOS answers POLLNVAL at once for a terminal). A
// descriptor that select cannot take (FD_SETSIZE and up) is not waited for.
void WaitBySelect(int fd, short events);

} // namespace Qv518io::detail::system
