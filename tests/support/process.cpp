/*
 * Starts programs with fork and execv for tests, either run to their end or held open in a
 * Session. A one-shot run gives the program memory files or opened paths as its streams and reads
 * the results after it exits, or collects its output as packets while it runs. A Session is
 * started on pipes or a pseudo-terminal, then typed to and polled. What arrives gathers in its
 * seen text, which the waiting functions share. WaitForExit, or Finish, comes last, since it reaps
 * the process and closes the descriptors.
 */
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::string(std::strerror(errno)));
}

// Passes a good result through, so a system call can be wrapped where its value is used. A
// negative one throws while errno still belongs to that call.
int Check(int result, const char* what)
{
    if (result < 0)
        Fail(what);
    return result;
}

void WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            Fail("write");
        // A write may take only part of the bytes: if 3 of 10 went out, the next round sends the
        // other 7.
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

// A memory file holding `bytes`, positioned at its start.
int MemoryFile(std::string_view bytes)
{
    const int fd = Check(memfd_create("stream", MFD_CLOEXEC), "memfd_create");
    WriteAll(fd, bytes);
    // A child shares this offset through its inherited descriptor, so without the rewind it would
    // find end of file at once.
    Check(static_cast<int>(lseek(fd, 0, SEEK_SET)), "lseek");
    return fd;
}

std::string ReadWhole(int fd)
{
    std::string bytes;
    char block[65536];
    off_t at = 0;
    for (;;) {
        // Reads at explicit positions from 0, because the shared offset stands wherever the
        // child's writes left it.
        const ssize_t got = pread(fd, block, sizeof block, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return bytes;
        bytes.append(block, static_cast<std::size_t>(got));
        at += got;
    }
}

// Follows the shell's convention: exit code 3 gives 3, while death by SIGKILL (9) gives 137.
int StatusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& arguments = {})
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process, which would otherwise run or be flushed twice.
    _exit(127);
}

// Reads what is there from the program into `seen`; false once its output
// has closed.
bool Drain(Session& session)
{
    char block[65536];
    const ssize_t got = read(session.fromProgram, block, sizeof block);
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

void CloseSession(Session& session)
{
    // On a terminal both fields hold the same descriptor, which must be closed only once.
    if (session.toProgram >= 0 && session.toProgram != session.fromProgram)
        close(session.toProgram);
    if (session.fromProgram >= 0)
        close(session.fromProgram);
    session.toProgram = session.fromProgram = -1;
}

} // namespace

Outcome RunProcess(const std::string& program, const Streams& streams)
{
    const int in = streams.inputPath.empty()
                       ? MemoryFile(streams.input)
                       : Check(open(streams.inputPath.c_str(), O_RDONLY | O_CLOEXEC), "open input");
    const int out =
        streams.closeOutput ? -1
        : streams.outputPath.empty()
            ? MemoryFile("")
            : Check(open(streams.outputPath.c_str(), O_WRONLY | O_CLOEXEC), "open output");
    const int err = MemoryFile("");

    const pid_t pid = Check(fork(), "fork");
    if (pid == 0) {
        // The copies dup2 makes lose the close-on-exec flag, so the program keeps 0, 1 and 2 while
        // the originals vanish at execv.
        dup2(in, 0);
        if (out >= 0)
            dup2(out, 1);
        else
            close(1);
        dup2(err, 2);
        // Set after the fork so that it binds the child alone; the limit survives execv.
        if (streams.memoryLimit != 0) {
            const rlimit limit{streams.memoryLimit, streams.memoryLimit};
            setrlimit(RLIMIT_AS, &limit);
        }
        Exec(program, streams.arguments);
    }
    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }

    Outcome outcome;
    outcome.status = StatusOf(waitStatus);
    // A file named by outputPath is open for writing only, so out stays empty for it.
    if (out >= 0 && streams.outputPath.empty())
        outcome.out = ReadWhole(out);
    outcome.err = ReadWhole(err);
    close(in);
    if (out >= 0)
        close(out);
    close(err);
    return outcome;
}

std::vector<std::string> RunRecordingWrites(const std::string& program, const std::string& input)
{
    const int in = MemoryFile(input);
    int ends[2];
    // Sequenced packets keep write boundaries: writes of "ab" and "c" arrive as two entries, where
    // a pipe could merge them.
    Check(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), "socketpair");
    const pid_t pid = Check(fork(), "fork");
    if (pid == 0) {
        dup2(in, 0);
        dup2(ends[1], 1);
        Exec(program);
    }
    // While the test held this end too, recv would never report that the program's output had
    // closed.
    close(ends[1]);
    close(in);

    std::vector<std::string> writes;
    std::string packet(1 << 16, '\0');
    for (;;) {
        const ssize_t got = recv(ends[0], packet.data(), packet.size(), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        writes.emplace_back(packet.data(), static_cast<std::size_t>(got));
    }
    close(ends[0]);
    // Reaped only after the output is drained; waiting first could hang on a program blocked by a
    // full socket.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return writes;
}

