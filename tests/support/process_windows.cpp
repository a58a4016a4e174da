#include "process.h"

#include "streams.h"

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

namespace testing_support {

// Wine's own ntdll says its version; Windows' has no such call.
const bool kUnderWine =
    GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
// Under wine, drive Z: is Linux's root.
const bool kHasFullDevice = kUnderWine;
const std::vector<const char*> kEmulator; // wine starts Windows programs itself

std::string MappingFilterMissing()
{
    return "Windows maps no memory through mmap";
}

std::string MemoryLimitMissing(std::size_t)
{
    return "no address-space limit to set on a single program here (Windows has none)";
}

namespace {

using Clock = std::chrono::steady_clock;

HANDLE Native(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": error " + std::to_string(GetLastError()));
}

// The path of a program as Windows opens it: a path from the build's own file system, as the tests
// are given it under wine, lies on drive Z:.
std::string WindowsPath(std::string path)
{
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string Quoted(const std::string& argument)
{
    return "\"" + argument + "\"";
}

// An inheritable copy of `handle` for a child (nullptr stays nullptr).
HANDLE ForChild(HANDLE handle)
{
    if (handle == nullptr)
        return nullptr;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        Fail("DuplicateHandle");
    return copy;
}

// The environment block of this process with `added` (each NAME=VALUE) after its variables.
std::string EnvironmentWith(const std::vector<std::string>& added)
{
    char* const strings = GetEnvironmentStringsA();
    if (strings == nullptr)
        Fail("GetEnvironmentStrings");
    std::string block;
    for (const char* variable = strings; *variable != '\0'; variable += strlen(variable) + 1)
        block.append(variable, strlen(variable) + 1);
    FreeEnvironmentStringsA(strings);
    for (const std::string& variable : added)
        block.append(variable.c_str(), variable.size() + 1);
    block.push_back('\0');
    return block;
}

// Starts `program` with the given standard handles, and no other: the copies made for it are
// inheritable only while it starts, and the start names them as the only handles it inherits
// (PROC_THREAD_ATTRIBUTE_HANDLE_LIST), so that no child holds another's pipe open, whatever else of
// the test process is inheritable. Its environment is this process's, `environment` added.
HANDLE Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, HANDLE in, HANDLE out, HANDLE err)
{
    const std::string path = WindowsPath(program);
    std::string commandLine = Quoted(path);
    for (const std::string& argument : arguments)
        commandLine += " " + Quoted(argument);

    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = ForChild(in);
    startup.StartupInfo.hStdOutput = ForChild(out);
    startup.StartupInfo.hStdError = ForChild(err);
    std::vector<HANDLE> inherited;
    for (const HANDLE copy : {startup.StartupInfo.hStdInput, startup.StartupInfo.hStdOutput,
                              startup.StartupInfo.hStdError})
        if (copy != nullptr)
            inherited.push_back(copy);

    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> list(listSize);
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &listSize))
        Fail("InitializeProcThreadAttributeList");
    if (!inherited.empty() &&
        !UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                   nullptr))
        Fail("UpdateProcThreadAttribute");

    std::string block = environment.empty() ? std::string() : EnvironmentWith(environment);
    PROCESS_INFORMATION started{};
    // Under wine a start now and then fails with an internal error that a second try does not meet;
    // anything else fails the test at once.
    BOOL made = FALSE;
    for (int attempt = 0; attempt < 5 && !made; ++attempt) {
        if (attempt > 0) {
            if (GetLastError() != ERROR_INTERNAL_ERROR)
                break;
            Sleep(100);
        }
        made =
            CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, !inherited.empty(),
                           EXTENDED_STARTUPINFO_PRESENT, block.empty() ? nullptr : block.data(),
                           nullptr, &startup.StartupInfo, &started);
    }
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(startup.lpAttributeList);
    for (const HANDLE copy : inherited)
        CloseHandle(copy);
    if (!made) {
        SetLastError(error);
        Fail("CreateProcess " + path);
    }
    CloseHandle(started.hThread);
    return started.hProcess;
}

int ExitCodeOf(HANDLE process)
{
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return static_cast<int>(code);
}

