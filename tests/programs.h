// The programs under test and the texts they write.
#pragma once

#include "dialogs_text.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace programs {

// How a newline the programs write arrives: alone, or as CR LF on Windows.
inline const std::string kLineEnd = QV518_LINE_END;

// `text` as the programs write it: each newline byte as kLineEnd.
inline std::string AsWritten(const std::string& text)
{
    std::string written;
    for (const char c : text)
        written += c == '\n' ? kLineEnd : std::string(1, c);
    return written;
}

inline const std::string kNumberwalk = NUMBERWALK_PATH;
inline const std::string kNametally2 = NAMETALLY2_PATH;
inline const std::string kNametally1 = NAMETALLY1_PATH;
inline const std::string kGlyphseek = GLYPHSEEK_PATH;

// numberwalk
inline const std::string kWalkPrompts =
    "Enter the first number: Enter the last number: Enter your favourate number: ";
inline const std::string kWinner = " You are winner because your number came up";
inline std::string NumberLine(std::int64_t n)
{
    return "\nThe number = " + std::to_string(n);
}

// nametally2 and nametally1
inline const std::string kTallyPrompt2 = "Enter your full name: ";
inline const std::string kTallyPrompt1 = "Enter your full name followed by space: ";
inline std::string Tally(std::int64_t letters, std::int64_t vowels, std::int64_t consonants)
{
    return "Number of letters in your name is " + std::to_string(letters) +
           "\nNumber of vowels in your name is " + std::to_string(vowels) +
           "\nNumber of consonants in your name is " + std::to_string(consonants) + "\n";
}

// ---------------------------------------------------------------- dialogs

// One prompt of a dialog and the reply typed to it.
struct Exchange {
    std::string prompt;
    std::string reply; // the bytes typed before Enter
};

// A program's dialog, as tests/dialogs.txt gives it.
struct Dialog {
    std::string name;
    std::string path; // the program under test
    std::vector<Exchange> exchanges;
    std::vector<std::string> writes; // each write call of the report, in order

    // The replies as standard input: each with its newline, then the
    // closing Enter.
    std::string Input() const
    {
        std::string input;
        for (const Exchange& exchange : exchanges)
            input += exchange.reply + "\n";
        return input + "\n";
    }
    // The report, as the program writes it (each newline before AsWritten).
    std::string Report() const
    {
        std::string report;
        for (const std::string& write : writes)
            report += write;
        return report;
    }
    // Everything written when the replies come from a file: the prompts,
    // then the report.
    std::string Output() const
    {
        std::string output;
        for (const Exchange& exchange : exchanges)
            output += exchange.prompt;
        return output + Report();
    }
};

// A quoted text of tests/dialogs.txt: between double quotes, with \n, \"
// and \\.
inline std::string Unquoted(std::string_view quoted)
{
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        throw std::invalid_argument("not a quoted text: " + std::string(quoted));
    std::string text;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] != '\\') {
            text += quoted[i];
            continue;
        }
        const char escaped = quoted[++i];
        text += escaped == 'n' ? '\n' : escaped;
    }
    return text;
}

// The dialogs of the four programs.
inline const std::vector<Dialog>& Dialogs()
{
    static const std::vector<Dialog> dialogs = [] {
        const std::pair<std::string_view, const std::string*> paths[] = {
            {"numberwalk", &kNumberwalk},
            {"nametally2", &kNametally2},
            {"nametally1", &kNametally1},
            {"glyphseek", &kGlyphseek},
        };
        std::vector<Dialog> read;
        std::string_view text = kDialogsText;
        while (!text.empty()) {
            const std::size_t end = std::min(text.find('\n'), text.size());
            const std::string_view line = text.substr(0, end);
            text.remove_prefix(std::min(end + 1, text.size()));
            if (line.empty() || line.starts_with('#'))
                continue;
            const std::size_t space = line.find(' ');
            const std::string_view word = line.substr(0, space);
            const std::string_view rest = line.substr(space + 1);
            if (word == "program") {
                read.push_back({std::string(rest), {}, {}, {}});
                for (const auto& [name, path] : paths)
                    if (name == rest)
                        read.back().path = *path;
            } else if (word == "prompt") {
                read.back().exchanges.push_back({Unquoted(rest), {}});
            } else if (word == "reply") {
                read.back().exchanges.back().reply = Unquoted(rest);
            } else if (word == "write") {
                read.back().writes.push_back(Unquoted(rest));
            } else {
                throw std::invalid_argument("not a dialog line: " + std::string(line));
            }
        }
        return read;
    }();
    return dialogs;
}

// glyphseek
inline const std::string kSeekPrompts =
    "Enter your non-empty sentence: Enter the letter to search for: ";
inline std::string Found(char letter)
{
    return "Yes, the letter \"" + std::string(1, letter) + "\" is found in your sentence\n";
}
inline std::string NotFound(char letter)
{
    return "No, the letter \"" + std::string(1, letter) + "\" is not found in your sentence\n";
}

} // namespace programs
