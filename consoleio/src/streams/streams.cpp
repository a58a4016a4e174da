#include "streams.h"

#include "scan.h"
#include "system.h"

#ifdef QV518_TESTING
#include "streams_testing.h"
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

namespace Qv518io::detail {

namespace {

constexpr char kCarriageReturn = 13;
constexpr char kCtrlZ = 26;

// Output this short is gathered into one buffer on the stack.
constexpr std::size_t kGatherLimit = 4096;

// The block holds the raw bytes of the last read, as the system gave them; ScanInput applies the
// line rules as they are taken. Offsets count raw bytes from where reading started, so that what
// was not consumed can be given back. A read straight into a text's room is held there in the same
// way while it is scanned, and what follows its line moves to the block.
//
// The streams' state is constant-initialised, so that the library works from any global constructor
// of a program, before or after its own objects: the standard streams are looked up at each use
// until a test attaches others.
struct InputStream {
    bool attached = false;
    StreamHandle stream = 0;      // when attached
    std::size_t begin = 0;        // the first raw byte of the last read not yet taken
    std::size_t end = 0;          // the raw bytes of the last read
    bool ended = false;           // no byte will be delivered any more
    int failure = 0;              // the error of the read that failed, until it is taken
    bool lost = false;            // a read failed: where the stream stands is not known
    std::uint64_t read = 0;       // raw bytes read from the system
    std::uint64_t blockStart = 0; // the offset of the last read's first byte
    std::uint64_t consumed = 0;   // the offset just after the last consumed byte
};

// The output stream's failure is outputFailure (below).
struct OutputStream {
    bool attached = false;
    StreamHandle stream = 0; // when attached
};

constinit char inputBlock[kReadLimit]{};
constinit InputStream input{};
constinit OutputStream output{};
constinit int outputFailure = 0;

StreamHandle InputHandle()
{
    return input.attached ? input.stream : system::StandardInput();
}

StreamHandle OutputHandle()
{
    return output.attached ? output.stream : system::StandardOutput();
}

// Reads the next bytes of the input into `into`, at most `size`, as the last read, and gives their
// count: 0 once the input has ended, at its end or by a failure, which is remembered.
std::size_t Fill(char* into, std::size_t size)
{
    const system::Transfer got = system::Read(InputHandle(), into, size);
    input.begin = input.end = 0;
    if (got.error != 0 || got.count == 0) {
        input.failure = got.error;
        input.lost = input.lost || got.error != 0;
        input.ended = true;
        return 0;
    }
    input.blockStart = input.read;
    input.read += got.count;
    input.end = got.count;
    return got.count;
}

// The line rules of the input, applied once, wherever the bytes lie: the block and the direct read
// differ only in where the bytes landed.
struct Scan {
    enum class Stop {
        Bytes,   // every byte given was used
        Newline, // a newline ended the line; it was used, not delivered
        CtrlZ,   // a Ctrl-Z byte ends the input; it and what follows are not used
        Room,    // a byte or newline to deliver is next, and the room is full
    };
    std::size_t used = 0;    // raw bytes used, carriage returns among them
    std::size_t written = 0; // bytes delivered into the room
    std::size_t kept = 0;    // raw bytes up to the last one delivered or the newline; 0 for none
    Stop stop = Stop::Bytes;
};

// Takes the raw bytes [from, from + count), as the system gave them, by the line rules (streams.h):
// every byte a line delivers goes into `out`, at most `room` of them. `out` may be `from` itself,
// the rules then applying in place (what is written never overtakes what is read). Stops as
// Scan::Stop says.
Scan ScanInput(const char* from, std::size_t count, char* out, std::size_t room)
{
    Scan scan;
    const char* in = from;
    const char* const end = from + count;
    for (;;) {
        // A run of bytes delivered as they are, as far as the room reaches.
        const char* const limit = in + std::min(static_cast<std::size_t>(end - in), room);
        const char* const stop =
            byte_scan::FindFirst<byte_scan::AnyOf<'\n', kCarriageReturn, kCtrlZ>>(in, limit);
        if (stop > in) {
            const auto run = static_cast<std::size_t>(stop - in);
            std::memmove(out, in, run);
            out += run;
            room -= run;
            scan.written += run;
            in = stop;
            scan.kept = static_cast<std::size_t>(in - from);
        }
        scan.used = static_cast<std::size_t>(in - from);
        if (in == end) {
            scan.stop = Scan::Stop::Bytes;
            return scan;
        }
        if (*in == kCarriageReturn) {
            ++in;
            continue;
        }
        if (*in == kCtrlZ) {
            scan.stop = Scan::Stop::CtrlZ;
            return scan;
        }
        if (room == 0) {
            scan.stop = Scan::Stop::Room;
            return scan;
        }
        // The newline: consumed, not delivered.
        ++in;
        scan.used = scan.kept = static_cast<std::size_t>(in - from);
        scan.stop = Scan::Stop::Newline;
        return scan;
    }
}

// Takes bytes of the last read, which lie at `bytes` (the block, or the room they were read into),
// by the line rules: the delivered ones go to `out`, at most `room` of them.
Scan TakeScanned(const char* bytes, char* out, std::size_t room)
{
    const Scan scan = ScanInput(bytes + input.begin, input.end - input.begin, out, room);
    if (scan.kept != 0)
        input.consumed = input.blockStart + input.begin + scan.kept;
    input.begin += scan.used;
    if (scan.stop == Scan::Stop::CtrlZ) {
        input.ended = true;
        input.begin = input.end;
    }
    return scan;
}

// Reads straight into `room` (`size` bytes, kDirectRoom or more), so that a long line is not copied
// twice, and takes the line's bytes there in place. What follows the line moves to the block, where
// the next take finds it as if it had been read there.
Scan TakeDirect(char* room, std::size_t size)
{
    Fill(room, std::min(size, kReadLimit));
    const Scan scan = TakeScanned(room, room, size);
    const std::size_t rest = input.end - input.begin;
    std::memcpy(inputBlock, room + input.begin, rest);
    input.blockStart += input.begin;
    input.begin = 0;
    input.end = rest;
    return scan;
}

// Writes all of `pieces`, one piece or many, retrying short writes, in as few calls as the system
// allows: one where it gathers them all (up to eight pieces on POSIX systems). After a short write
// the rest of the piece it stopped in goes out alone, then the pieces after it from where they lie.
// Gives 0, or the error code of the failure. Allocates nothing. Inline, so that the compiler puts
// it into Send, which every write goes through (bench/runs/ has the count).
inline int WriteAll(StreamHandle stream, std::span<const std::string_view> pieces) noexcept
{
    std::string_view rest; // after a short write, what is left of the piece it stopped in
    while (!pieces.empty()) {
        const system::Transfer put = rest.empty()
                                         ? system::Write(stream, pieces.data(), pieces.size())
                                         : system::Write(stream, &rest, 1);
        if (put.error != 0)
            return put.error;
        std::size_t count = put.count;
        if (!rest.empty()) {
            if (count < rest.size()) {
                rest.remove_prefix(count);
                continue;
            }
            count -= rest.size();
            rest = {};
            pieces = pieces.subspan(1);
        }
        while (!pieces.empty() && count >= pieces.front().size()) {
            count -= pieces.front().size();
            pieces = pieces.subspan(1);
        }
        if (count > 0)
            rest = pieces.front().substr(count);
    }
    return 0;
}

// Sends `pieces` to `stream`, each newline as system::kLineEnd. Output up to kGatherLimit bytes
// (all the programs ever write but a long reply quoted back) is gathered on the stack and leaves in
// one write call. Longer output goes out from where it lies; where newlines must be widened
// (Windows), it passes through the same stack buffer a part at a time. Allocates nothing.
int Send(StreamHandle stream, std::initializer_list<std::string_view> pieces) noexcept
{
    std::size_t total = 0;
    std::size_t newlines = 0;
    for (const std::string_view piece : pieces) {
        total += piece.size();
        if (system::kLineEnd.size() != 1)
            newlines += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
    }
    if (total == 0)
        return 0;
    const std::size_t size = total + newlines * (system::kLineEnd.size() - 1);
    if (newlines == 0 && size > kGatherLimit)
        return WriteAll(stream, std::span(pieces.begin(), pieces.size()));

    char gathered[kGatherLimit];
    std::size_t used = 0;
    int error = 0;
    auto flush = [&] {
        const std::string_view full(gathered, used);
        if (error == 0)
            error = WriteAll(stream, std::span(&full, 1));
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
                put(system::kLineEnd);
            }
        }
        put(piece);
    }
    flush();
    return error;
}

} // namespace

