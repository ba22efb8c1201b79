#include "text/ControlCharacters.h"

#include "text/Utf8.h"

#include <cstdio>

namespace quorvane {
namespace {

bool isBidirectionalControl(char32_t point)
{
    return (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

std::string hexEscape(const char* format, char32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    return text;
}

std::string escaped(const Utf8CodePoint& point)
{
    switch (point.value) {
    case U'\t':
        return "\\t";
    case U'\n':
        return "\\n";
    case U'\r':
        return "\\r";
    default:
        // A lone byte stands for itself: shown as the byte it is.
        return point.value < 0x80 || (!point.wellFormed && point.length == 1) ? hexEscape("\\x%02x", point.value)
                                                                              : hexEscape("\\u%04x", point.value);
    }
}

// The first character of `text` that `is` names; a lone byte is none.
std::optional<char32_t> firstCharacterOf(std::string_view text, bool (*is)(char32_t))
{
    for (std::size_t at = 0; at < text.size();) {
        const Utf8CodePoint point = readUtf8(text, at);
        if (is(point.value) && (point.wellFormed || point.length > 1))
            return point.value;
        at += point.length;
    }
    return std::nullopt;
}

} // namespace

bool isControlCharacter(char32_t point)
{
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || isBidirectionalControl(point) || point == 0x2028 ||
           point == 0x2029 || (point >= 0xD800 && point <= 0xDFFF);
}

bool isLookAlikeCharacter(char32_t point)
{
    return (point >= 0x200B && point <= 0x200F) || point == 0x061C || point == 0xFEFF;
}

std::optional<char32_t> firstControlCharacter(std::string_view text)
{
    return firstCharacterOf(text, isControlCharacter);
}

std::optional<char32_t> firstLookAlikeCharacter(std::string_view text)
{
    return firstCharacterOf(text, isLookAlikeCharacter);
}

std::string escapeControlCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8CodePoint point = readUtf8(text, at);
        const bool loneByte = !point.wellFormed && point.length == 1;
        if (isControlCharacter(point.value) || isLookAlikeCharacter(point.value) || loneByte)
            out += escaped(point);
        else
            out.append(text.substr(at, point.length));
        at += point.length;
    }
    return out;
}

} // namespace quorvane
