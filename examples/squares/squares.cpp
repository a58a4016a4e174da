// squares: a console program written on the Qv518io library. It asks for a name and a whole number,
// greets the name and writes the number's square, then waits for one more Enter.
#include <Qv518io.h>

#include <cstdint>

int main()
{
    return Qv518io::RunProgram("squares", [] {
        using namespace Qv518io;

        const AnsiString name = AskText("Your name: ");
        const std::int32_t number = AskNumber("A whole number: ");

        ShowText("Hello, ");
        ShowTextLine(name);
        ShowTextNumberLine("The square of your number is ", std::int64_t{number} * number);

        ClosingWait();
        return 0;
    });
}
