#include "streams.h"

#include "deadline.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

namespace testing_support {

const bool kHasBlockStreams = true;

namespace {

HANDLE Native(StreamHandle stream)
{
    return reinterpret_cast<HANDLE>(stream);
}

StreamHandle Handle(HANDLE native)
{
    return reinterpret_cast<StreamHandle>(native);
}

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": error " + std::to_string(GetLastError()));
}

// A new temporary file, deleted once its last handle is closed.
HANDLE TemporaryFile(DWORD access)
{
    char folder[MAX_PATH + 1];
    char path[MAX_PATH + 1];
    if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "qv5", 0, path) == 0)
        Fail("temporary file name");
    const HANDLE file =
        CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        Fail("CreateFile");
    return file;
}

// A thread that feeds a pipe, and the reading end it feeds.
struct Feeder {
    HANDLE reading;
    std::thread thread;
};
// The feeders whose reading end is still open. Each is joined when its reading end is closed, never
// detached: with mingw-w64's POSIX threads, a std::thread that has ended before detach() is called
// hands its record back while its own exit callback can still find it, and that callback then tears
// down the next std::thread made with the record, whose body may never run; the pipe it was to fill
// and close stays open, and its reader waits for ever. Under wine, whose threads end slowly, it
// happens now and then.
std::vector<Feeder> feeders;

// Writes `bytes` to `pipe` in writes of `piece` bytes from a thread of its own, then closes it;
// stops early when the reader has gone.
void FeedFromThread(HANDLE reading, HANDLE pipe, std::string bytes, std::size_t piece, bool connect)
{
    feeders.push_back({reading, std::thread([pipe, bytes = std::move(bytes), piece, connect] {
                           if (connect)
                               ConnectNamedPipe(pipe, nullptr);
                           for (std::size_t at = 0; at < bytes.size();) {
                               DWORD put = 0;
                               const auto count =
                                   static_cast<DWORD>(std::min(piece, bytes.size() - at));
                               if (!WriteFile(pipe, bytes.data() + at, count, &put, nullptr))
                                   break;
                               at += put;
                           }
                           CloseHandle(pipe);
                       })});
}

} // namespace

StreamHandle FileHolding(const std::string& bytes)
{
    const HANDLE file = TemporaryFile(GENERIC_READ | GENERIC_WRITE);
    WriteTo(Handle(file), bytes);
    SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN);
    return Handle(file);
}

std::string ContentsOf(StreamHandle stream)
{
    const HANDLE file = Native(stream);
    LARGE_INTEGER kept{};
    SetFilePointerEx(file, LARGE_INTEGER{}, &kept, FILE_CURRENT);
    SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN);
    std::string bytes;
    char block[65536];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0)
        bytes.append(block, got);
    SetFilePointerEx(file, kept, nullptr, FILE_BEGIN);
    return bytes;
}

std::int64_t OffsetOf(StreamHandle stream)
{
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(Native(stream), LARGE_INTEGER{}, &at, FILE_CURRENT))
        return -1;
    return at.QuadPart;
}

StreamHandle PipeFedWith(const std::string& bytes, std::size_t piece, bool blocks)
{
    if (!blocks) {
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        if (!CreatePipe(&read, &write, nullptr, 0))
            Fail("CreatePipe");
        FeedFromThread(read, write, bytes, piece, false);
        return Handle(read);
    }
    // A message-mode pipe hands each write to one read of its own.
    static std::atomic<int> made{0};
    const std::string name = "\\\\.\\pipe\\qv518-test-" + std::to_string(GetCurrentProcessId()) +
                             "-" + std::to_string(made++);
    const HANDLE server =
        CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_MESSAGE | PIPE_WAIT, 1,
                         1 << 17, 1 << 17, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE)
        Fail("CreateNamedPipe");
    const HANDLE client = CreateFileA(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (client == INVALID_HANDLE_VALUE)
        Fail("open the pipe");
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!SetNamedPipeHandleState(client, &mode, nullptr, nullptr))
        Fail("message mode");
    FeedFromThread(client, server, bytes, piece, true);
    return Handle(client);
}

Pipe MakePipe()
{
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0))
        Fail("CreatePipe");
    return {Handle(read), Handle(write)};
}

StreamHandle PipeWithoutReader()
{
    const Pipe pipe = MakePipe();
    CloseStream(pipe.read);
    return pipe.write;
}

StreamHandle UnreadableStream()
{
    return Handle(TemporaryFile(GENERIC_WRITE));
}

StreamHandle StandardInput()
{
    return Handle(GetStdHandle(STD_INPUT_HANDLE));
}

StreamHandle StandardOutput()
{
    return Handle(GetStdHandle(STD_OUTPUT_HANDLE));
}

void WriteTo(StreamHandle stream, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD put = 0;
        if (!WriteFile(Native(stream), bytes.data(), static_cast<DWORD>(bytes.size()), &put,
                       nullptr))
            Fail("WriteFile");
        bytes.remove_prefix(put);
    }
}

void CloseStream(StreamHandle stream)
{
    CloseHandle(Native(stream));
    // A feeder still writing fails now that its reader has gone; one that never ends fails the row
    // within the row's limit.
    std::erase_if(feeders, [stream](Feeder& feeder) {
        if (feeder.reading != Native(stream))
            return false;
        JoinWithin(feeder.thread, "the thread feeding a pipe to end, its reading end closed");
        return true;
    });
}

void EndFeeders()
{
    // The feeders are threads of the test program, and end with it.
}

} // namespace testing_support
