// System streams for the library's tests: files, pipes and streams that hand over their bytes in
// blocks of a chosen size, on any system.
#pragma once

#include "handle.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace testing_support {

using Qv518io::detail::StreamHandle;

// A file holding `bytes`, read from its start; gone once closed.
StreamHandle FileHolding(const std::string& bytes);
// The whole of what the file `stream` holds now.
std::string ContentsOf(StreamHandle stream);
// The offset at which the next read of the file `stream` starts.
std::int64_t OffsetOf(StreamHandle stream);

// The reading end of a pipe that another thread or process fills with `bytes` in writes of `piece`
// bytes, then closes. Closing the reading end (CloseStream) ends the feeder and waits for it. With
// `blocks`, every write is delivered by a read of its own (a packet socket, a message-mode pipe),
// so each boundary between pieces is a boundary between the blocks the reader sees; only where
// kHasBlockStreams holds.
StreamHandle PipeFedWith(const std::string& bytes, std::size_t piece, bool blocks = false);
// Whether streams that keep the blocks apart exist here (macOS has no packet sockets of its own).
extern const bool kHasBlockStreams;

// A pipe whose both ends the test holds.
struct Pipe {
    StreamHandle read;
    StreamHandle write;
};
Pipe MakePipe();
// A pair of connected packet sockets, as a pipe whose reads each deliver one write; both ends
// closed in the programs started. POSIX systems only, where kHasBlockStreams holds.
Pipe MakePacketPipe();
// The folder for temporary files: TMPDIR, or /tmp. POSIX systems only.
std::string TemporaryFolder();

// A pipe's writing end whose reading end is closed; writing there fails.
StreamHandle PipeWithoutReader();
// A stream every read of which fails (the error ReasonFor(Failure::Unreadable) names).
StreamHandle UnreadableStream();

// The test process's own standard input and output.
StreamHandle StandardInput();
StreamHandle StandardOutput();

void WriteTo(StreamHandle stream, std::string_view bytes);
// Closes `stream`; where it is the reading end of a pipe that PipeFedWith feeds, the feeder then
// ends and is waited for.
void CloseStream(StreamHandle stream);
// Ends every feeder still running, for a test program that ends at once: a feeding process left
// behind would hold the test's output open.
void EndFeeders();

} // namespace testing_support