Session StartOnPipes(const std::string& program)
{
    int input[2];
    int output[2];
    Check(pipe2(input, O_CLOEXEC), "pipe");
    Check(pipe2(output, O_CLOEXEC), "pipe");
    const pid_t pid = Check(fork(), "fork");
    if (pid == 0) {
        dup2(input[0], 0);
        dup2(output[1], 1);
        Exec(program);
    }
    // Dropping the child's ends here lets the test see end of file once the program's output
    // closes.
    close(input[0]);
    close(output[1]);
    Session session;
    session.pid = pid;
    session.toProgram = input[1];
    session.fromProgram = output[0];
    return session;
}

Session StartOnTerminal(const std::string& program)
{
    const int master = Check(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt");
    Check(grantpt(master), "grantpt");
    Check(unlockpt(master), "unlockpt");
    // Copied into a string because ptsname returns a static buffer.
    const std::string slavePath = ptsname(master);

    // The modes of a console as a person uses it: Enter sends CR, which the
    // terminal turns into a newline; typing is echoed; output newlines reach
    // the screen as CR LF.
    const int slave = Check(open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC), "open slave");
    termios modes{};
    Check(tcgetattr(slave, &modes), "tcgetattr");
    modes.c_iflag |= ICRNL;
    modes.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);
    modes.c_oflag |= OPOST | ONLCR;
    modes.c_lflag |= ICANON | ECHO | ECHOE | ISIG;
    Check(tcsetattr(slave, TCSANOW, &modes), "tcsetattr");

    const pid_t pid = Check(fork(), "fork");
    if (pid == 0) {
        // A new session has no controlling terminal, so on Linux the open below, without O_NOCTTY,
        // makes this one its own. Keys such as Ctrl-C then signal the program.
        setsid();
        const int terminal = open(slavePath.c_str(), O_RDWR);
        dup2(terminal, 0);
        dup2(terminal, 1);
        dup2(terminal, 2);
        Exec(program);
    }
    close(slave);
    Session session;
    session.pid = pid;
    session.toProgram = master;
    session.fromProgram = master;
    return session;
}

// Only the end of the text counts: for "> ", a seen text of "hi\n> " matches, but "> hi" does not.
// Text already seen can match without any wait.
bool WaitFor(Session& session, std::string_view expected, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!session.seen.ends_with(expected)) {
        pollfd ready{session.fromProgram, POLLIN, 0};
        if (poll(&ready, 1, Remaining(deadline)) <= 0 || !Drain(session))
            return session.seen.ends_with(expected);
    }
    return true;
}

bool StaysOpen(Session& session, std::chrono::milliseconds quiet)
{
    const auto deadline = Clock::now() + quiet;
    for (int left = Remaining(deadline); left > 0; left = Remaining(deadline)) {
        pollfd ready{session.fromProgram, POLLIN, 0};
        if (poll(&ready, 1, left) > 0 && !Drain(session))
            return false;
    }
    // With WNOHANG, si_pid stays 0 while the program runs. WNOWAIT leaves an ended one unreaped,
    // so WaitForExit can still collect its status.
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(session.pid), &info, WEXITED | WNOHANG | WNOWAIT);
    return info.si_pid == 0;
}

// On a terminal the typed bytes are echoed, so they turn up in seen as well.
void Type(Session& session, std::string_view bytes)
{
    WriteAll(session.toProgram, bytes);
}

int WaitForExit(Session& session, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    int waitStatus = 0;
    for (;;) {
        const pid_t done = waitpid(session.pid, &waitStatus, WNOHANG);
        if (done == session.pid)
            break;
        // Checked after waitpid, so a program that has already ended gives its status even with a
        // zero timeout.
        if (Remaining(deadline) == 0) {
            kill(session.pid, SIGKILL);
            waitpid(session.pid, &waitStatus, 0);
            CloseSession(session);
            return -1;
        }
        // Paces the loop at up to 10 ms a round and keeps emptying the output, so the program
        // can't stall on a full pipe.
        pollfd ready{session.fromProgram, POLLIN, 0};
        if (poll(&ready, 1, 10) > 0)
            Drain(session);
    }
    // Whatever the program wrote last is still in the pipe or on the screen.
    for (pollfd ready{session.fromProgram, POLLIN, 0}; poll(&ready, 1, 0) > 0 && Drain(session);) {
    }
    CloseSession(session);
    return StatusOf(waitStatus);
}

int Finish(Session& session, std::chrono::milliseconds timeout)
{
    // Closing a pipe gives the program end of file. A terminal's one descriptor must stay open to
    // read the output, so there the program has to end by other means, such as a typed Ctrl-D.
    if (session.toProgram != session.fromProgram) {
        close(session.toProgram);
        session.toProgram = -1;
    }
    return WaitForExit(session, timeout);
}

} // namespace testing_support
