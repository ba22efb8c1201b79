#include "dbase/TextCodec.h"

#include "errors/DatabaseError.h"
#include "text/Utf8.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace quorvane {

namespace {

// Code pages of the language drivers dBase, FoxPro and the GIS tools write
// (iconv names). Several drivers share a code page: they differ in sort order
// only, which does not matter for reading text.
constexpr std::pair<std::uint8_t, const char*> driverCodePages[] = {
    {0x01, "CP437"},  {0x02, "CP850"},  {0x03, "CP1252"}, {0x04, "MACINTOSH"}, {0x08, "CP865"},  {0x09, "CP437"},
    {0x0A, "CP850"},  {0x0B, "CP437"},  {0x0D, "CP437"},  {0x0E, "CP850"},     {0x0F, "CP437"},  {0x10, "CP850"},
    {0x11, "CP437"},  {0x12, "CP850"},  {0x13, "CP932"},  {0x14, "CP850"},     {0x15, "CP437"},  {0x16, "CP850"},
    {0x17, "CP865"},  {0x18, "CP437"},  {0x19, "CP437"},  {0x1A, "CP850"},     {0x1B, "CP437"},  {0x1C, "CP863"},
    {0x1D, "CP850"},  {0x1F, "CP852"},  {0x22, "CP852"},  {0x23, "CP852"},     {0x24, "CP860"},  {0x25, "CP850"},
    {0x26, "CP866"},  {0x37, "CP850"},  {0x40, "CP852"},  {0x4D, "CP936"},     {0x4E, "CP949"},  {0x4F, "CP950"},
    {0x50, "CP874"},  {0x57, "CP1252"}, {0x58, "CP1252"}, {0x64, "CP852"},     {0x65, "CP866"},  {0x66, "CP865"},
    {0x67, "CP861"},  {0x6A, "CP737"},  {0x6B, "CP857"},  {0x78, "CP950"},     {0x79, "CP949"},  {0x7A, "CP936"},
    {0x7B, "CP932"},  {0x7C, "CP874"},  {0x7D, "CP1255"}, {0x7E, "CP1256"},    {0xC8, "CP1250"}, {0xC9, "CP1251"},
    {0xCA, "CP1254"}, {0xCB, "CP1253"},
};

// 0x57 means "the writer's ANSI code page", which the file does not record;
// the tables this program meets were written on Western European Windows, so
// that and any driver we do not know read as CP1252.
constexpr const char* fallbackCodePage = "CP1252";

const char* codePageOf(std::uint8_t languageDriver)
{
    for (const auto& [driver, codePage] : driverCodePages)
        if (driver == languageDriver)
            return codePage;
    return fallbackCodePage;
}

std::string_view withoutTrailingBlanks(std::string_view bytes)
{
    auto last = bytes.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : bytes.substr(0, last + 1);
}

} // namespace

TextCodec::TextCodec(std::uint8_t languageDriver) : codePage_(codePageOf(languageDriver)) {}

std::string TextCodec::decode(std::string_view fieldBytes) const
{
    std::string storage;
    return std::string(decode(fieldBytes, storage));
}

std::string_view TextCodec::decode(std::string_view fieldBytes, std::string& storage) const
{
    auto text = withoutTrailingBlanks(fieldBytes);
    if (isValidUtf8(text))
        return text;
    storage = decodeFromCodePage(text);
    return storage;
}

// Without the system's table for the code page, ASCII is still certain;
// nothing else is guessed.
std::string TextCodec::asciiOnly(std::string_view bytes)
{
    std::string text;
    for (char byte : bytes) {
        if (static_cast<unsigned char>(byte) < 0x80)
            text += byte;
        else
            text += replacementCharacter;
    }
    return text;
}

std::optional<std::array<char32_t, 256>> TextCodec::byteTable() const
{
    for (const char* joining : {"CP932", "CP936", "CP949", "CP950", "CP1255"})
        if (std::strcmp(codePage_, joining) == 0)
            return std::nullopt;
    std::array<char32_t, 256> table{};
    std::string high;
    for (unsigned byte = 0; byte < 256; ++byte) {
        table[byte] = byte;
        if (byte >= 0x80)
            high.push_back(static_cast<char>(byte));
    }
    // The upper half in one reading; each byte must come out as one
    // character (a stand-in for one it does not map).
    const std::string text = decodeFromCodePage(high);
    std::size_t at = 0;
    for (unsigned byte = 0x80; byte < 256; ++byte) {
        if (at >= text.size())
            return std::nullopt;
        const Utf8CodePoint point = readUtf8(text, at);
        table[byte] = point.value;
        at += point.length;
    }
    if (at != text.size())
        return std::nullopt;
    return table;
}

std::string TextCodec::encode(std::string_view utf8, std::size_t width, std::string_view columnName) const
{
    if (!isValidUtf8(utf8))
        throw DatabaseError(
            {.kind = ErrorKind::InvalidValue, .name = std::string(columnName), .problem = Problem::TextNotUtf8});
    if (utf8.size() > width)
        throw DatabaseError({.kind = ErrorKind::InvalidValue,
                             .name = std::string(columnName),
                             .problem = Problem::TextTooLong,
                             .limit = width});
    std::string field(utf8);
    field.resize(width, ' ');
    return field;
}

} // namespace quorvane
