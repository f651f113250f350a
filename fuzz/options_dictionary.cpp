// SPDX-License-Identifier: MIT
// Prints a libFuzzer dictionary for the options fuzzer, made from the settings table and the help
// text, so that it follows every option the runner gains: each option's name, the edges of its
// range and a step past them, its default, the words it takes and the marks of file names.
#include "cli/options.h"

#include <cctype>
#include <cstdio>
#include <set>
#include <string>

namespace {

using namespace ambrevil;

// The options the help text names ("--quiet" and the others outside the table too).
void AddOptions(const std::string& Help, std::set<std::string>& Out) {
    for (std::size_t at = Help.find("--"); at != std::string::npos; at = Help.find("--", at + 2)) {
        std::size_t end = at + 2;
        while (end < Help.size() &&
               (std::isalnum(static_cast<unsigned char>(Help[end])) != 0 || Help[end] == '-'))
            ++end;
        if (end > at + 2)
            Out.insert(Help.substr(at, end - at));
    }
}

void AddValues(const app::TSetting& Setting, std::set<std::string>& Out) {
    const TRange& range = Setting.Range;
    switch (Setting.Type) {
    case app::ESettingType::Flag:
        break;
    case app::ESettingType::WholeNumber:
    case app::ESettingType::Decimal:
        for (const int64_t value : {range.Min - 1, range.Min, range.Max, range.Max + 1})
            Out.insert(std::to_string(value));
        break;
    case app::ESettingType::Choice: {
        // "hill, roulette or none"
        const std::string words = app::Accepts(Setting);
        std::size_t start = 0;
        for (std::size_t i = 0; i <= words.size(); ++i) {
            if (i < words.size() && std::isalpha(static_cast<unsigned char>(words[i])) != 0)
                continue;
            if (i > start && words.compare(start, i - start, "or") != 0)
                Out.insert(words.substr(start, i - start));
            start = i + 1;
        }
        break;
    }
    case app::ESettingType::Block:
        // K, K-L, a block turned round, and the edges of the range.
        for (const char* block : {"0", "0-1", "2-1", "1-", "-1"})
            Out.insert(block);
        Out.insert(std::to_string(range.Max) + "-" + std::to_string(range.Max + 1));
        break;
    case app::ESettingType::FileName:
        for (const char* mark : {"-", "{run}", "{step}", ".gz", "/dev/null"})
            Out.insert(mark);
        break;
    }
    if (!Setting.Default.empty() && Setting.Default.find(' ') == std::string_view::npos)
        Out.insert(std::string(Setting.Default));
}

// A dictionary entry: the text in double quotes, after Lead (already escaped), with its quotes
// and backslashes escaped.
std::string Quoted(const std::string& Text, const char* Lead = "") {
    std::string out = std::string("\"") + Lead;
    for (const char c : Text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

int main() {
    std::set<std::string> entries;
    AddOptions(cli::HelpText(), entries);
    for (const app::TSetting& setting : app::Settings())
        AddValues(setting, entries);
    // The words are split at newlines: each entry also as a word of its own.
    for (const std::string& entry : entries)
        std::printf("%s\n%s\n", Quoted(entry).c_str(), Quoted(entry, "\\x0A").c_str());
    return 0;
}
