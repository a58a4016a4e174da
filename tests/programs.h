// The programs under test (programs.txt), their dialogs (dialogs.txt) and
// the texts they write.
#pragma once

#include "dialogs_text.h"
#include "programs_list.h"
#include "support/text.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace programs {

// How a newline the programs write arrives: alone, or as CR LF on Windows.
inline const std::string kLineEnd = QV518_LINE_END;

// `text` as the programs write it: each newline byte as kLineEnd.
inline std::string AsWritten(std::string_view text)
{
    return testing_support::WithLineEnds(text, kLineEnd);
}

// Where the build put the program `name` of programs.txt.
inline std::string ProgramPath(std::string_view name)
{
    for (const auto& [listed, path] : kProgramList)
        if (listed == name)
            return std::string(path);
    throw std::invalid_argument("not a program of programs.txt: " + std::string(name));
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
    std::string ended;               // the report when the input ends at once

    // The replies as standard input: each with its newline, then the
    // closing Enter.
    std::string Input() const
    {
        std::string input;
        for (const Exchange& exchange : exchanges)
            input += exchange.reply + "\n";
        return input + "\n";
    }
    // Every prompt, one after the other.
    std::string Prompts() const
    {
        std::string prompts;
        for (const Exchange& exchange : exchanges)
            prompts += exchange.prompt;
        return prompts;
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
    std::string Output() const { return Prompts() + Report(); }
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

// The dialog of each program of programs.txt, in the order of dialogs.txt.
inline const std::vector<Dialog>& Dialogs()
{
    static const std::vector<Dialog> dialogs = [] {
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
                read.push_back({std::string(rest), ProgramPath(rest), {}, {}, {}});
            } else if (word == "prompt") {
                read.back().exchanges.push_back({Unquoted(rest), {}});
            } else if (word == "reply") {
                read.back().exchanges.back().reply = Unquoted(rest);
            } else if (word == "write") {
                read.back().writes.push_back(Unquoted(rest));
            } else if (word == "ended") {
                read.back().ended = Unquoted(rest);
            } else {
                throw std::invalid_argument("not a dialog line: " + std::string(line));
            }
        }
        for (const auto& [name, path] : kProgramList)
            if (std::none_of(read.begin(), read.end(),
                             [&](const Dialog& dialog) { return dialog.name == name; }))
                throw std::invalid_argument("no dialog for " + std::string(name));
        return read;
    }();
    return dialogs;
}

// The dialog of the program `name`.
inline const Dialog& DialogOf(std::string_view name)
{
    for (const Dialog& dialog : Dialogs())
        if (dialog.name == name)
            return dialog;
    throw std::invalid_argument("no dialog for " + std::string(name));
}

inline const std::string kNumberwalk = ProgramPath("numberwalk");
inline const std::string kNametally2 = ProgramPath("nametally2");
inline const std::string kNametally1 = ProgramPath("nametally1");
inline const std::string kGlyphseek = ProgramPath("glyphseek");

// ---------------------------------------------------------------- the reports

// numberwalk
inline const std::string kWalkPrompts = DialogOf("numberwalk").Prompts();
inline const std::string kWinner = " You are winner because your number came up";
inline std::string NumberLine(std::int64_t n)
{
    return "\nThe number = " + std::to_string(n);
}

// nametally2 and nametally1
inline const std::string kTallyPrompt2 = DialogOf("nametally2").Prompts();
inline const std::string kTallyPrompt1 = DialogOf("nametally1").Prompts();
inline std::string Tally(std::int64_t letters, std::int64_t vowels, std::int64_t consonants)
{
    return "Number of letters in your name is " + std::to_string(letters) +
           "\nNumber of vowels in your name is " + std::to_string(vowels) +
           "\nNumber of consonants in your name is " + std::to_string(consonants) + "\n";
}

// glyphseek
inline const std::string kSeekPrompts = DialogOf("glyphseek").Prompts();
inline std::string Found(char letter)
{
    return "Yes, the letter \"" + std::string(1, letter) + "\" is found in your sentence\n";
}
inline std::string NotFound(char letter)
{
    return "No, the letter \"" + std::string(1, letter) + "\" is not found in your sentence\n";
}

} // namespace programs
