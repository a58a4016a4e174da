// nametally1: asks for a full name followed by a space and counts its
// letters, vowels and consonants. Each step examines the byte fetched in the
// step before, starting from a space, so the reply's last byte (the space
// asked for) is never examined.
#include "Qv518io.h"
#include "base/console.h"
#include "base/program.h"
#include "tally.h"

#include <cstdint>

int main()
{
    return base::RunProgram("nametally1", [] {
        using namespace Qv518io;

        const AnsiString name = AskText("Enter your full name followed by space: ");

        nametally::Tally tally;
        Byte previous = ' ';
        const std::int64_t length = TextLength(name);
        for (std::int64_t i = 1; i <= length; ++i) {
            nametally::Examine(tally, previous);
            previous = name[i];
        }

        nametally::ShowTally(tally);

        base::ReadByte(); // the closing wait: the run ends on one more key
        return 0;
    });
}
