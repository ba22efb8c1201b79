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

void checkWords(const std::vector<std::string>& words, std::u16string_view line)
{
    const bool lineHasQuote = line.find(u'"') != std::u16string_view::npos;
    for (const auto& word : words) {
        if (word.find('"') != std::string::npos)
            fail("a word holds a double quote: " + describe(words));
        if (!isUtf8(word))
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

    const std::vector<std::string> again = quorvane::splitWindowsCommandLine(quotedAndJoined(words));
    if (again != words)
        fail("quoting and joining the words does not give them back: before " + describe(words) + ", after " +
             describe(again));
    return 0;
}
