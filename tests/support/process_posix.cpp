#include "process.h"

#include "mapping_filter.h"

#include "streams.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Not declared by every system's unistd.h (macOS's).
extern char** environ;

// Built with large-file support (_FILE_OFFSET_BITS=64, which the build sets), so that offsets and
// sizes past 2 GiB hold on 32-bit systems too.
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits: build with _FILE_OFFSET_BITS=64");

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

int Fd(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

pid_t Pid(const Session& session)
{
    return static_cast<pid_t>(session.process);
}

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::string(std::strerror(errno)));
}

int Check(int result, const char* what)
{
    if (result < 0)
        Fail(what);
    return result;
}

int StatusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

// What a child says through `report` (the writing end of a pipe closed when the child starts its
// program) when a step before the start fails: the step, as the parent composed it before the fork,
// and the system's message. The child then ends.
[[noreturn]] void ReportAndEnd(int report, const std::string& step)
{
    const char* const message = std::strerror(errno);
    for (const std::string_view part :
         {std::string_view(step), std::string_view(": "), std::string_view(message)})
        if (write(report, part.data(), part.size()) < 0)
            break;
    _exit(127);
}

// What a child said through the reading end `report` before it started its program or ended: empty
// where it started it.
std::string ReportOf(int report)
{
    std::string said;
    char block[512];
    for (;;) {
        const ssize_t got = read(report, block, sizeof block);
        if (got > 0) {
            said.append(block, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return said;
    }
}

// A limit a child sets on itself before it starts its program, and the step it reports where the
// system refuses it.
struct Limit {
    int resource;
    rlim_t value;
    std::string step;
};

Limit LimitOf(int resource, const char* name, std::uint64_t value)
{
    const std::string step = std::string("setrlimit(") + name + ", " + std::to_string(value) + ")";
    // A limit that the system's type cannot hold would be set to another value: the row fails.
    const auto limit = static_cast<rlim_t>(value);
    if (limit != value || limit == RLIM_INFINITY)
        throw std::runtime_error(step + ": no such limit here");
    return {resource, limit, step};
}

// Sets `limit` on this (child) process, or reports through `report` that the system refused it.
void SetOrReport(int report, const Limit& limit)
{
    const rlimit values{limit.value, limit.value};
    if (setrlimit(limit.resource, &values) != 0)
        ReportAndEnd(report, limit.step);
}

// The words that start `program` with `arguments`, ending in a null pointer, for Exec: through the
// emulator when the programs are built for another machine (QV518_EMULATOR, a list of quoted
// words), which is how a test process that itself runs under the emulator starts them too; directly
// where `machines` says it is a program of this machine. Made before fork, as the child of a
// process with threads may not allocate; the words point into `program` and `arguments`.
std::vector<char*> CommandLine(const std::string& program,
                               const std::vector<std::string>& arguments = {},
                               bool machines = false)
{
    std::vector<char*> argv;
    if (!machines) {
        for (const char* word : kEmulator)
            argv.push_back(const_cast<char*>(word));
    }
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Starts the command `argv` (CommandLine) in place of this process, with the environment
// `environment` where that is given, and this process's otherwise. Allocates nothing.
[[noreturn]] void Exec(const std::vector<char*>& argv, int report = -1,
                       const std::string& step = {}, char* const* environment = nullptr)
{
    execve(argv[0], argv.data(), environment != nullptr ? environment : environ);
    if (report >= 0)
        ReportAndEnd(report, step);
    _exit(127);
}

// Reads what is there from the program into `seen`; false once its output has closed.
bool Drain(Session& session)
{
    char block[65536];
    const ssize_t got = read(Fd(session.fromProgram), block, sizeof block);
    if (got > 0) {
        session.seen.append(block, static_cast<std::size_t>(got));
        return true;
    }
    return got < 0 && (errno == EINTR || errno == EAGAIN);
}

int Remaining(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Every packet that arrives at `socket` until its other end is closed.
std::vector<std::string> ReceivePackets(int socket)
{
    std::vector<std::string> packets;
    std::string packet(1 << 16, '\0');
    for (;;) {
        const ssize_t got = recv(socket, packet.data(), packet.size(), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return packets;
        packets.emplace_back(packet.data(), static_cast<std::size_t>(got));
    }
}

// A file that holds `bytes` with `before` bytes of hole ahead of them and `after` behind, its
// offset at the first of `bytes`.
int FileWithHoles(const std::string& bytes, std::uint64_t before, std::uint64_t after)
{
    const int fd = Fd(FileHolding(""));
    const auto start = static_cast<off_t>(before);
    if (ftruncate(fd, start) != 0 || lseek(fd, start, SEEK_SET) != start)
        Fail("a hole before the input");
    WriteTo(fd, bytes);
    if (ftruncate(fd, start + static_cast<off_t>(bytes.size() + after)) != 0 ||
        lseek(fd, start, SEEK_SET) != start)
        Fail("a hole after the input");
    return fd;
}

void CloseSession(Session& session)
{
    if (session.toProgram >= 0 && session.toProgram != session.fromProgram)
        close(Fd(session.toProgram));
    if (session.fromProgram >= 0)
        close(Fd(session.fromProgram));
    session.toProgram = session.fromProgram = -1;
}

} // namespace

const std::vector<const char*> kEmulator = {QV518_EMULATOR};
const bool kUnderWine = false;
const bool kHasFullDevice = access("/dev/full", W_OK) == 0;

std::string ReasonFor(Failure failure)
{
    // The texts of glibc, musl and macOS alike.
    switch (failure) {
    case Failure::Unreadable:
        return "Is a directory"; // EISDIR
    case Failure::Full:
        return "No space left on device"; // ENOSPC
    case Failure::ClosedPipe:
        return "Broken pipe"; // EPIPE
    case Failure::Missing:
        return "Bad file descriptor"; // EBADF
    }
    return {};
}

namespace {

// What a child process says it found: it runs `step`, which writes its findings, if any, to the
// descriptor it is given, and ends. Empty where it said nothing.
template <typename Step> std::string AskAChild(Step step)
{
    const Pipe report = MakePipe();
    const pid_t pid = Check(fork(), "fork");
    if (pid == 0) {
        step(Fd(report.write));
        _exit(0);
    }
    close(Fd(report.write));
    const std::string said = ReportOf(Fd(report.read));
    close(Fd(report.read));
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return said;
}

// Writes `said` to `report`, from a child.
void Say(int report, const std::string& said)
{
    if (write(report, said.data(), said.size()) < 0)
        _exit(1);
}

} // namespace

std::string MemoryLimitMissing(std::size_t limit)
{
    const Limit addressSpace = LimitOf(RLIMIT_AS, "RLIMIT_AS", limit);
    const std::string notRefused = "a mapping of " + std::to_string(2 * limit) +
                                   " bytes is not refused under " + addressSpace.step;
    const std::string said = AskAChild([&](int report) {
        SetOrReport(report, addressSpace);
        // Twice the limit, never touched: only the address space counts.
        void* const mapped = mmap(nullptr, 2 * limit, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped != MAP_FAILED)
            Say(report, notRefused);
    });
    if (said.empty())
        return {};
    return "no address-space limit binds a program here: " + said;
}

std::string MappingFilterMissing()
{
    static const std::string missing = []() -> std::string {
        if (kMappingFilterMissing != nullptr)
            return kMappingFilterMissing;
        if (!kEmulator.empty())
            return "the programs run under an emulator, whose own mappings the refusal would judge";
        const std::string step = "the refusal of mappings with a descriptor";
        const std::string notRefused = "an anonymous mapping with the descriptor -2 is not refused";
        const std::string refused = "an anonymous mapping with the descriptor -1 is refused";
        return AskAChild([&](int report) {
            if (!RefuseAnonymousMappingsWithADescriptor())
                ReportAndEnd(report, step);
            const auto map = [](int fd) {
                return mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, fd,
                            0);
            };
            if (map(-2) != MAP_FAILED || errno != EINVAL)
                Say(report, notRefused);
            else if (map(-1) == MAP_FAILED)
                Say(report, refused);
        });
    }();
    return missing;
}

Outcome RunProcess(const std::string& program, const Streams& streams)
{
    int in = -1;
    Pipe feeder{-1, -1};
    switch (streams.inputKind) {
    case InputKind::File:
        in = FileWithHoles(streams.input, streams.holeBefore, streams.holeAfter);
        break;
    case InputKind::Pipe:
        feeder = MakePipe();
        in = Fd(feeder.read);
        break;
    case InputKind::Unreadable:
        in = Check(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC), "open /");
        break;
    case InputKind::Named:
        in = Check(open(streams.inputPath.c_str(), O_RDONLY | O_CLOEXEC),
                   ("open " + streams.inputPath).c_str());
        break;
    }

    int out = -1;
    int recorder = -1;
    switch (streams.outputKind) {
    case OutputKind::Captured:
        out = Fd(FileHolding(""));
        break;
    case OutputKind::Full:
        out = Check(open("/dev/full", O_WRONLY | O_CLOEXEC), "open /dev/full");
        break;
    case OutputKind::ClosedPipe: {
        const Pipe pipe = MakePipe();
        close(Fd(pipe.read));
        out = Fd(pipe.write);
        break;
    }
    case OutputKind::Missing:
        break;
    case OutputKind::Recorded: {
        const Pipe packets = MakePacketPipe();
        recorder = Fd(packets.read);
        out = Fd(packets.write);
        break;
    }
    }
    const int err = Fd(FileHolding(""));

    // The child says through this pipe which step failed before its program started; starting the
    // program closes it.
    std::vector<Limit> limits;
    if (streams.memoryLimit != 0)
        limits.push_back(LimitOf(RLIMIT_AS, "RLIMIT_AS", streams.memoryLimit));
    if (streams.fileSizeLimit != 0)
        limits.push_back(LimitOf(RLIMIT_FSIZE, "RLIMIT_FSIZE", streams.fileSizeLimit));
    if (streams.cpuSeconds != 0)
        limits.push_back(LimitOf(RLIMIT_CPU, "RLIMIT_CPU", streams.cpuSeconds));
    const std::string chrootStep = "chroot " + streams.root;
    const std::string filterStep = "the refusal of mappings with a descriptor";
    const std::string execStep = "execve " + program;
    // The row's variables, then the test's environment but for its locale: made before fork, as
    // the child of a process with threads may not allocate.
    std::vector<std::string> settings = streams.environment;
    for (char** setting = environ; *setting != nullptr; ++setting) {
        const std::string_view name(*setting, std::strcspn(*setting, "="));
        if (name != "LANG" && name != "LANGUAGE" && !name.starts_with("LC_"))
            settings.emplace_back(*setting);
    }
    std::vector<char*> environment;
    for (std::string& setting : settings)
        environment.push_back(setting.data());
    environment.push_back(nullptr);
    const Pipe report = MakePipe();
    const std::vector<char*> command = CommandLine(program, streams.arguments, streams.machinesOwn);
    const pid_t pid = Check(fork(), "fork");
    if (pid == 0) {
        const int said = Fd(report.write);
        dup2(in, 0);
        if (out >= 0)
            dup2(out, 1);
        else
            close(1);
        dup2(err, 2);
        for (const Limit& limit : limits)
            SetOrReport(said, limit);
        // Whatever the test process does with SIGPIPE, the program starts as the row says.
        signal(SIGPIPE, streams.brokenPipeIgnored ? SIG_IGN : SIG_DFL);
        if (streams.anonymousMappingsWithoutDescriptor && !RefuseAnonymousMappingsWithADescriptor())
            ReportAndEnd(said, filterStep);
        if (!streams.root.empty() && chroot(streams.root.c_str()) != 0)
            ReportAndEnd(said, chrootStep);
        if (!streams.root.empty() && chdir("/") != 0)
            ReportAndEnd(said, "chdir /");
        Exec(command, said, execStep, environment.data());
    }
    close(Fd(report.write));
    // The program alone holds the reading end of its input pipe and the writing end of its recorded
    // output, so that each wait below ends when the program does.
    if (streams.inputKind == InputKind::Pipe) {
        close(in);
        in = -1;
    }
    if (recorder >= 0) {
        close(out);
        out = -1;
    }

    // A program still running at the limit is killed, which ends whichever of the waits below the
    // test is in.
    std::atomic<const char*> waitingFor{"it to start"};
    const char* killedWhile = nullptr;
    Outcome outcome;
    int waitStatus = 0;
    std::string notStarted;
    {
        const Deadline deadline(streams.limit, [&] {
            killedWhile = waitingFor.load();
            kill(pid, SIGKILL);
        });
        notStarted = ReportOf(Fd(report.read));
        close(Fd(report.read));
        waitingFor = "it to take its input";
        if (streams.inputKind == InputKind::Pipe) {
            // The test feeds the pipe itself; the program may stop reading early, so a write it no
            // longer takes is not an error.
            const auto previous = std::signal(SIGPIPE, SIG_IGN);
            try {
                WriteTo(feeder.write, streams.input);
            } catch (const std::runtime_error&) {
            }
            close(Fd(feeder.write));
            std::signal(SIGPIPE, previous);
        }
        if (recorder >= 0) {
            waitingFor = "it to close its output";
            outcome.writes = ReceivePackets(recorder);
            close(recorder);
            for (const std::string& write : outcome.writes)
                outcome.out += write;
        }
        waitingFor = "it to end";
        while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
        }
    }
    if (killedWhile != nullptr || !notStarted.empty()) {
        // The rows after this one would wait as long, or start as they should not: the test ends
        // here.
        const std::string failure =
            !notStarted.empty() ? program + " was not started: " + notStarted
                                : program + " was still running after " + Duration(streams.limit) +
                                      ", the test waiting for " + killedWhile + ": killed";
        ADD_FAILURE() << failure;
        for (const int fd : {in, out, err})
            if (fd >= 0)
                close(fd);
        throw std::runtime_error(failure);
    }

    outcome.status = StatusOf(waitStatus);
    if (streams.outputKind == OutputKind::Captured)
        outcome.out = ContentsOf(out);
    outcome.err = ContentsOf(err);
    if (streams.inputKind == InputKind::File || streams.inputKind == InputKind::Named)
        outcome.inputOffset = lseek(in, 0, SEEK_CUR);
    for (const int fd : {in, out, err})
        if (fd >= 0)
            close(fd);
    return outcome;
}

Outcome RunInEmptyRoot(const std::string& program, const std::string& input)
{
    std::string root = TemporaryFolder() + "/qv518-root-XXXXXX";
    if (mkdtemp(root.data()) == nullptr)
        Fail("mkdtemp");
    const std::string copy = root + "/program";
    const int from = Check(open(program.c_str(), O_RDONLY | O_CLOEXEC), "open program");
    const std::string bytes = ContentsOf(from);
    close(from);
    const int to = Check(open(copy.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0755), "create copy");
    WriteTo(to, bytes);
    close(to);

    Streams streams;
    streams.input = input;
    streams.root = root;
    const Outcome outcome = RunProcess("/program", streams);
    unlink(copy.c_str());
    rmdir(root.c_str());
    return outcome;
}

Session StartOnPipes(const std::string& program)
{
    const Pipe input = MakePipe();
    const Pipe output = MakePipe();
    const std::vector<char*> command = CommandLine(program);
    const pid_t pid = Check(fork(), "fork");
    if (pid == 0) {
        dup2(Fd(input.read), 0);
        dup2(Fd(output.write), 1);
        Exec(command);
    }
    close(Fd(input.read));
    close(Fd(output.write));
    Session session;
    session.program = program;
    session.process = pid;
    session.toProgram = input.write;
    session.fromProgram = output.read;
    return session;
}

std::string TerminalMissing()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::string step;
    if (master < 0) {
        step = "posix_openpt";
    } else if (grantpt(master) != 0) {
        step = "grantpt";
    } else if (unlockpt(master) != 0) {
        step = "unlockpt";
    } else if (const char* const name = ptsname(master); name == nullptr) {
        step = "ptsname";
    } else if (const int terminal = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC); terminal < 0) {
        step = "open " + std::string(name);
    } else {
        close(terminal);
    }
    const int error = errno;
    if (master >= 0)
        close(master);
    if (step.empty())
        return {};
    // What a system says that has no pseudo-terminals, or none to open here: no devpts mounted
    // (ENODEV at /dev/ptmx, ENOENT where it is a link into /dev/pts), no driver, or no leave to use
    // them.
    switch (error) {
    case ENODEV:
    case ENOENT:
    case ENXIO:
    case ENOSYS:
    case EACCES:
    case EPERM:
        return "no pseudo-terminal to open here: " + step + ": " + std::strerror(error);
    default:
        errno = error;
        Fail("opening a pseudo-terminal: " + step);
    }
}

