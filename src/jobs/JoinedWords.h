#pragma once

#include <string>
#include <vector>

namespace quorvane {

// The words of a command line, each as `quote` writes it, one blank between.
template <typename Quote>
std::string joinedWords(const std::vector<std::string>& words, Quote quote)
{
    std::string line;
    for (const auto& word : words)
        line += (line.empty() ? "" : " ") + quote(word);
    return line;
}

} // namespace quorvane
