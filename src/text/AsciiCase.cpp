#include "text/AsciiCase.h"

#include <algorithm>

namespace quorvane {
namespace {

char asciiCapital(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiCapital(x) == asciiCapital(y); });
}

std::string inAsciiCapitals(std::string_view text)
{
    std::string capitals(text);
    std::transform(capitals.begin(), capitals.end(), capitals.begin(), asciiCapital);
    return capitals;
}

} // namespace quorvane