Session StartOnTerminal(const std::string& program)
{
    return StartOnTerminal(program, {});
}

Session StartOnTerminal(const std::string& program, const std::vector<std::string>& arguments)
{
    const int master = Check(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt");
    Check(grantpt(master), "grantpt");
    Check(unlockpt(master), "unlockpt");
    const std::string slavePath = ptsname(master);

    // The modes of a console as a person uses it: Enter sends CR, which the terminal turns into a
    // newline; typing is echoed; output newlines reach the screen as CR LF.
    const int slave = Check(open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC), "open slave");
    termios modes{};
    Check(tcgetattr(slave, &modes), "tcgetattr");
    modes.c_iflag |= ICRNL;
    modes.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);
    modes.c_oflag |= OPOST | ONLCR;
    modes.c_lflag |= ICANON | ECHO | ECHOE | ISIG;
    Check(tcsetattr(slave, TCSANOW, &modes), "tcsetattr");

    const std::vector<char*> command = CommandLine(program, arguments);
    const pid_t pid = Check(fork(), "fork");
    if (pid == 0) {
        setsid();
        const int terminal = open(slavePath.c_str(), O_RDWR);
        dup2(terminal, 0);
        dup2(terminal, 1);
        dup2(terminal, 2);
        Exec(command);
    }
    close(slave);
    Session session;
    session.program = program;
    session.process = pid;
    session.toProgram = master;
    session.fromProgram = master;
    return session;
}

