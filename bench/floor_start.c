/* The floor for start-up: a static C program that reads one byte of standard input and ends, as the
 * programs do on an input that ends at once. bench/run links it -static-pie, as the static programs
 * are. */
#include <unistd.h>

int main(void)
{
    char byte;
    return read(0, &byte, 1) < 0;
}
