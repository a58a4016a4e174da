// nametally2: asks for a full name and counts its letters, vowels and
// consonants, examining each byte in place.
#include "Qv518io.h"
#include "base/console.h"
#include "base/program.h"
#include "tally.h"

#include <cstdint>

int main()
{
    return base::RunProgram("nametally2", [] {
        using namespace Qv518io;

        const AnsiString name = AskText("Enter your full name: ");

        nametally::Tally tally;
        const std::int64_t length = TextLength(name);
        for (std::int64_t i = 1; i <= length; ++i)
            nametally::Examine(tally, name[i]);

        nametally::ShowTally(tally);

        base::ReadByte(); // the closing wait: the run ends on one more key
        return 0;
    });
}
