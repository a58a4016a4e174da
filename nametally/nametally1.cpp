// nametally1: asks for a full name followed by a space and counts the letters, vowels and
// consonants of every byte of the reply but the last (the space asked for).
#include "tally.h"
#include <Qv518io.h>

#include <cstdint>

int main()
{
    return Qv518io::RunProgram("nametally1", [] {
        using namespace Qv518io;

        const AnsiString name = AskText("Enter your full name followed by space: ");

        // The reply's last byte, the space asked for, is never examined.
        nametally::Tally tally;
        const std::int64_t length = TextLength(name);
        nametally::ExamineRange(tally, name, 1, length - 1);

        nametally::ShowTally(tally);

        ClosingWait();
        return 0;
    });
}