bool WaitFor(Session& session, std::string_view expected, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!session.seen.ends_with(expected)) {
        pollfd ready{Fd(session.fromProgram), POLLIN, 0};
        if (poll(&ready, 1, Remaining(deadline)) <= 0 || !Drain(session))
            return session.seen.ends_with(expected);
    }
    return true;
}

bool StaysOpen(Session& session, std::chrono::milliseconds quiet)
{
    const auto deadline = Clock::now() + quiet;
    for (int left = Remaining(deadline); left > 0; left = Remaining(deadline)) {
        pollfd ready{Fd(session.fromProgram), POLLIN, 0};
        if (poll(&ready, 1, left) > 0 && !Drain(session))
            return false;
    }
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(Pid(session)), &info, WEXITED | WNOHANG | WNOWAIT);
    return info.si_pid == 0;
}

void Type(Session& session, std::string_view bytes, std::chrono::milliseconds timeout)
{
    // A program that takes nothing more is killed at the deadline, which ends the write: its end of
    // the pipe or terminal closes.
    std::atomic<bool> killed{false};
    {
        const Deadline deadline(timeout, [&] {
            killed = true;
            kill(Pid(session), SIGKILL);
        });
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        try {
            WriteTo(session.toProgram, bytes);
        } catch (const std::runtime_error&) {
            if (!killed) {
                std::signal(SIGPIPE, previous);
                throw;
            }
        }
        std::signal(SIGPIPE, previous);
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
    int waitStatus = 0;
    for (;;) {
        const pid_t done = waitpid(Pid(session), &waitStatus, WNOHANG);
        if (done == Pid(session))
            break;
        if (Remaining(deadline) == 0) {
            kill(Pid(session), SIGKILL);
            waitpid(Pid(session), &waitStatus, 0);
            session.process = -1;
            CloseSession(session);
            return -1;
        }
        pollfd ready{Fd(session.fromProgram), POLLIN, 0};
        if (poll(&ready, 1, 10) > 0)
            Drain(session);
    }
    session.process = -1;
    // Whatever the program wrote last is still in the pipe or on the screen.
    for (pollfd ready{Fd(session.fromProgram), POLLIN, 0};
         poll(&ready, 1, 0) > 0 && Drain(session);) {
    }
    CloseSession(session);
    return StatusOf(waitStatus);
}

Session::~Session()
{
    if (process != -1) {
        kill(Pid(*this), SIGKILL);
        while (waitpid(Pid(*this), nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    CloseSession(*this);
}

int Finish(Session& session, std::chrono::milliseconds timeout)
{
    if (session.toProgram != session.fromProgram) {
        close(Fd(session.toProgram));
        session.toProgram = -1;
    }
    return WaitForExit(session, timeout);
}

} // namespace testing_support
