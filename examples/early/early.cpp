// early: a console program on the Qv518io library that greets its user before main starts, from the
// constructor of a global object, and asks the rest in main. The library needs no start-up of its
// own, so it works there as in main: the dialog is the one squares has, the greeting coming first.
#include <Qv518io.h>

#include <cstdint>

namespace {

struct Greeting {
    Greeting()
    {
        using namespace Qv518io;
        const AnsiString name = AskText("Your name: ");
        ShowText("Hello, ");
        ShowTextLine(name);
    }
};

const Greeting greeting;

} // namespace

int main()
{
    return Qv518io::RunProgram("early", [] {
        using namespace Qv518io;

        const std::int32_t number = AskNumber("A whole number: ");
        ShowTextNumberLine("The square of your number is ", std::int64_t{number} * number);

        ClosingWait();
        return 0;
    });
}
