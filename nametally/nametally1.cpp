// nametally1: asks for a full name followed by a space and counts its
// letters, vowels and consonants. As the first edition did, it examines
// every byte of the reply but the last (the space asked for): bytes 1 to
// length - 1, tallied in one call.
#include "tally.h"
#include <Qv518io.h>

#include <cstdint>

int main()
{
    return Qv518io::RunProgram("nametally1", [] {
        using namespace Qv518io;

        const AnsiString name = AskText("Enter your full name followed by space: ");

        // The first edition examined at each step the byte it had fetched
        // the step before, starting from a space that counts nothing, so
        // the last byte was fetched and never examined. Its range is one
        // call, so that a name of any size is counted at memory speed.
        nametally::Tally tally;
        const std::int64_t length = TextLength(name);
        nametally::ExamineRange(tally, name, 1, length - 1);

        nametally::ShowTally(tally);

        ClosingWait();
        return 0;
    });
}
