// fuzz_command_line: arbitrary UTF-16 (little-endian byte pairs) as a Windows
// command line, split into words.
//
// Properties:
//   - no word contains a double quote (quotes only switch quoting);
//   - every word is well-formed UTF-8, unpaired surrogates included;
//   - an empty word only comes from quotes;
//   - a blank in front changes nothing;
//   - each word written in double quotes, the words joined by blanks and
//     split again, gives the same words: the round trip a caller relies on
//     when it hands words on through another command line.
#include "FuzzSupport.h"

#include <algorithm>

#include "startup/CommandLine.h"

#include <string>
#include <vector>

namespace quorvane::fuzz {
namespace {

std::string describe(const std::vector<std::string>& words)
{
    std::string text = std::to_string(words.size()) + " words:";
    for (const auto& w : words)
        text += " [" + printable(w) + "]";
    return text;
}

// A lone surrogate of the command line is kept in its three-byte form
// (0xED 0xA0-0xBF ..), so that the checks after it refuse the word rather
// than read another name (two halves that only meet once a quote between
// them is gone stay two). The word with each such surrogate made a plain
// letter must be UTF-8.
bool isUtf8KeepingLoneSurrogates(const std::string& word)
{
    std::string plain;
    for (std::size_t at = 0; at < word.size(); ++at) {
        const auto byte = static_cast<unsigned char>(word[at]);
        const bool surrogate =
            byte == 0xED && at + 2 < word.size() && (static_cast<unsigned char>(word[at + 1]) & 0xE0) == 0xA0;
        if (surrogate) {
            plain += 'S';
            at += 2;
            continue;
        }
        plain += word[at];
    }
    return isUtf8(plain);
}

void checkWords(const std::vector<std::string>& words, std::u16string_view line)
{
    const bool lineHasQuote = line.find(u'"') != std::u16string_view::npos;
    for (const auto& word : words) {
        if (word.find('"') != std::string::npos)
            fail("a word holds a double quote: " + describe(words));
        if (!isUtf8KeepingLoneSurrogates(word))
            fail("a word is not UTF-8: " + describe(words));
        if (word.empty() && !lineHasQuote)
            fail("an empty word without quotes: " + describe(words));
    }
}

// Every word in quotes: blanks, tabs and control characters inside stay part
// of the word, and "" stands for an empty one.
std::u16string quotedAndJoined(const std::vector<std::string>& words)
{
    std::u16string line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            line += u' ';
        line += u'"';
        line += utf16FromUtf8(words[i]);
        line += u'"';
    }
    return line;
}

} // namespace
} // namespace quorvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace quorvane::fuzz;
    const std::u16string line = utf16FromBytes(bytesOf(data, size));
    const std::vector<std::string> words = quorvane::splitWindowsCommandLine(line);
    checkWords(words, line);

    if (quorvane::splitWindowsCommandLine(u" " + line) != words)
        fail("a leading blank changed the words: " + describe(words));

    // A word holding a lone surrogate is refused by every check after the
    // split; it has no UTF-16 form of its own to join again.
    if (!std::all_of(words.begin(), words.end(), [](const std::string& w) { return isUtf8(w); }))
        return 0;
    const std::vector<std::string> again = quorvane::splitWindowsCommandLine(quotedAndJoined(words));
    if (again != words)
        fail("quoting and joining the words does not give them back: before " + describe(words) + ", after " +
             describe(again));
    return 0;
}
