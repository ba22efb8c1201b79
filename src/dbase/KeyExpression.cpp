#include "dbase/KeyExpression.h"

#include "text/AsciiCase.h"
#include <algorithm>

namespace quorvane {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The argument of UPPER( ... ), or nullopt when `text` is not such a call.
std::optional<std::string_view> upperArgument(std::string_view text)
{
    constexpr std::string_view kUpper = "UPPER";
    if (text.size() < kUpper.size() || !sameIgnoringAsciiCase(text.substr(0, kUpper.size()), kUpper))
        return std::nullopt;
    std::string_view rest = trimmed(text.substr(kUpper.size()));
    if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')')
        return std::nullopt;
    return trimmed(rest.substr(1, rest.size() - 2));
}

} // namespace

std::optional<KeyExpression> KeyExpression::parse(std::string_view expression,
                                                  const std::vector<std::string>& fieldNames)
{
    std::string_view text = trimmed(expression);
    std::optional<std::string_view> inner = upperArgument(text);
    std::string_view name = inner ? *inner : text;
    auto field = std::find_if(fieldNames.begin(), fieldNames.end(),
                              [&](const std::string& f) { return !name.empty() && sameIgnoringAsciiCase(f, name); });
    if (field == fieldNames.end())
        return std::nullopt;
    KeyExpression k;
    k.field_ = *field;
    k.upper_ = inner.has_value();
    return k;
}

// UPPER() changes only a-z: other bytes depend on the table's code page, and
// dBase leaves them as they are in a binary-ordered tag.
char KeyExpression::keyByte(char c) const
{
    return upper_ && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string KeyExpression::evaluate(std::string_view fieldBytes, std::size_t keyLength) const
{
    std::string key(fieldBytes.substr(0, keyLength));
    for (char& c : key)
        c = keyByte(c);
    key.resize(keyLength, ' ');
    return key;
}

bool KeyExpression::gives(std::string_view fieldBytes, std::string_view key) const
{
    for (std::size_t i = 0; i < key.size(); ++i)
        if ((i < fieldBytes.size() ? keyByte(fieldBytes[i]) : ' ') != key[i])
            return false;
    return true;
}

BytePattern KeyExpression::keys(const BytePattern& values, std::size_t keyLength) const
{
    return values.mapped(keyLength, [this](char c) { return keyByte(c); });
}

} // namespace quorvane
