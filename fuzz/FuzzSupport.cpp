#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace quorvane::fuzz {
namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the UTF-8 sequence starting at text[i], 0 when none starts there
// or it is malformed.
std::size_t sequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || text.size() - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if (!isContinuation(byte(k)))
            return 0;
    // The second byte's range rules out overlong forms, surrogates and
    // values past U+10FFFF.
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) > 0x9F) || (lead == 0xF0 && byte(1) < 0x90) ||
        (lead == 0xF4 && byte(1) > 0x8F))
        return 0;
    return length;
}

char32_t decodeSequence(std::string_view text, std::size_t i, std::size_t length)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t value = length == 1 ? lead : length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
    for (std::size_t k = 1; k < length; ++k)
        value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    return value;
}

} // namespace

void fail(const std::string& what)
{
    std::fprintf(stderr, "\n*** quorvane fuzz property broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

namespace {

std::set<std::string, std::less<>> knownOpenIds()
{
    std::set<std::string, std::less<>> ids;
    const char* list = std::getenv("QUORVANE_FUZZ_KNOWN_OPEN");
    std::string id;
    for (const char* p = list ? list : "";; ++p) {
        if (*p == '\0' || *p == ',' || *p == ' ' || *p == '\t' || *p == '\n') {
            if (!id.empty())
                ids.insert(id);
            id.clear();
            if (*p == '\0')
                break;
        } else {
            id += *p;
        }
    }
    return ids;
}

} // namespace

void failUnlessKnownOpen(std::string_view id, const std::string& what)
{
    static const auto known = knownOpenIds();
    if (known.find(id) == known.end())
        fail(what + " [" + std::string(id) + "]");
}

std::string_view bytesOf(const uint8_t* data, std::size_t size)
{
    return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

TwoParts splitByLengthPrefix(std::string_view input, std::size_t prefixBytes)
{
    std::size_t length = 0;
    const std::size_t have = input.size() < prefixBytes ? input.size() : prefixBytes;
    for (std::size_t i = 0; i < have; ++i)
        length |= std::size_t(static_cast<unsigned char>(input[i])) << (8 * i);
    input.remove_prefix(have);
    if (length > input.size())
        length = input.size();
    return {input.substr(0, length), input.substr(length)};
}

bool isUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::u16string utf16FromUtf8(std::string_view text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0)
            fail("not UTF-8: " + printable(text));
        char32_t value = decodeSequence(text, i, length);
        i += length;
        if (value < 0x10000) {
            out += static_cast<char16_t>(value);
        } else {
            value -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (value >> 10));
            out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        }
    }
    return out;
}

std::u16string utf16FromBytes(std::string_view bytes)
{
    std::u16string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return out;
}

std::u16string widenBytes(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

std::string narrowToBytes(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t unit : text) {
        if (unit > 0xFF)
            fail("a byte came back as the code unit " + std::to_string(unsigned(unit)));
        out += static_cast<char>(unit);
    }
    return out;
}

std::string printable(std::string_view bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

} // namespace quorvane::fuzz
