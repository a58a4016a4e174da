/* The floor for holding and examining a one-line reply: reads standard input up to the first
 * newline straight into memory that asks for huge pages, each 2 MiB step of it populated
 * (MADV_POPULATE_WRITE) just before the reads fill it, then counts the line's spaces and lower-case
 * vowels sixteen bytes at a time with SSE2, and prints "letters vowels consonants" as the name
 * tally counts them. It drops no carriage return and looks for no byte 26: the least that a program
 * holding the whole line must do, in the fastest way found to hold it. With the argument
 * "ordinary-pages" it neither asks for huge pages nor populates: each page faults in as the reads
 * reach it. */
#include <emmintrin.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    /* As much address space as the system grants, up to 1 TiB: valgrind, which counts the floor's
     * instructions (bench/run), grants less. */
    const size_t huge = (size_t)2 << 20;
    size_t reserve = (size_t)1 << 40;
    char* mapped;
    while ((mapped = mmap(NULL, reserve + huge, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) == MAP_FAILED) {
        if (reserve <= huge)
            return 1;
        reserve /= 2;
    }
    char* line = (char*)(((size_t)mapped + huge - 1) & ~(huge - 1));
    const int ordinary = argc >= 2 && strcmp(argv[1], "ordinary-pages") == 0;
    if (!ordinary)
        madvise(line, reserve, MADV_HUGEPAGE);

    const size_t block = (size_t)1 << 20;
    size_t length = 0, ready = 0;
    for (;;) {
        if (!ordinary && length + block > ready) {
            madvise(line + ready, huge, MADV_POPULATE_WRITE);
            ready += huge;
        }
        const ssize_t got = read(0, line + length, block);
        if (got <= 0)
            break;
        const char* newline = memchr(line + length, '\n', (size_t)got);
        if (newline != NULL) {
            length = (size_t)(newline - line);
            break;
        }
        length += (size_t)got;
    }

    size_t spaces = 0, vowels = 0, at = 0;
    const __m128i space = _mm_set1_epi8(' '), a = _mm_set1_epi8('a'), e = _mm_set1_epi8('e'),
                  i = _mm_set1_epi8('i'), o = _mm_set1_epi8('o'), u = _mm_set1_epi8('u');
    while (length - at >= 16) {
        __m128i spaceLanes = _mm_setzero_si128(), vowelLanes = _mm_setzero_si128();
        size_t steps = (length - at) / 16;
        if (steps > 255)
            steps = 255;
        for (size_t s = 0; s < steps; ++s, at += 16) {
            const __m128i v = _mm_loadu_si128((const __m128i*)(line + at));
            spaceLanes = _mm_sub_epi8(spaceLanes, _mm_cmpeq_epi8(v, space));
            const __m128i vowel =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, e)),
                             _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, i), _mm_cmpeq_epi8(v, o)),
                                          _mm_cmpeq_epi8(v, u)));
            vowelLanes = _mm_sub_epi8(vowelLanes, vowel);
        }
        const __m128i zero = _mm_setzero_si128();
        const __m128i sums = _mm_sad_epu8(spaceLanes, zero);
        const __m128i vsums = _mm_sad_epu8(vowelLanes, zero);
        spaces += (size_t)_mm_cvtsi128_si64(sums) +
                  (size_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
        vowels += (size_t)_mm_cvtsi128_si64(vsums) +
                  (size_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(vsums, vsums));
    }
    for (; at < length; ++at) {
        const char c = line[at];
        spaces += c == ' ';
        vowels += c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
    }
    printf("%zu %zu %zu\n", length - spaces, vowels, length - spaces - vowels);
    return 0;
}
