// The streams layer's system calls on POSIX.1-2008 systems (Linux, macOS, the BSDs, musl): reads,
// writes and the offset of the standard streams, their errors' texts, and the signals of output
// that cannot be written.
#include "system_posix.h"
#include "system.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
// macOS declares newlocale and uselocale here, POSIX in <locale.h>.
#if __has_include(<xlocale.h>)
#include <xlocale.h>
#endif

// Built with large-file support (_FILE_OFFSET_BITS=64, which the build sets), so that offsets and
// sizes past 2 GiB hold on 32-bit systems too.
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits: build with _FILE_OFFSET_BITS=64");

namespace Qv518io::detail {

namespace system {

constinit const std::string_view kLineEnd = "\n";

namespace {

// One call moves at most this much, well inside what ssize_t can report. macOS refuses a read or
// write of more than INT_MAX bytes (EINVAL), where Linux moves part of it.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;
static_assert(kMaxTransfer <= static_cast<std::size_t>(INT_MAX));

int Descriptor(StreamHandle stream)
{
    return static_cast<int>(stream);
}

// Waits with select until `fd` is ready for `events`, as WaitBySelect says (system_posix.h).
void SelectUntilReady(int fd, short events)
{
    if (fd >= FD_SETSIZE)
        return;
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(fd, &ready);
    select(fd + 1, events == POLLIN ? &ready : nullptr, events == POLLOUT ? &ready : nullptr,
           nullptr, nullptr);
}

// Waits until `fd` is ready for `events`; for descriptors in non-blocking mode. Where poll cannot
// wait on the descriptor at all (macOS reports POLLNVAL at once for a terminal), select waits
// instead, so the caller's retry loop never spins.
void AwaitReady(int fd, short events)
{
    pollfd wanted{fd, events, 0};
    if (poll(&wanted, 1, -1) == 1 && (wanted.revents & POLLNVAL) != 0)
        SelectUntilReady(fd, events);
}

// Makes the one read or write that `call` does until it is not interrupted, waiting while a
// descriptor in non-blocking mode is not ready for `events`.
template <typename Call> Transfer Retrying(int fd, short events, Call call)
{
    for (;;) {
        const ssize_t done = call();
        if (done >= 0)
            return {static_cast<std::size_t>(done), 0};
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            AwaitReady(fd, events);
        else if (errno != EINTR)
            return {0, errno};
    }
}

} // namespace

#ifdef QV518_TESTING
void WaitBySelect(int fd, short events)
{
    SelectUntilReady(fd, events);
}
#endif

StreamHandle StandardInput()
{
    return STDIN_FILENO;
}

StreamHandle StandardOutput()
{
    return STDOUT_FILENO;
}

StreamHandle StandardError()
{
    return STDERR_FILENO;
}

Transfer Read(StreamHandle stream, char* into, std::size_t size)
{
    const int fd = Descriptor(stream);
    return Retrying(fd, POLLIN, [&] { return read(fd, into, std::min(size, kMaxTransfer)); });
}

#ifdef QV518_TESTING
void ForgetInput()
{
    // Reads hold nothing back here.
}
#endif

Transfer Write(StreamHandle stream, const std::string_view* pieces, std::size_t count)
{
    const int fd = Descriptor(stream);
    iovec vector[8];
    int used = 0;
    std::size_t total = 0;
    for (std::size_t i = 0; i < count && used < 8 && total < kMaxTransfer; ++i) {
        if (pieces[i].empty())
            continue;
        const std::size_t size = std::min(pieces[i].size(), kMaxTransfer - total);
        vector[used++] = iovec{const_cast<char*>(pieces[i].data()), size};
        total += size;
    }
    return Retrying(fd, POLLOUT, [&] {
        return used == 1 ? write(fd, vector[0].iov_base, vector[0].iov_len)
                         : writev(fd, vector, used);
    });
}

bool MoveBack(StreamHandle stream, std::uint64_t count)
{
    const int fd = Descriptor(stream);
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    return lseek(fd, -static_cast<off_t>(count), SEEK_CUR) >= 0;
}

namespace {

// The error codes that PrepareErrorTexts makes the user's texts ready for: every one that
// POSIX.1-2008 names but for those of its STREAMS option, which macOS and Linux give no read or
// write. Another code gets the C locale's text. Names that are one code on a system (EAGAIN and
// EWOULDBLOCK on Linux) are harmless twice.
constexpr int kNamedErrors[] = {
    E2BIG,           EACCES,          EADDRINUSE, EADDRNOTAVAIL, EAFNOSUPPORT, EAGAIN,
    EALREADY,        EBADF,           EBADMSG,    EBUSY,         ECANCELED,    ECHILD,
    ECONNABORTED,    ECONNREFUSED,    ECONNRESET, EDEADLK,       EDESTADDRREQ, EDOM,
    EDQUOT,          EEXIST,          EFAULT,     EFBIG,         EHOSTUNREACH, EIDRM,
    EILSEQ,          EINPROGRESS,     EINTR,      EINVAL,        EIO,          EISCONN,
    EISDIR,          ELOOP,           EMFILE,     EMLINK,        EMSGSIZE,     EMULTIHOP,
    ENAMETOOLONG,    ENETDOWN,        ENETRESET,  ENETUNREACH,   ENFILE,       ENOBUFS,
    ENODEV,          ENOENT,          ENOEXEC,    ENOLCK,        ENOLINK,      ENOMEM,
    ENOMSG,          ENOPROTOOPT,     ENOSPC,     ENOSYS,        ENOTCONN,     ENOTDIR,
    ENOTEMPTY,       ENOTRECOVERABLE, ENOTSOCK,   ENOTSUP,       ENOTTY,       ENXIO,
    EOPNOTSUPP,      EOVERFLOW,       EOWNERDEAD, EPERM,         EPIPE,        EPROTO,
    EPROTONOSUPPORT, EPROTOTYPE,      ERANGE,     EROFS,         ESPIPE,       ESRCH,
    ESTALE,          ETIMEDOUT,       ETXTBSY,    EXDEV,
};

// The locales the texts are taken in: the user's, made from the environment, and the C locale;
// (locale_t)0, which leaves the thread's locale as it is, for one that could not be made. And which
// of kNamedErrors have a text of the user's own: the C library has it at hand, with no memory to
// find. The others are in the C locale's words, which need none.
constinit locale_t userLocale = static_cast<locale_t>(0);
constinit locale_t plainLocale = static_cast<locale_t>(0);
constinit bool userText[std::size(kNamedErrors)]{};
constinit bool errorTextsPrepared = false;

// The system's text for `error` in `locale`: strerror's, with the thread's locale `locale` for the
// call, as POSIX has strerror take LC_MESSAGES; macOS has no strerror_l.
const char* TextIn(locale_t locale, int error)
{
    const locale_t previous = uselocale(locale);
    const char* const text = std::strerror(error);
    uselocale(previous);
    return text;
}

// Whether the environment leaves messages in the C locale: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty names C, POSIX or C with a character set (C.UTF-8), or none is
// set. Such a locale has the C locale's texts, which need nothing made ready.
bool MessagesArePlain()
{
    for (const char* const variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* const name = std::getenv(variable);
        if (name == nullptr || *name == '\0')
            continue;
        const std::string_view locale(name);
        return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
    }
    return true;
}

} // namespace

void PrepareErrorTexts()
{
    if (errorTextsPrepared)
        return;
    errorTextsPrepared = true;
    plainLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (MessagesArePlain())
        return;
    userLocale = newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, "", static_cast<locale_t>(0));
    if (userLocale == static_cast<locale_t>(0) || plainLocale == static_cast<locale_t>(0))
        return;
    // The C library finds a text of its catalogue once and keeps it at hand (glibc allocates as it
    // loads the catalogue and for each text it finds, and for each it looks for in vain); asking
    // for each text here, and taking the C locale's where the user's language has none, leaves
    // nothing for a report to find. Where the first has no text of its own, the catalogue is taken
    // to have none, so that a run in a locale without a catalogue pays for two texts, not all.
    for (std::size_t i = 0; i < std::size(kNamedErrors); ++i) {
        userText[i] = std::string_view(TextIn(userLocale, kNamedErrors[i])) !=
                      TextIn(plainLocale, kNamedErrors[i]);
        if (i == 0 && !userText[i])
            return;
    }
}

std::string_view ErrorText(int error, std::span<char> /*room*/)
{
    const int* const named = std::find(std::begin(kNamedErrors), std::end(kNamedErrors), error);
    const bool own = named != std::end(kNamedErrors) && userText[named - std::begin(kNamedErrors)];
    return TextIn(own ? userLocale : plainLocale, error);
}

bool WriteErrorToConsole(StreamHandle /*stream*/, std::span<const std::string_view> /*pieces*/,
                         int /*error*/)
{
    // A terminal takes the line as bytes, as a file does.
    return false;
}

// The signals that output which cannot be written raises.
constexpr int kOutputSignals[] = {SIGPIPE, SIGXFSZ};

int WithOutputSignalsIgnored(int (*step)(void*), void* context)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction found[std::size(kOutputSignals)]{};
    for (std::size_t i = 0; i < std::size(kOutputSignals); ++i)
        sigaction(kOutputSignals[i], &ignore, &found[i]);
    const int status = step(context);
    for (std::size_t i = 0; i < std::size(kOutputSignals); ++i)
        sigaction(kOutputSignals[i], &found[i], nullptr);
    return status;
}

} // namespace system

} // namespace Qv518io::detail