int Remaining(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Reads whatever has arrived from the program into `seen`; false once its output has closed.
bool Drain(Session& session)
{
    DWORD available = 0;
    if (!PeekNamedPipe(Native(session.fromProgram), nullptr, 0, nullptr, &available, nullptr))
        return false;
    if (available > 0) {
        std::string block(available, '\0');
        DWORD got = 0;
        if (!ReadFile(Native(session.fromProgram), block.data(), available, &got, nullptr))
            return false;
        session.seen.append(block, 0, got);
    }
    return true;
}

void CloseSession(Session& session)
{
    for (std::intptr_t* handle : {&session.toProgram, &session.fromProgram}) {
        if (*handle != -1)
            CloseHandle(Native(*handle));
        *handle = -1;
    }
    if (session.process != -1)
        CloseHandle(Native(session.process));
    session.process = -1;
}

} // namespace

std::string ReasonFor(Failure failure)
{
    switch (failure) {
    case Failure::Unreadable: // ERROR_ACCESS_DENIED
        return kUnderWine ? "Access denied." : "Access is denied.";
    case Failure::Full: // ERROR_DISK_FULL
        return kUnderWine ? "Disk full." : "There is not enough space on the disk.";
    case Failure::ClosedPipe: // ERROR_NO_DATA
        return kUnderWine ? "Pipe closed." : "The pipe is being closed.";
    case Failure::Missing: // ERROR_INVALID_HANDLE
        return kUnderWine ? "Invalid handle." : "The handle is invalid.";
    }
    return {};
}

Outcome RunProcess(const std::string& program, const Streams& streams)
{
    HANDLE in = nullptr;
    HANDLE feeder = nullptr;
    switch (streams.inputKind) {
    case InputKind::File:
        in = Native(FileHolding(streams.input));
        break;
    case InputKind::Pipe: {
        const Pipe pipe = MakePipe();
        in = Native(pipe.read);
        feeder = Native(pipe.write);
        break;
    }
    case InputKind::Unreadable:
        in = Native(UnreadableStream());
        break;
    case InputKind::Named:
        throw std::runtime_error("a named input is for POSIX systems only");
    }

    HANDLE out = nullptr;
    switch (streams.outputKind) {
    case OutputKind::Captured:
        out = Native(FileHolding(""));
        break;
    case OutputKind::Full:
        out = CreateFileA("Z:\\dev\\full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (out == INVALID_HANDLE_VALUE)
            Fail("open Z:\\dev\\full");
        break;
    case OutputKind::ClosedPipe:
        out = Native(PipeWithoutReader());
        break;
    case OutputKind::Missing:
        break;
    case OutputKind::Recorded:
        throw std::logic_error("write calls are recorded on POSIX systems only");
    }
    const HANDLE err = Native(FileHolding(""));

    const HANDLE process = Start(program, streams.arguments, streams.environment, in, out, err);
    bool killed = false;
    {
        // A program still running at the limit is killed, which ends the wait for it, and with it
        // the feed of its input.
        const Deadline deadline(streams.limit, [&] {
            killed = true;
            TerminateProcess(process, 1);
        });
        if (feeder != nullptr) {
            std::thread writer([feeder, &streams] {
                std::string_view left = streams.input;
                DWORD put = 0;
                while (!left.empty() && WriteFile(feeder, left.data(),
                                                  static_cast<DWORD>(left.size()), &put, nullptr))
                    left.remove_prefix(put);
                CloseHandle(feeder);
            });
            WaitForSingleObject(process, INFINITE);
            // The program may have ended without reading all; closing the read end lets the writer
            // give up.
            CloseHandle(in);
            in = nullptr;
            JoinWithin(writer, "the thread feeding " + program +
                                   "'s input to end, the program "
                                   "having ended and the pipe's reading end closed");
        } else {
            WaitForSingleObject(process, INFINITE);
        }
    }
    if (killed) {
        // The rows after this one would wait as long: the test ends here.
        const std::string failure = program + " was still running after " +
                                    Duration(streams.limit) +
                                    ", the test waiting for it to end: killed";
        ADD_FAILURE() << failure;
        CloseHandle(process);
        for (const HANDLE handle : {in, out, err})
            if (handle != nullptr)
                CloseHandle(handle);
        throw std::runtime_error(failure);
    }

    Outcome outcome;
    outcome.status = ExitCodeOf(process);
    CloseHandle(process);
    if (streams.outputKind == OutputKind::Captured)
        outcome.out = ContentsOf(reinterpret_cast<StreamHandle>(out));
    outcome.err = ContentsOf(reinterpret_cast<StreamHandle>(err));
    if (streams.inputKind == InputKind::File)
        outcome.inputOffset = OffsetOf(reinterpret_cast<StreamHandle>(in));
    for (const HANDLE handle : {in, out, err})
        if (handle != nullptr)
            CloseHandle(handle);
    return outcome;
}

Session StartOnPipes(const std::string& program)
{
    const Pipe input = MakePipe();
    const Pipe output = MakePipe();
    const HANDLE process = Start(program, {}, {}, Native(input.read), Native(output.write),
                                 GetStdHandle(STD_ERROR_HANDLE));
    CloseStream(input.read);
    CloseStream(output.write);
    Session session;
    session.program = program;
    session.process = reinterpret_cast<std::intptr_t>(process);
    session.toProgram = input.write;
    session.fromProgram = output.read;
    return session;
}

Session StartOnTerminal(const std::string&)
{
    throw std::logic_error("no pseudo-terminal on Windows");
}

Session StartOnTerminal(const std::string&, const std::vector<std::string>&)
{
    throw std::logic_error("no pseudo-terminal on Windows");
}

std::string TerminalMissing()
{
    return "no pseudo-terminal on Windows (wine's console is played by wine_test.py)";
}

bool WaitFor(Session& session, std::string_view expected, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!session.seen.ends_with(expected)) {
        if (!Drain(session) || Remaining(deadline) == 0)
            return session.seen.ends_with(expected);
        Sleep(1);
    }
    return true;
}

