/* Leaves the machine's free memory in one known state before each timed command: touches SIZE MiB
 * of fresh memory on huge pages and exits, so that the command that follows draws on memory the
 * machine has just used and freed. On a virtual machine whose kernel hands freed memory back to the
 * host (free page reporting), memory freed a few seconds earlier is cold: its first touch faults in
 * the host too, at a cost that depends on what ran before and when, and swamps the figures. With
 * this step every command, the floor and the program alike, starts from the same state. */
#include <stdlib.h>
#include <sys/mman.h>

int main(int argc, char** argv)
{
    const size_t size = (size_t)atol(argc > 1 ? argv[1] : "0") << 20, huge = (size_t)2 << 20;
    char* mapped = mmap(NULL, size + huge, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return 1;
    char* block = (char*)(((size_t)mapped + huge - 1) & ~(huge - 1));
    madvise(block, size, MADV_HUGEPAGE);
    if (madvise(block, size, MADV_POPULATE_WRITE) != 0)
        for (size_t at = 0; at < size; at += 4096)
            block[at] = 1;
    return 0;
}
