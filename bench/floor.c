/* The floor for numberwalk's walk when every write is flushed: the same bytes as `numberwalk` given
 * 1, COUNT and FAVOURITE, with one write call per prompt and per number line, the winner's message
 * written with its line. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void put(const char* bytes, size_t count)
{
    while (count > 0) {
        ssize_t done = write(1, bytes, count);
        if (done <= 0)
            exit(1);
        bytes += done;
        count -= (size_t)done;
    }
}

int main(int argc, char** argv)
{
    const long count = argc > 1 ? atol(argv[1]) : 1000000;
    const long favourite = argc > 2 ? atol(argv[2]) : 500000;
    static const char* const prompts[] = {
        "Enter the first number: ", "Enter the last number: ", "Enter your favourate number: "};
    static const char head[] = "\nThe number = ";
    static const char winner[] = " You are winner because your number came up";
    for (int p = 0; p < 3; ++p)
        put(prompts[p], strlen(prompts[p]));

    char line[128];
    memcpy(line, head, sizeof head - 1);
    for (long i = 1; i <= count; ++i) {
        char digits[24];
        int n = 0;
        for (long v = i; v > 0; v /= 10)
            digits[n++] = (char)('0' + v % 10);
        size_t at = sizeof head - 1;
        while (n > 0)
            line[at++] = digits[--n];
        if (i == favourite) {
            memcpy(line + at, winner, sizeof winner - 1);
            at += sizeof winner - 1;
        }
        put(line, at);
    }
    return 0;
}
