// numberwalk: asks for a first, a last and a favourite number, then writes every number from the
// first to the last, marking the favourite.
#include <Qv518io.h>

#include <cstdint>

int main()
{
    return Qv518io::RunProgram("numberwalk", [] {
        using namespace Qv518io;

        const std::int32_t first = AskNumber("Enter the first number: ");
        const std::int32_t last = AskNumber("Enter the last number: ");
        const std::int32_t favourite = AskNumber("Enter your favourate number: ");

        // The texts are made once, not once per number line.
        const AnsiString numberLine = "\nThe number = ";
        const AnsiString winner = " You are winner because your number came up";
        // Counted in 64 bits, so the walk stops after 2147483647 instead of wrapping round; and it
        // stops once its output has failed, as nobody can read the rest (the failure is reported
        // when the run ends).
        for (std::int64_t i = first; i <= last && !OutputFailed(); ++i) {
            ShowTextNumber(numberLine, i);
            if (i == favourite)
                ShowText(winner);
        }

        ClosingWait();
        return 0;
    });
}
