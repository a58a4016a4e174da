// nametally2: asks for a full name and counts its letters, vowels and
// consonants, examining each byte in place.
#include "Qv518io.h"
#include "base/console.h"
#include "base/program.h"

#include <cstdint>

int main()
{
    return base::RunProgram("nametally2", [] {
        using namespace Qv518io;

        const AnsiString name = AskText("Enter your full name: ");

        std::int64_t letters = 0;
        std::int64_t vowels = 0;
        std::int64_t consonants = 0;
        const std::int64_t length = TextLength(name);
        for (std::int64_t i = 1; i <= length; ++i) {
            const Byte c = name[i];
            if (c != ' ') {
                ++letters;
                if (c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u')
                    ++vowels;
                else
                    ++consonants;
            }
        }

        ShowTextNumberLine("Number of letters in your name is ", letters);
        ShowTextNumberLine("Number of vowels in your name is ", vowels);
        ShowTextNumberLine("Number of consonants in your name is ", consonants);

        base::ReadByte(); // the closing wait: the run ends on one more key
        return 0;
    });
}
