// nametally1: asks for a full name followed by a space and counts its
// letters, vowels and consonants. Each step examines the byte fetched in the
// step before, starting from a space, so the reply's last byte (the space
// asked for) is never examined.
#include "tally.h"
#include <Qv518io.h>

#include <cstdint>

int main()
{
    return Qv518io::RunProgram("nametally1", [] {
        using namespace Qv518io;

        const AnsiString name = AskText("Enter your full name followed by space: ");

        // Step i examines the previous byte: the starting space at step 1
        // (which counts nothing), then bytes 1 to length - 1; the last byte
        // is fetched by the last step and never examined. That range is one
        // call, so that a name of any size is counted at memory speed.
        nametally::Tally tally;
        const std::int64_t length = TextLength(name);
        nametally::ExamineRange(tally, name, 1, length - 1);

        nametally::ShowTally(tally);

        ClosingWait();
        return 0;
    });
}
