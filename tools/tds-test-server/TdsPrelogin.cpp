#include "TdsPrelogin.h"

#include "TdsByteReader.h"
#include "TdsByteWriter.h"

#include <utility>
#include <vector>

namespace quorvane::test {
namespace {

constexpr std::uint8_t kVersion = 0x00;
constexpr std::uint8_t kEncryption = 0x01;
constexpr std::uint8_t kInstance = 0x02;
constexpr std::uint8_t kThreadId = 0x03;
constexpr std::uint8_t kMars = 0x04;
constexpr std::uint8_t kTerminator = 0xFF;

} // namespace

std::uint8_t TdsPrelogin::requestedEncryption(std::string_view request)
{
    TdsByteReader reader(request);
    std::uint8_t encryption = 0;
    for (std::uint8_t option = reader.u8(); option != kTerminator; option = reader.u8()) {
        std::uint16_t offset = reader.u16Be();
        std::uint16_t length = reader.u16Be();
        std::string_view data = reader.at(offset, length);
        if (option == kEncryption && length >= 1)
            encryption = static_cast<std::uint8_t>(data[0]);
    }
    return encryption;
}

std::uint8_t TdsPrelogin::answer(std::uint8_t requested, ServerEncryption server)
{
    switch (server) {
    case ServerEncryption::NotSupported:
        return kEncryptNotSup;
    case ServerEncryption::Available:
        return requested == kEncryptOn || requested == kEncryptReq ? kEncryptOn
               : requested == kEncryptOff                          ? kEncryptOff
                                                                   : kEncryptNotSup;
    case ServerEncryption::Forced:
        return requested == kEncryptOn ? kEncryptOn : kEncryptReq;
    }
    return kEncryptNotSup;
}

std::string TdsPrelogin::reply(std::uint8_t encryption)
{
    // Version 15.0.2000 (SQL Server 2019); subbuild 0.
    const std::vector<std::pair<std::uint8_t, std::string>> options = {
        {kVersion, std::string("\x0F\x00\x07\xD0\x00\x00", 6)},
        {kEncryption, std::string(1, static_cast<char>(encryption))},
        {kInstance, std::string(1, '\0')},
        {kThreadId, std::string()},
        {kMars, std::string(1, '\0')},
    };
    TdsByteWriter table;
    TdsByteWriter data;
    std::size_t tableSize = options.size() * 5 + 1;
    for (const auto& [option, value] : options) {
        table.u8(option);
        table.u16Be(static_cast<std::uint32_t>(tableSize + data.size()));
        table.u16Be(static_cast<std::uint32_t>(value.size()));
        data.bytes(value);
    }
    table.u8(kTerminator);
    return table.take() + data.take();
}

} // namespace quorvane::test
