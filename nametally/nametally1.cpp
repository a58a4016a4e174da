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

        // Each step examines the byte fetched the step before, starting from a space that counts
        // nothing, so the last byte is fetched and never examined: positions 1 to length - 1, in
        // one call, so that a name of any size is counted at memory speed.
        nametally::Tally tally;
        const std::int64_t length = TextLength(name);
        nametally::ExamineRange(tally, name, 1, length - 1);

        nametally::ShowTally(tally);

        ClosingWait();
        return 0;
    });
}
