#include "text/Utf8.h"

namespace quorvane {
namespace {

// What a lead byte allows: the sequence length and the range of the second
// byte. Narrowing the second byte is what rules out overlong forms (E0, F0),
// surrogates (ED) and code points past U+10FFFF (F4).
struct LeadByte {
    std::size_t length = 0; // 0: not a lead byte
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
};

LeadByte classify(unsigned char lead)
{
    if (lead < 0x80)
        return {1};
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2};
    if (lead == 0xE0)
        return {3, 0xA0, 0xBF};
    if (lead == 0xED)
        return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {3};
    if (lead == 0xF0)
        return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {4};
    if (lead == 0xF4)
        return {4, 0x80, 0x8F};
    return {};
}

bool isContinuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

unsigned char byteAt(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

// The value of the `length` bytes at `at`, their form already checked.
char32_t decode(std::string_view text, std::size_t at, std::size_t length)
{
    constexpr unsigned char leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t value = byteAt(text, at) & leadBits[length];
    for (std::size_t k = 1; k < length; ++k)
        value = (value << 6) | (byteAt(text, at + k) & 0x3Fu);
    return value;
}

bool isWellFormedAt(std::string_view text, std::size_t at, const LeadByte& lead)
{
    if (lead.length == 0 || text.size() - at < lead.length)
        return false;
    if (lead.length == 1)
        return true;
    const unsigned char second = byteAt(text, at + 1);
    if (second < lead.secondLow || second > lead.secondHigh)
        return false;
    for (std::size_t k = 2; k < lead.length; ++k)
        if (!isContinuation(byteAt(text, at + k)))
            return false;
    return true;
}

// ED A0..BF 80..BF: U+D800 to U+DFFF in the three-byte form.
bool isEncodedSurrogate(std::string_view text, std::size_t at)
{
    return text.size() - at >= 3 && byteAt(text, at) == 0xED && byteAt(text, at + 1) >= 0xA0 &&
           byteAt(text, at + 1) <= 0xBF && isContinuation(byteAt(text, at + 2));
}

} // namespace

Utf8CodePoint readUtf8(std::string_view text, std::size_t at)
{
    const LeadByte lead = classify(byteAt(text, at));
    if (isWellFormedAt(text, at, lead))
        return {decode(text, at, lead.length), lead.length, true};
    if (isEncodedSurrogate(text, at))
        return {decode(text, at, 3), 3, false};
    return {byteAt(text, at), 1, false};
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const Utf8CodePoint point = readUtf8(text, at);
        if (!point.wellFormed)
            return false;
        at += point.length;
    }
    return true;
}

void appendUtf8(std::string& text, char32_t point)
{
    const auto put = [&text](char32_t bits) { text += static_cast<char>(bits); };
    if (point < 0x80) {
        put(point);
    } else if (point < 0x800) {
        put(0xC0 | (point >> 6));
        put(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        put(0xE0 | (point >> 12));
        put(0x80 | ((point >> 6) & 0x3F));
        put(0x80 | (point & 0x3F));
    } else {
        put(0xF0 | (point >> 18));
        put(0x80 | ((point >> 12) & 0x3F));
        put(0x80 | ((point >> 6) & 0x3F));
        put(0x80 | (point & 0x3F));
    }
}

} // namespace quorvane
