// The refusal of mapping_filter.h as a seccomp filter (Linux).
#include "mapping_filter.h"

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace testing_support {

namespace {

// The call the C library maps memory with: mmap2 on 32-bit systems, which have it, mmap on the
// others.
#if defined(SYS_mmap2)
constexpr std::uint32_t kMapCall = SYS_mmap2;
#else
constexpr std::uint32_t kMapCall = SYS_mmap;
#endif

// Where the low 32 bits of the call's argument `n` lie in the filter's data, whose arguments are
// 64 bits each in the machine's byte order.
constexpr std::uint32_t LowWordOf(std::uint32_t n)
{
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args)) + 8 * n +
           (std::endian::native == std::endian::big ? 4 : 0);
}

// mmap(addr, length, prot, flags, fd, offset): anonymous (flags, argument 3) with a descriptor
// (argument 4) other than -1 is refused; every other call is let through.
const sock_filter kFilter[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kMapCall, 0, 4),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, LowWordOf(3)),
    BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, MAP_ANONYMOUS, 0, 2),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, LowWordOf(4)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0xFFFFFFFFu, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
};

} // namespace

constinit const char* const kMappingFilterMissing = nullptr;

bool RefuseAnonymousMappingsWithADescriptor()
{
    sock_fprog program{static_cast<unsigned short>(std::size(kFilter)),
                       const_cast<sock_filter*>(kFilter)};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace testing_support
