// glyphseek: asks for a sentence and a letter and tells whether the letter
// occurs in the sentence. Bytes compare by value, so the search is
// case-sensitive and any byte can be searched for.
#include "Qv518io.h"
#include "base/console.h"
#include "base/program.h"

#include <cstdint>

int main()
{
    return base::RunProgram("glyphseek", [] {
        using namespace Qv518io;

        const AnsiString sentence = AskText("Enter your non-empty sentence: ");
        const Byte letter = AskChar("Enter the letter to search for: ");

        bool found = false;
        const std::int64_t length = TextLength(sentence);
        for (std::int64_t i = 1; i <= length && !found; ++i)
            found = sentence[i] == letter;

        if (found) {
            ShowText("Yes, the letter \"");
            ShowChar(letter);
            ShowTextLine("\" is found in your sentence");
        } else {
            ShowText("No, the letter \"");
            ShowChar(letter);
            ShowTextLine("\" is not found in your sentence");
        }

        base::ReadByte(); // the closing wait: the run ends on one more key
        return 0;
    });
}
