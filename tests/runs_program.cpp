// A program that calls RunProgram more than once in one process, as a program built on the library
// may, to show that each run answers for the failures that happened up to its end and no others.
// Its global constructor reads a line before main starts, as examples/early does; the first
// argument names what the runs do:
//   write-then-clean  the first run writes (to the closed pipe the test gives
//                     it), the second does nothing and gives 3
//   write-twice       both runs write
//   nested            a run inside a run writes; the outer one then gives 0
//   nested-default    the same, but the outer body first gives SIGPIPE and
//                     SIGXFSZ their default action again (POSIX systems), as
//                     a program may around starting another, and the inner
//                     run writes 8 KiB
//   read-twice        the first run does nothing; the second reads a line
//                     (both after the constructor's read, from the unreadable
//                     input the test gives it)
// After each run it says on standard error what the run gave.
#include <Qv518io.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

std::string_view mode;

struct EarlyRead {
    EarlyRead() { Qv518io::TakeLine(); }
};
const EarlyRead earlyRead;

int Write()
{
    Qv518io::ShowText("lost");
    return 0;
}

int WriteLong()
{
    Qv518io::ShowText(std::string(8192, 'x').c_str());
    return 0;
}

// The signals of output that cannot be written, given their default action; Windows has neither.
#if defined(SIGPIPE)
void GiveOutputSignalsTheirDefault()
{
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
}
#else
void GiveOutputSignalsTheirDefault() {}
#endif

int Read()
{
    Qv518io::TakeLine();
    return 0;
}

int Nothing()
{
    return 0;
}

int GiveThree()
{
    return 3;
}

void Say(const char* run, int status)
{
    std::fprintf(stderr, "%s gave %d\n", run, status);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv)
{
    mode = argc > 1 ? argv[1] : "";
    if (mode == "nested") {
        Say("outer", Qv518io::RunProgram("outer", [] {
                Say("inner", Qv518io::RunProgram("inner", Write));
                return 0;
            }));
        return 0;
    }
    if (mode == "nested-default") {
        Say("outer", Qv518io::RunProgram("outer", [] {
                GiveOutputSignalsTheirDefault();
                Say("inner", Qv518io::RunProgram("inner", WriteLong));
                return 0;
            }));
        return 0;
    }
    const struct {
        std::string_view mode;
        int (*first)();
        int (*second)();
    } runs[] = {
        {"write-then-clean", Write, GiveThree},
        {"write-twice", Write, Write},
        {"read-twice", Nothing, Read},
    };
    for (const auto& row : runs) {
        if (row.mode == mode) {
            Say("first", Qv518io::RunProgram("runs", row.first));
            Say("second", Qv518io::RunProgram("runs", row.second));
            return 0;
        }
    }
    return 2;
}
