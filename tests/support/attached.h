// Giving the library's standard input or output a stream of the test's for the length of a scope,
// whatever way the scope ends: a failed ASSERT returns early, and the next row must still find the
// library on the test process's own streams.
#pragma once

#include "streams.h"

#include <string>

namespace testing_support {

enum class Standard { Input, Output };
enum class Ownership { Owned, Borrowed };

// Makes `stream` the library's standard input or output (starting afresh, as AttachInput and
// AttachOutput do) until the end of the scope; then gives the library the test process's own stream
// back and closes `stream` where it is owned (which ends a pipe's feeder and waits for it).
class Attached {
  public:
    Attached(Standard which, StreamHandle stream, Ownership ownership = Ownership::Owned);
    ~Attached();
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

    StreamHandle Stream() const { return stream_; }
    // What the file attached holds now: what was written to it.
    std::string Contents() const { return ContentsOf(stream_); }

  private:
    Standard which_;
    StreamHandle stream_;
    Ownership ownership_;
};

// An empty file as the library's standard output, for the scope.
class CapturedOutput : public Attached {
  public:
    CapturedOutput() : Attached(Standard::Output, FileHolding("")) {}
};

} // namespace testing_support
