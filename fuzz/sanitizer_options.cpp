// What the sanitizers of every fuzz target report: an undefined behaviour with the stack that led
// to it, as a memory error is reported, so that a finding says where it happened wherever the
// target is run.
extern "C" const char* __ubsan_default_options();

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}
