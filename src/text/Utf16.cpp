#include "text/Utf16.h"

#include "text/Utf8.h"

namespace quorvane {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool isSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendUtf16(std::u16string& text, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        text += static_cast<char16_t>(codePoint);
        return;
    }
    codePoint -= 0x10000;
    text += static_cast<char16_t>(0xD800 + (codePoint >> 10));
    text += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
}

} // namespace

std::u16string utf16FromUtf8(std::string_view utf8)
{
    std::u16string text;
    text.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8CodePoint point = readUtf8(utf8, at);
        at += point.length;
        const bool loneSurrogate = point.length == 3 && isSurrogate(point.value);
        appendUtf16(text, point.wellFormed || loneSurrogate ? point.value : kReplacementCharacter);
    }
    return text;
}

std::string utf8FromUtf16(std::u16string_view utf16)
{
    std::string text;
    text.reserve(utf16.size());
    for (std::size_t at = 0; at < utf16.size();) {
        char32_t unit = utf16[at++];
        if (isHighSurrogate(unit) && at < utf16.size() && isLowSurrogate(utf16[at]))
            unit = 0x10000 + ((unit - 0xD800) << 10) + (utf16[at++] - 0xDC00);
        appendUtf8(text, unit);
    }
    return text;
}

} // namespace quorvane
