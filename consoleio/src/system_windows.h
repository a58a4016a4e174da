// The console calls of the Windows layer, one function each, reached through
// one table that a test may fill with a stand-in: the layer's Read then runs
// as shipped against whatever answers the stand-in plays, as a real console
// gives them on each version of Windows. Windows builds only; internal.
#pragma once

#include <windows.h>

namespace Qv518io::detail::system {

struct ConsoleCalls {
    // GetConsoleMode: whether `handle` is a console, giving its mode.
    BOOL (*getMode)(HANDLE handle, DWORD* mode);
    // ReadConsoleA without a control block: at most `size` bytes into `into`,
    // their count into `*count`.
    BOOL (*read)(HANDLE handle, void* into, DWORD size, DWORD* count);
    // GetLastError and SetLastError, for the calls above.
    DWORD (*lastError)();
    void (*setLastError)(DWORD error);
};

// The calls in use: the system's own until a test replaces them. Constant
// initialised, like all of the unit's state.
extern constinit ConsoleCalls consoleCalls;

} // namespace Qv518io::detail::system
