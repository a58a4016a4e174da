#include "console.h"

#include "scan.h"
#include "system.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace Qv518io::detail {

namespace {

constexpr char kCarriageReturn = 13;
constexpr char kEndOfText = 26;

// A pipe hands over at most its capacity per read; a file fills the block.
constexpr std::size_t kInputBlock = 256 * 1024;
// Room at least this large is filled by the system directly.
constexpr std::size_t kDirectRoom = 64 * 1024;
// Output this short is gathered into one buffer on the stack.
constexpr std::size_t kGatherLimit = 4096;

// The block holds raw bytes as the system gave them, cut at a byte 26;
// carriage returns are stepped over as they come up. Offsets count raw bytes
// from where reading started, so that what was not consumed can be given back.
//
// The streams' state is constant-initialised, so that the unit works from any
// global constructor of a program, before or after its own objects: the
// standard streams are looked up at each use until a test attaches others.
struct InputStream {
    bool attached = false;
    StreamHandle stream = 0; // when attached
    std::size_t begin = 0;   // the first byte of the block not consumed or stepped over
    std::size_t end = 0;     // the bytes of the block that may be delivered
    bool ended = false;
    int failure = 0;
    std::uint64_t read = 0;       // raw bytes read from the system
    std::uint64_t blockStart = 0; // the offset of the block's first byte
    std::uint64_t consumed = 0;   // the offset just after the last consumed byte
};

struct OutputStream {
    bool attached = false;
    StreamHandle stream = 0; // when attached
    int failure = 0;
};

constinit char inputBlock[kInputBlock]{};
constinit InputStream input{};
constinit OutputStream output{};

StreamHandle InputHandle()
{
    return input.attached ? input.stream : system::StandardInput();
}

StreamHandle OutputHandle()
{
    return output.attached ? output.stream : system::StandardOutput();
}

void StepOverCarriageReturns()
{
    while (input.begin < input.end && inputBlock[input.begin] == kCarriageReturn)
        ++input.begin;
}

// The part of `count` raw bytes at `bytes` that may be delivered: all of
// them, or those before a byte 26, which ends the input.
std::size_t Deliverable(const char* bytes, std::size_t count)
{
    if (const void* stop = std::memchr(bytes, kEndOfText, count)) {
        input.ended = true;
        return static_cast<std::size_t>(static_cast<const char*>(stop) - bytes);
    }
    return count;
}

// Reads the next block of input, returning as soon as any byte to deliver
// arrived. Gives false, with the stream at its end, when none will come.
bool Refill()
{
    while (!input.ended) {
        input.blockStart = input.read;
        input.begin = input.end = 0;
        const system::Transfer got = system::Read(InputHandle(), inputBlock, kInputBlock);
        if (got.error != 0) {
            input.failure = got.error;
            input.ended = true;
        } else if (got.count == 0) {
            input.ended = true;
        } else {
            input.read += got.count;
            input.end = Deliverable(inputBlock, got.count);
            StepOverCarriageReturns();
            if (input.begin < input.end)
                return true;
        }
    }
    return false;
}

void MarkConsumed(std::uint64_t offset)
{
    input.consumed = offset;
}

// One read from the system straight into `room`, for the rest of a line:
// carriage returns are dropped in place, and whatever came after the newline
// goes to the block.
LinePart ReadLineDirect(char* room, std::size_t size)
{
    const std::uint64_t start = input.read;
    const system::Transfer got = system::Read(InputHandle(), room, std::min(size, kInputBlock));
    if (got.error != 0 || got.count == 0) {
        input.failure = got.error;
        input.ended = true;
        return {0, true};
    }
    input.read += got.count;

    const char* in = room;
    const char* const end = room + got.count;
    char* out = room;
    for (;;) {
        const char* stop = FindFirstOf<'\n', kCarriageReturn, kEndOfText>(in, end);
        if (stop > in) {
            std::memmove(out, in, static_cast<std::size_t>(stop - in));
            out += stop - in;
            MarkConsumed(start + static_cast<std::uint64_t>(stop - room));
        }
        if (stop == end)
            return {static_cast<std::size_t>(out - room), false};
        if (*stop == kEndOfText) {
            input.ended = true;
            return {static_cast<std::size_t>(out - room), true};
        }
        if (*stop == '\n') {
            const char* const rest = stop + 1;
            MarkConsumed(start + static_cast<std::uint64_t>(rest - room));
            const auto left = static_cast<std::size_t>(end - rest);
            std::memcpy(inputBlock, rest, left);
            input.blockStart = start + static_cast<std::uint64_t>(rest - room);
            input.begin = 0;
            input.end = Deliverable(inputBlock, left);
            return {static_cast<std::size_t>(out - room), true};
        }
        in = stop + 1; // a carriage return
    }
}

// Writes all of `bytes`, retrying short writes. Gives 0, or the error code of
// the failure.
int WriteAll(StreamHandle stream, std::string_view bytes) noexcept
{
    while (!bytes.empty()) {
        const system::Transfer put = system::Write(stream, &bytes, 1);
        if (put.error != 0)
            return put.error;
        bytes.remove_prefix(put.count);
    }
    return 0;
}

// Writes all of `pieces`, retrying short writes, as few calls as the system
// allows: one where it gathers them all (up to eight pieces on POSIX
// systems). Gives 0, or the error code of the failure. Allocates nothing.
int WriteAll(StreamHandle stream, std::span<const std::string_view> pieces) noexcept
{
    constexpr std::size_t kBatch = 8;
    std::string_view batch[kBatch];
    std::size_t held = 0;
    for (;;) {
        for (; held < kBatch && !pieces.empty(); pieces = pieces.subspan(1))
            batch[held++] = pieces.front();
        if (held == 0)
            return 0;
        const system::Transfer put = system::Write(stream, batch, held);
        if (put.error != 0)
            return put.error;
        std::size_t done = put.count;
        std::size_t written = 0;
        for (; written < held && done >= batch[written].size(); ++written)
            done -= batch[written].size();
        if (written < held)
            batch[written].remove_prefix(done);
        std::move(batch + written, batch + held, batch);
        held -= written;
    }
}

// Sends `pieces` to `stream`, each newline as kLineEnd. Output up to
// kGatherLimit bytes (all the programs ever write but a long reply quoted
// back) is gathered on the stack and leaves in one write call. Longer output
// goes out from where it lies; where newlines must be widened (Windows), it
// passes through the same stack buffer a part at a time. Allocates nothing.
int Send(StreamHandle stream, std::initializer_list<std::string_view> pieces) noexcept
{
    std::size_t total = 0;
    std::size_t newlines = 0;
    for (const std::string_view piece : pieces) {
        total += piece.size();
        if (kLineEnd.size() != 1)
            newlines += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
    }
    if (total == 0)
        return 0;
    const std::size_t size = total + newlines * (kLineEnd.size() - 1);
    if (newlines == 0 && size > kGatherLimit)
        return WriteAll(stream, std::span(pieces.begin(), pieces.size()));

    char gathered[kGatherLimit];
    std::size_t used = 0;
    int error = 0;
    auto flush = [&] {
        if (error == 0)
            error = WriteAll(stream, std::string_view(gathered, used));
        used = 0;
    };
    // Copies `bytes` into the buffer, sending it on whenever it is full.
    auto put = [&](std::string_view bytes) {
        while (!bytes.empty()) {
            if (used == kGatherLimit)
                flush();
            const std::size_t count = std::min(bytes.size(), kGatherLimit - used);
            std::memcpy(gathered + used, bytes.data(), count);
            used += count;
            bytes.remove_prefix(count);
        }
    };
    for (std::string_view piece : pieces) {
        if (newlines != 0) {
            for (std::size_t at; (at = piece.find('\n')) != std::string_view::npos;
                 piece.remove_prefix(at + 1)) {
                put(piece.substr(0, at));
                put(kLineEnd);
            }
        }
        put(piece);
    }
    flush();
    return error;
}

} // namespace

