// What the project's tests and fuzz targets use of the console streams,
// beside console.h: the unit's own operations never call these. Internal to
// the unit and not installed.
#pragma once

#include "console.h"
#include "handle.h"

namespace Qv518io::detail {

// Whether standard input has ended: no byte is left to deliver. Waits only
// when no byte is there; consumes nothing but carriage returns.
bool InputEnded();

// Reads standard input from `stream` from now on, starting afresh: nothing
// buffered, not at the end, no failure remembered.
void AttachInput(StreamHandle stream);
// Writes standard output to `stream` from now on, with no failure remembered.
void AttachOutput(StreamHandle stream);

} // namespace Qv518io::detail
