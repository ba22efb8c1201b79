#include "cli/ShownCommandLine.h"

#include "jobs/JoinedWords.h"

#include <algorithm>
#include <string_view>

namespace quorvane::cli {
namespace {

// Letters, digits and the marks no shell reads as anything but themselves.
bool plain(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("@%+=:,./-_").find(c) != std::string_view::npos;
}

std::string shellWord(const std::string& word)
{
    if (!word.empty() && std::all_of(word.begin(), word.end(), plain))
        return word;
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

std::string shownCommandLine(const std::vector<std::string>& words) { return joinedWords(words, shellWord); }

} // namespace quorvane::cli
