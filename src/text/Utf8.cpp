#include "text/Utf8.h"

#include <cstddef>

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

} // namespace

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const LeadByte lead = classify(static_cast<unsigned char>(text[i]));
        if (lead.length == 0 || text.size() - i < lead.length)
            return false;
        if (lead.length > 1) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            if (second < lead.secondLow || second > lead.secondHigh)
                return false;
            for (std::size_t k = 2; k < lead.length; ++k)
                if (!isContinuation(static_cast<unsigned char>(text[i + k])))
                    return false;
        }
        i += lead.length;
    }
    return true;
}

} // namespace quorvane