std::string_view InputChunk()
{
    StepOverCarriageReturns();
    if (input.begin == input.end && !Refill())
        return {};
    const char* const from = inputBlock + input.begin;
    const auto size = input.end - input.begin;
    const void* const stop = std::memchr(from, kCarriageReturn, size);
    return {from, stop == nullptr
                      ? size
                      : static_cast<std::size_t>(static_cast<const char*>(stop) - from)};
}

void ConsumeInput(std::size_t count)
{
    if (count == 0)
        return;
    input.begin += count;
    MarkConsumed(input.blockStart + input.begin);
}

int ReadByte()
{
    const std::string_view chunk = InputChunk();
    if (chunk.empty())
        return -1;
    ConsumeInput(1);
    return static_cast<unsigned char>(chunk.front());
}

LinePart TakeLinePart(char* room, std::size_t size)
{
    LinePart part;
    while (part.count < size) {
        StepOverCarriageReturns();
        if (input.begin == input.end) {
            if (input.ended) {
                part.complete = true;
                return part;
            }
            if (size - part.count >= kDirectRoom) {
                const LinePart direct = ReadLineDirect(room + part.count, size - part.count);
                part.count += direct.count;
                if (direct.complete) {
                    part.complete = true;
                    return part;
                }
                continue;
            }
            if (!Refill())
                continue;
        }
        const char* const from = inputBlock + input.begin;
        const char* const limit = from + std::min(input.end - input.begin, size - part.count);
        const char* const stop = FindFirstOf<'\n', kCarriageReturn>(from, limit);
        const auto count = static_cast<std::size_t>(stop - from);
        std::memcpy(room + part.count, from, count);
        part.count += count;
        ConsumeInput(count);
        if (stop < limit && *stop == '\n') {
            ConsumeInput(1);
            part.complete = true;
            return part;
        }
    }
    return part;
}

void WriteOutput(std::initializer_list<std::string_view> pieces)
{
    // Once output has failed, nothing more is tried: the failure stands and
    // is reported at the end.
    if (output.failure != 0)
        return;
    output.failure = Send(OutputHandle(), pieces);
}

void WriteError(std::initializer_list<std::string_view> pieces) noexcept
{
    Send(system::StandardError(), pieces);
}

int InputFailure()
{
    return input.failure;
}

int OutputFailure()
{
    return output.failure;
}

std::string_view ErrorText(int error, std::span<char> room)
{
    return system::ErrorText(error, room);
}

void GiveBackUnreadInput()
{
    if (input.failure != 0 || input.read == input.consumed)
        return;
    if (system::MoveBack(InputHandle(), input.read - input.consumed)) {
        input.read = input.blockStart = input.consumed;
        input.begin = input.end = 0;
    }
}

void AttachInput(StreamHandle stream)
{
    input = InputStream{};
    input.attached = true;
    input.stream = stream;
}

void AttachOutput(StreamHandle stream)
{
    output = OutputStream{};
    output.attached = true;
    output.stream = stream;
}

} // namespace Qv518io::detail
