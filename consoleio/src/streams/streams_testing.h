// What the project's tests and fuzz targets use of the standard streams, beside streams.h: the
// library's own operations never call these. The sizes the streams work in come with streams.h, so
// that tests shape their rows against the code's own steps. Internal to the library, and only in
// the library that the tests build alone (QV518_TESTING), which is never installed.
#pragma once

#include "handle.h"
#include "streams.h"

#include <span>
#include <string_view>

namespace Qv518io::detail {

// Whether standard input has ended: no byte is left to deliver. Waits only when no byte is there;
// consumes nothing but carriage returns.
bool InputEnded();

// The error code of the first read of standard input that failed since the failures were last taken
// (or since the start), or 0 when none did.
int InputFailure();

// The reason a failure line gives for an error code: the system's own text, without a line end, as
// a file or a pipe takes it (system::ErrorText), in `room` (at least 64 bytes) or in the system's
// own storage.
std::string_view FailureReason(int error, std::span<char> room);

// Reads standard input from `stream` from now on, starting afresh: nothing buffered, not at the
// end, no failure remembered.
void AttachInput(StreamHandle stream);
// Writes standard output to `stream` from now on, with no failure remembered.
void AttachOutput(StreamHandle stream);

} // namespace Qv518io::detail
