// A fresh process that counts its open descriptors, works with a large text (the first text of the
// process reads the system's huge-page size, once), and counts them again: writes "<before>
// <after>", or "no size to read" where the system states no huge-page size. With the argument
// "closed-input" it closes its standard input first, so that the size is read through descriptor 0.
// POSIX systems only.
#include <Qv518io.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

int OpenDescriptors()
{
    int open = 0;
    for (int fd = 0; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1)
            ++open;
    return open;
}

} // namespace

int main(int argc, char** argv)
{
    if (access("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", R_OK) != 0) {
        std::puts("no size to read");
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "closed-input")
        close(STDIN_FILENO);
    const int before = OpenDescriptors();
    Qv518io::AnsiString text;
    text.Append(std::string(std::size_t{8} << 20, 'x'));
    const int after = OpenDescriptors();
    std::printf("%d %d\n", before, after);
    return text.Length() == std::int64_t{8} << 20 ? 0 : 1;
}
