// nametally1: asks for a full name followed by a space and counts its
// letters, vowels and consonants. Each step examines the byte fetched in the
// step before, so the reply's last byte (the space asked for) is never
// examined.
#include "Qv518io.h"
#include "base/console.h"
#include "base/program.h"

#include <cstdint>

int main()
{
    return base::RunProgram("nametally1", [] {
        using namespace Qv518io;

        const AnsiString name = AskText("Enter your full name followed by space: ");

        std::int64_t letters = 0;
        std::int64_t vowels = 0;
        std::int64_t consonants = 0;
        Byte previous = ' ';
        const std::int64_t length = TextLength(name);
        for (std::int64_t i = 1; i <= length; ++i) {
            if (previous != ' ') {
                ++letters;
                if (previous == 'a' || previous == 'e' || previous == 'i' || previous == 'o' ||
                    previous == 'u')
                    ++vowels;
                else
                    ++consonants;
            }
            previous = name[i];
        }

        ShowTextNumberLine("Number of letters in your name is ", letters);
        ShowTextNumberLine("Number of vowels in your name is ", vowels);
        ShowTextNumberLine("Number of consonants in your name is ", consonants);

        base::ReadByte(); // the closing wait: the run ends on one more key
        return 0;
    });
}