LinePart TakeLinePart(char* room, std::size_t size)
{
    std::size_t count = 0;
    while (count < size) {
        Scan scan;
        if (input.begin < input.end) {
            scan = TakeScanned(inputBlock, room + count, size - count);
        } else if (input.ended) {
            return {count, true};
        } else if (size - count >= kDirectRoom) {
            scan = TakeDirect(room + count, size - count);
        } else {
            Fill(inputBlock, kReadLimit);
            continue;
        }
        count += scan.written;
        if (scan.stop == Scan::Stop::Newline || scan.stop == Scan::Stop::CtrlZ)
            return {count, true};
    }
    return {count, false};
}

int ReadByte()
{
    char byte = 0;
    if (TakeLinePart(&byte, 1).count == 1)
        return static_cast<unsigned char>(byte);
    // Nothing delivered: the newline was consumed, or the input has ended.
    return input.ended ? -1 : '\n';
}

int OutputFailure() noexcept
{
    return outputFailure;
}

void WriteOutput(std::initializer_list<std::string_view> pieces)
{
    // Once output has failed, nothing more is tried: the failure stands and is reported at the end.
    if (outputFailure != 0)
        return;
    outputFailure = Send(OutputHandle(), pieces);
}

void WriteError(std::initializer_list<std::string_view> pieces) noexcept
{
    Send(system::StandardError(), pieces);
}

