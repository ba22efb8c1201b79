#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace quorvane::test {

// Words and the command line that gives them: written from the words, and
// read back to them.
struct QuotingCase {
    std::vector<std::string> words;
    const char* line;
};

template <typename Write, typename Read>
void expectQuoting(std::initializer_list<QuotingCase> cases, Write write, Read read)
{
    for (const auto& c : cases) {
        EXPECT_EQ(write(c.words), c.line);
        EXPECT_EQ(read(c.line), c.words) << c.line;
    }
}

} // namespace quorvane::test
