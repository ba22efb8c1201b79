#include "jobs/WindowsArguments.h"

#include "jobs/JoinedWords.h"

namespace quorvane {

namespace {

std::string quotedWord(const std::string& word)
{
    const auto last = word.find_last_not_of('\\');
    const auto body = last == std::string::npos ? 0 : last + 1;
    return "\"" + word.substr(0, body) + "\"" + word.substr(body);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The backslashes that start at `at`, with the quote after them when there
// is one, added to `word`; answers whether that quote switches quoting.
bool readBackslashes(std::string_view text, std::size_t& at, std::string& word)
{
    std::size_t count = 0;
    while (at < text.size() && text[at] == '\\') {
        ++count;
        ++at;
    }
    if (at == text.size() || text[at] != '"') {
        word.append(count, '\\');
        return false;
    }
    word.append(count / 2, '\\');
    ++at;
    if (count % 2 == 1) {
        word += '"';
        return false;
    }
    return true;
}

} // namespace

std::string windowsArguments(const std::vector<std::string>& words) { return joinedWords(words, quotedWord); }

std::vector<std::string> splitWindowsArguments(std::string_view arguments)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (true) {
        while (at < arguments.size() && isBlank(arguments[at]))
            ++at;
        if (at == arguments.size())
            return words;
        std::string word;
        bool quoted = false;
        while (at < arguments.size() && (quoted || !isBlank(arguments[at]))) {
            if (arguments[at] == '\\' || arguments[at] == '"')
                quoted = readBackslashes(arguments, at, word) != quoted;
            else
                word += arguments[at++];
        }
        words.push_back(std::move(word));
    }
}

} // namespace quorvane
