#include "attached.h"

#include "streams_testing.h"

namespace testing_support {

namespace {

void Attach(Standard which, StreamHandle stream)
{
    if (which == Standard::Input)
        Qv518io::detail::AttachInput(stream);
    else
        Qv518io::detail::AttachOutput(stream);
}

} // namespace

Attached::Attached(Standard which, StreamHandle stream, Ownership ownership)
    : which_(which), stream_(stream), ownership_(ownership)
{
    Attach(which_, stream_);
}

Attached::~Attached()
{
    Attach(which_, which_ == Standard::Input ? StandardInput() : StandardOutput());
    if (ownership_ == Ownership::Owned)
        CloseStream(stream_);
}

} // namespace testing_support
