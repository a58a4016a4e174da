// glyphseek: asks for a sentence and a letter and tells whether the letter occurs in the sentence.
// Bytes compare by value, so the search is case-sensitive and any byte can be searched for.
#include <Qv518io.h>

#include <string_view>

int main()
{
    return Qv518io::RunProgram("glyphseek", [] {
        using namespace Qv518io;

        const AnsiString sentence = AskText("Enter your non-empty sentence: ");
        const Byte letter = AskChar("Enter the letter to search for: ");

        const bool found =
            sentence.View().find(static_cast<char>(letter)) != std::string_view::npos;

        if (found) {
            ShowText("Yes, the letter \"");
            ShowChar(letter);
            ShowTextLine("\" is found in your sentence");
        } else {
            ShowText("No, the letter \"");
            ShowChar(letter);
            ShowTextLine("\" is not found in your sentence");
        }

        ClosingWait();
        return 0;
    });
}
