// nametally2: asks for a full name and counts its letters, vowels and consonants, examining each
// byte in place.
#include "tally.h"
#include <Qv518io.h>

#include <cstdint>

int main()
{
    return Qv518io::RunProgram("nametally2", [] {
        using namespace Qv518io;

        const AnsiString name = AskText("Enter your full name: ");

        nametally::Tally tally;
        const std::int64_t length = TextLength(name);
        nametally::ExamineRange(tally, name, 1, length);

        nametally::ShowTally(tally);

        ClosingWait();
        return 0;
    });
}
