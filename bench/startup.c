/* Times programs from start to exit on an input that ends at once.
 *
 *   startup RUNS PROGRAM...
 *
 * Starts each PROGRAM in turn, RUNS rounds of them (so that all of them meet the machine in the
 * same states), each with standard input, output and error on /dev/null, and prints for each the
 * median wall time from its start to its exit, in microseconds, and its name. The programs are
 * started directly (posix_spawn), with no shell in between. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

static int Compare(const void* a, const void* b)
{
    const double x = *(const double*)a;
    const double y = *(const double*)b;
    return (x > y) - (x < y);
}

static double Now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1e6 + (double)now.tv_nsec / 1e3;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: startup RUNS PROGRAM...\n");
        return 2;
    }
    const int runs = atoi(argv[1]);
    const int count = argc - 2;
    double* times = malloc(sizeof(double) * (size_t)runs * (size_t)count);
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    posix_spawn_file_actions_addopen(&streams, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&streams, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&streams, 2, "/dev/null", O_WRONLY, 0);
    for (int run = 0; run < runs; ++run) {
        for (int i = 0; i < count; ++i) {
            char* arguments[] = {argv[2 + i], NULL};
            pid_t pid;
            int status;
            const double start = Now();
            if (posix_spawn(&pid, argv[2 + i], &streams, NULL, arguments, environ) != 0) {
                perror(argv[2 + i]);
                return 1;
            }
            waitpid(pid, &status, 0);
            times[i * runs + run] = Now() - start;
        }
    }
    for (int i = 0; i < count; ++i) {
        qsort(times + i * runs, (size_t)runs, sizeof(double), Compare);
        printf("%.0f %s\n", times[i * runs + runs / 2], argv[2 + i]);
    }
    return 0;
}
