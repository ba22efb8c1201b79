#include "TdsTokenWriter.h"

#include "SqlServerMessages.h"
#include "Ucs2Text.h"

#include <stdexcept>

namespace quorvane::test {
namespace {

constexpr std::uint8_t kColMetadata = 0x81;
constexpr std::uint8_t kReturnStatus = 0x79;
constexpr std::uint8_t kError = 0xAA;
constexpr std::uint8_t kInfo = 0xAB;
constexpr std::uint8_t kLoginAck = 0xAD;
constexpr std::uint8_t kRow = 0xD1;
constexpr std::uint8_t kEnvChange = 0xE3;
constexpr std::uint8_t kDone = 0xFD;
constexpr std::uint8_t kDoneProc = 0xFE;
constexpr std::uint8_t kDoneInProc = 0xFF;

constexpr std::uint8_t kTypeGuid = 0x24;
constexpr std::uint8_t kTypeIntN = 0x26;
constexpr std::uint8_t kTypeBitN = 0x68;
constexpr std::uint8_t kTypeNumericN = 0x6C;
constexpr std::uint8_t kTypeDateTimeN = 0x6F;
constexpr std::uint8_t kTypeBigVarBinary = 0xA5;
constexpr std::uint8_t kTypeBigVarChar = 0xA7;
constexpr std::uint8_t kTypeBigChar = 0xAF;
constexpr std::uint8_t kTypeNVarChar = 0xE7;

std::int64_t integer(const TdsTokenWriter::Value& v)
{
    if (const auto* narrow = std::get_if<std::int32_t>(&v))
        return *narrow;
    if (const auto* flag = std::get_if<bool>(&v))
        return *flag ? 1 : 0;
    return std::get<std::int64_t>(v);
}

constexpr std::uint8_t kEnvSqlCollation = 7;

// A token whose USHORT length precedes its body: writes the body through
// `body`, then fills in the length.
template <typename Body>
void lengthPrefixed(TdsByteWriter& out, std::uint8_t token, Body body)
{
    out.u8(token);
    std::size_t lengthAt = out.size();
    out.u16(0);
    body();
    std::size_t length = out.size() - lengthAt - 2;
    if (length > 0xFFFF)
        throw std::length_error("token longer than 65535 bytes");
    out.patchU16(lengthAt, static_cast<std::uint32_t>(length));
}

} // namespace

TdsTokenWriter::TdsTokenWriter(std::uint32_t tdsVersion, std::string serverName)
    : tdsVersion_(tdsVersion), serverName_(std::move(serverName))
{
}

std::string TdsTokenWriter::defaultCollation()
{
    // LCID 0x0409 (US English) with the case-, accent-, kana- and
    // width-insensitive flags SQL Server packs in, then sort order 52.
    return std::string("\x09\x04\xD0\x00\x34", 5);
}

void TdsTokenWriter::envChange(std::uint8_t type, const std::string& newValue, const std::string& oldValue)
{
    lengthPrefixed(out_, kEnvChange, [&] {
        out_.u8(type);
        out_.bVarchar(newValue);
        out_.bVarchar(oldValue);
    });
    doneIsLast_ = false;
}

void TdsTokenWriter::envChangeCollation(const std::string& newCollation)
{
    lengthPrefixed(out_, kEnvChange, [&] {
        out_.u8(kEnvSqlCollation);
        out_.bVarbyte(newCollation);
        out_.bVarbyte({});
    });
    doneIsLast_ = false;
}

void TdsTokenWriter::message(const SqlServerMessage& m)
{
    lengthPrefixed(out_, m.isError() ? kError : kInfo, [&] {
        out_.u32(static_cast<std::uint32_t>(m.number));
        out_.u8(m.state);
        out_.u8(m.severity);
        out_.usVarchar(italian_ ? SqlServerMessages::inItalian(m) : m.text);
        out_.bVarchar(serverName_);
        out_.bVarchar(m.procedure);
        if (tds72())
            out_.u32(static_cast<std::uint32_t>(m.line));
        else
            out_.u16(static_cast<std::uint32_t>(m.line));
    });
    doneIsLast_ = false;
}

void TdsTokenWriter::loginAck(std::uint32_t tdsVersion, const std::string& programName, std::uint32_t programVersion)
{
    lengthPrefixed(out_, kLoginAck, [&] {
        out_.u8(1); // SQL_TSQL
        out_.u32Be(tdsVersion);
        out_.bVarchar(programName);
        out_.u32Be(programVersion); // major, minor, build high, build low
    });
    doneIsLast_ = false;
}

void TdsTokenWriter::collation() { out_.bytes(defaultCollation()); }

void TdsTokenWriter::columns(const std::vector<TdsColumn>& columns)
{
    out_.u8(kColMetadata);
    out_.u16(static_cast<std::uint32_t>(columns.size()));
    for (const TdsColumn& column : columns) {
        if (tds72())
            out_.u32(0); // user type
        else
            out_.u16(0);
        out_.u16(column.nullable ? 0x0001 : 0x0000);
        switch (column.type) {
        case TdsColumn::Type::IntN:
        case TdsColumn::Type::BitN:
        case TdsColumn::Type::Guid:
            out_.u8(column.type == TdsColumn::Type::IntN   ? kTypeIntN
                    : column.type == TdsColumn::Type::BitN ? kTypeBitN
                                                           : kTypeGuid);
            out_.u8(column.maxBytes);
            break;
        case TdsColumn::Type::DateTimeN:
            out_.u8(kTypeDateTimeN);
            out_.u8(8);
            break;
        case TdsColumn::Type::NumericN:
            out_.u8(kTypeNumericN);
            out_.u8(column.maxBytes);
            out_.u8(column.precision);
            out_.u8(0); // scale
            break;
        case TdsColumn::Type::VarBinary:
            out_.u8(kTypeBigVarBinary);
            out_.u16(column.maxBytes);
            break;
        case TdsColumn::Type::NVarChar:
        case TdsColumn::Type::VarChar:
        case TdsColumn::Type::Char:
            out_.u8(column.type == TdsColumn::Type::NVarChar ? kTypeNVarChar
                    : column.type == TdsColumn::Type::Char   ? kTypeBigChar
                                                             : kTypeBigVarChar);
            out_.u16(column.maxBytes);
            collation();
            break;
        }
        out_.bVarchar(column.name);
    }
    columns_ = columns;
    doneIsLast_ = false;
}

void TdsTokenWriter::value(const TdsColumn& column, const Value& v)
{
    switch (column.type) {
    case TdsColumn::Type::NVarChar:
    case TdsColumn::Type::VarChar:
    case TdsColumn::Type::Char:
    case TdsColumn::Type::VarBinary:
        return textValue(column, v);
    default:
        return fixedValue(column, v);
    }
}

// The types whose value carries a one-byte length, 0 for NULL.
void TdsTokenWriter::fixedValue(const TdsColumn& column, const Value& v)
{
    if (std::holds_alternative<std::monostate>(v)) {
        out_.u8(0);
        return;
    }
    out_.u8(column.maxBytes);
    switch (column.type) {
    case TdsColumn::Type::DateTimeN: {
        const TdsDateTime& when = std::get<TdsDateTime>(v);
        out_.u32(static_cast<std::uint32_t>(when.days));
        out_.u32(when.ticks);
        return;
    }
    case TdsColumn::Type::NumericN: {
        // A sign byte (1: positive), then the magnitude, little-endian.
        std::uint64_t magnitude = std::get<TdsNumeric>(v).value;
        out_.u8(1);
        for (std::uint16_t i = 1; i < column.maxBytes; ++i, magnitude >>= 8)
            out_.u8(static_cast<std::uint32_t>(magnitude & 0xFF));
        return;
    }
    case TdsColumn::Type::Guid: {
        const std::string& raw = std::get<std::string>(v);
        if (raw.size() != 16)
            throw std::invalid_argument("a uniqueidentifier is 16 bytes");
        out_.bytes(raw);
        return;
    }
    default: {
        auto bits = static_cast<std::uint64_t>(integer(v));
        for (std::uint16_t i = 0; i < column.maxBytes; ++i, bits >>= 8)
            out_.u8(static_cast<std::uint32_t>(bits & 0xFF));
        return;
    }
    }
}

// The types whose value carries a two-byte length, 0xFFFF for NULL.
void TdsTokenWriter::textValue(const TdsColumn& column, const Value& v)
{
    if (std::holds_alternative<std::monostate>(v)) {
        out_.u16(0xFFFF);
        return;
    }
    const std::string& text = std::get<std::string>(v);
    // Our varchar columns only ever carry ASCII, so one byte per character.
    std::string bytes = column.type == TdsColumn::Type::NVarChar ? ucs2ToBytes(utf8ToUcs2(text)) : text;
    if (column.type == TdsColumn::Type::Char)
        bytes.resize(column.maxBytes, ' ');
    if (bytes.size() > column.maxBytes)
        throw std::length_error("value longer than its column");
    out_.u16(static_cast<std::uint32_t>(bytes.size()));
    out_.bytes(bytes);
}

void TdsTokenWriter::row(const std::vector<Value>& values)
{
    if (values.size() != columns_.size())
        throw std::invalid_argument("row does not match the columns");
    out_.u8(kRow);
    for (std::size_t i = 0; i < values.size(); ++i)
        value(columns_[i], values[i]);
    doneIsLast_ = false;
}

void TdsTokenWriter::returnStatus(std::int32_t status)
{
    out_.u8(kReturnStatus);
    out_.u32(static_cast<std::uint32_t>(status));
    doneIsLast_ = false;
}

void TdsTokenWriter::doneToken(std::uint8_t token, std::uint16_t status, std::uint16_t command, std::uint64_t rows)
{
    out_.u8(token);
    std::size_t statusAt = out_.size();
    out_.u16(status);
    out_.u16(command);
    if (tds72())
        out_.u64(rows);
    else
        out_.u32(static_cast<std::uint32_t>(rows));
    // DONEINPROC is never the end of a reply; only DONE and DONEPROC are.
    if (token != kDoneInProc) {
        lastDoneStatusAt_ = statusAt;
        lastDoneStatus_ = status;
        doneIsLast_ = true;
    } else {
        doneIsLast_ = false;
    }
}

void TdsTokenWriter::done(std::uint16_t status, std::uint16_t command, std::uint64_t rows)
{
    doneToken(kDone, status | kDoneMore, command, rows);
}

void TdsTokenWriter::doneInProc(std::uint16_t status, std::uint16_t command, std::uint64_t rows)
{
    doneToken(kDoneInProc, status | kDoneMore, command, rows);
}

void TdsTokenWriter::doneProc(std::uint16_t status, std::uint16_t command, std::uint64_t rows)
{
    doneToken(kDoneProc, status | kDoneMore, command, rows);
}

std::string TdsTokenWriter::takeSoFar()
{
    if (lastDoneStatusAt_)
        throw std::logic_error("a reply's DONE tokens go out with its end");
    return out_.take();
}

std::string TdsTokenWriter::finish()
{
    if (!doneIsLast_)
        doneToken(kDone, 0, 0, 0);
    out_.patchU16(*lastDoneStatusAt_, lastDoneStatus_ & ~kDoneMore);
    return out_.take();
}

} // namespace quorvane::test