Failures TakeFailures()
{
    const Failures failures{input.failure, outputFailure};
    // Input that a failed read ended is read afresh; input that ended at its end or at a Ctrl-Z
    // byte stays ended.
    if (input.failure != 0) {
        input.failure = 0;
        input.ended = false;
    }
    outputFailure = 0;
    return failures;
}

void WriteFailure(std::string_view name, std::string_view what, int error) noexcept
{
    const StreamHandle stream = system::StandardError();
    const std::string_view head[] = {name, ": ", what, ": "};
    if (system::WriteErrorToConsole(stream, head, error))
        return;
    char room[system::kErrorTextRoom];
    Send(stream, {name, ": ", what, ": ", system::ErrorText(error, room), "\n"});
}

void GiveBackUnreadInput()
{
    if (input.lost || input.read == input.consumed)
        return;
    if (system::MoveBack(InputHandle(), input.read - input.consumed)) {
        input.read = input.blockStart = input.consumed;
        input.begin = input.end = 0;
    }
}

#ifdef QV518_TESTING
// What only the tests and fuzz targets call (streams_testing.h), in the library they build alone.

bool InputEnded()
{
    for (;;) {
        if (input.begin == input.end) {
            if (input.ended)
                return true;
            Fill(inputBlock, kReadLimit);
            continue;
        }
        // With no room, the scan steps over carriage returns and stops at the first byte or newline
        // to deliver, or at a Ctrl-Z byte.
        if (TakeScanned(inputBlock, nullptr, 0).stop != Scan::Stop::Bytes)
            return input.ended;
    }
}

int InputFailure()
{
    return input.failure;
}

std::string_view FailureReason(int error, std::span<char> room)
{
    return system::ErrorText(error, room);
}

void AttachInput(StreamHandle stream)
{
    system::ForgetInput();
    input = InputStream{};
    input.attached = true;
    input.stream = stream;
}

void AttachOutput(StreamHandle stream)
{
    output = OutputStream{true, stream};
    outputFailure = 0;
}

#endif

} // namespace Qv518io::detail
