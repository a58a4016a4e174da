/* The memory calls of a system whose mremap takes five arguments (NetBSD's order: old address and
 * size, new address and size, flags). The Linux flag names are there too, so that a check fails on
 * the arguments alone. */
#pragma once

#include <stddef.h>

#define PROT_READ 1
#define PROT_WRITE 2
#define MAP_PRIVATE 2
#define MAP_ANONYMOUS 0x1000
#define MAP_FAILED ((void*)-1)
#define MREMAP_MAYMOVE 1
#define MREMAP_FIXED 2

#ifdef __cplusplus
extern "C" {
#endif
void* mmap(void* address, size_t size, int protection, int flags, int fd, long long offset);
int munmap(void* address, size_t size);
void* mremap(void* oldAddress, size_t oldSize, void* newAddress, size_t newSize, int flags);
int madvise(void* address, size_t size, int advice);
#ifdef __cplusplus
}
#endif
