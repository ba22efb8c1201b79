#include "jobs/SystemdCommandLine.h"

#include "jobs/JoinedWords.h"

namespace quorvane {

namespace {

std::string quotedWord(const std::string& word)
{
    std::string quoted = "\"";
    for (const char c : word) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        else if (c == '%' || c == '$')
            quoted += c;
        quoted += c;
    }
    return quoted + "\"";
}

// Reads one character of a word at `at` into `word`: false when it is one
// that the writer never leaves alone.
bool readCharacter(std::string_view value, std::size_t& at, bool quoted, std::string& word)
{
    const char c = value[at++];
    if (c == '%' || c == '$') {
        if (at == value.size() || value[at] != c)
            return false;
        ++at;
    } else if (c == '\\') {
        if (at == value.size() || (value[at] != '\\' && value[at] != '"'))
            return false;
        word += value[at++];
        return true;
    } else if (c == '"' && !quoted) {
        return false;
    }
    word += c;
    return true;
}

} // namespace

std::string systemdCommandLine(const std::vector<std::string>& words) { return joinedWords(words, quotedWord); }

std::optional<std::vector<std::string>> readSystemdCommandLine(std::string_view value)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (true) {
        while (at < value.size() && value[at] == ' ')
            ++at;
        if (at == value.size())
            return words;
        const bool quoted = value[at] == '"';
        at += quoted ? 1 : 0;
        std::string word;
        while (at < value.size() && value[at] != (quoted ? '"' : ' '))
            if (!readCharacter(value, at, quoted, word))
                return std::nullopt;
        if (quoted && at == value.size())
            return std::nullopt;
        at += quoted ? 1 : 0;
        // A closing quote ends the word: what follows must be a blank.
        if (quoted && at < value.size() && value[at] != ' ')
            return std::nullopt;
        words.push_back(std::move(word));
    }
}

} // namespace quorvane