bool StaysOpen(Session& session, std::chrono::milliseconds quiet)
{
    const auto deadline = Clock::now() + quiet;
    while (Remaining(deadline) > 0) {
        if (!Drain(session))
            return false;
        Sleep(5);
    }
    return WaitForSingleObject(Native(session.process), 0) == WAIT_TIMEOUT;
}

void Type(Session& session, std::string_view bytes, std::chrono::milliseconds timeout)
{
    // A program that takes nothing more is ended at the deadline, which ends the write: its end of
    // the pipe closes.
    std::atomic<bool> killed{false};
    {
        const Deadline deadline(timeout, [&] {
            killed = true;
            TerminateProcess(Native(session.process), 1);
        });
        try {
            WriteTo(session.toProgram, bytes);
        } catch (const std::runtime_error&) {
            if (!killed)
                throw;
        }
    }
    if (killed) {
        const std::string failure = session.program + " had not taken what was typed after " +
                                    Duration(timeout) + ": killed";
        ADD_FAILURE() << failure;
        throw std::runtime_error(failure);
    }
}

int WaitForExit(Session& session, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (WaitForSingleObject(Native(session.process), 10) == WAIT_TIMEOUT) {
        Drain(session);
        if (Remaining(deadline) == 0) {
            TerminateProcess(Native(session.process), 1);
            CloseSession(session);
            return -1;
        }
    }
    // Whatever the program wrote last is still in the pipe.
    while (Drain(session)) {
        DWORD available = 0;
        if (!PeekNamedPipe(Native(session.fromProgram), nullptr, 0, nullptr, &available, nullptr) ||
            available == 0)
            break;
    }
    const int status = ExitCodeOf(Native(session.process));
    CloseSession(session);
    return status;
}

Session::~Session()
{
    if (process != -1) {
        TerminateProcess(Native(process), 1);
        WaitForSingleObject(Native(process), 10'000);
    }
    CloseSession(*this);
}

int Finish(Session& session, std::chrono::milliseconds timeout)
{
    CloseStream(session.toProgram);
    session.toProgram = -1;
    return WaitForExit(session, timeout);
}

} // namespace testing_support
