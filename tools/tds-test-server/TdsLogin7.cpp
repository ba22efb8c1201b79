#include "TdsLogin7.h"

#include "TdsByteReader.h"
#include "TdsProtocolError.h"
#include "Ucs2Text.h"

namespace quorvane::test {
namespace {

constexpr std::size_t kFixedPart = 36; // length .. client LCID
constexpr std::size_t kOffsetTableEnd = 94; // through cbSSPILong
constexpr std::uint32_t kOldestVersion = 0x71000000;

// Reads the (offset, character count) pair at `at` and the UCS-2 text it points to.
std::string textField(const TdsByteReader& message, std::size_t at)
{
    TdsByteReader pair(message.at(at, 4));
    std::uint16_t offset = pair.u16();
    std::uint16_t chars = pair.u16();
    return ucs2ToUtf8(ucs2FromBytes(message.at(offset, std::size_t{chars} * 2)));
}

std::string scrambledField(const TdsByteReader& message, std::size_t at)
{
    TdsByteReader pair(message.at(at, 4));
    std::uint16_t offset = pair.u16();
    std::uint16_t chars = pair.u16();
    return std::string(message.at(offset, std::size_t{chars} * 2));
}

} // namespace

std::string TdsLogin7::unscramblePassword(std::string_view scrambled)
{
    std::string out(scrambled);
    for (char& c : out) {
        auto b = static_cast<unsigned char>(static_cast<unsigned char>(c) ^ 0xA5);
        c = static_cast<char>(static_cast<unsigned char>((b << 4) | (b >> 4)));
    }
    return out;
}

TdsLogin7 TdsLogin7::parse(std::string_view payload)
{
    TdsByteReader message(payload);
    if (payload.size() < kOffsetTableEnd)
        throw TdsProtocolError("LOGIN7 shorter than its fixed part");
    std::uint32_t length = message.u32();
    if (length > payload.size())
        throw TdsProtocolError("LOGIN7 length beyond the message");
    TdsLogin7 login;
    login.tdsVersion = message.u32();
    if (login.tdsVersion < kOldestVersion)
        throw TdsProtocolError("TDS versions before 7.1 are not served");
    login.packetSize = message.u32();
    login.hostName = textField(message, kFixedPart);
    login.user = textField(message, kFixedPart + 4);
    login.password = ucs2ToUtf8(ucs2FromBytes(unscramblePassword(scrambledField(message, kFixedPart + 8))));
    login.appName = textField(message, kFixedPart + 12);
    login.serverName = textField(message, kFixedPart + 16);
    login.libraryName = textField(message, kFixedPart + 24);
    login.language = textField(message, kFixedPart + 28);
    login.database = textField(message, kFixedPart + 32);
    return login;
}

} // namespace quorvane::test
