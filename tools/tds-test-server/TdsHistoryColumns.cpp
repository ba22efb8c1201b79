#include "TdsHistoryColumns.h"

#include "TdsHeaderOnlyColumns.h"
#include "TdsNames.h"

#include <stdexcept>

namespace quorvane::test {
namespace {

using Type = TdsColumn::Type;
using Value = TdsTokenWriter::Value;

enum class Kind { Text, Integer, Date, Lsn, Bit };

Kind kindOf(const std::string& column)
{
    if (column == "DATABASE_NAME" || column == "TYPE" || column == "PHYSICAL_DEVICE_NAME" ||
        column == "RECOVERY_MODEL" || column == "USER_NAME" || column == "SERVER_NAME")
        return Kind::Text;
    if (column == "BACKUP_START_DATE" || column == "BACKUP_FINISH_DATE")
        return Kind::Date;
    if (column.size() > 4 && column.compare(column.size() - 4, 4, "_LSN") == 0)
        return Kind::Lsn;
    if (column.rfind("IS_", 0) == 0 || column.rfind("HAS_", 0) == 0 || column == "BEGINS_LOG_CHAIN")
        return Kind::Bit;
    return Kind::Integer;
}

std::int64_t milliseconds(std::chrono::system_clock::time_point when)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

std::int64_t bytes(const TdsBackupSet& set) { return static_cast<std::int64_t>(set.pages) * 8192 + 65536; }

std::int64_t integer(const std::string& column, const TdsBackupSet& set)
{
    if (column == "BACKUP_SET_ID")
        return set.id;
    if (column == "MEDIA_SET_ID")
        return set.mediaSetId;
    if (column == "POSITION")
        return set.position;
    if (column == "DEVICE_TYPE")
        return set.deviceType;
    if (column == "FAMILY_SEQUENCE_NUMBER")
        return 1;
    if (column == "BACKUP_SIZE")
        return bytes(set);
    if (column == "COMPRESSED_BACKUP_SIZE")
        return set.compressed ? bytes(set) / 4 : bytes(set);
    if (column == "IS_COPY_ONLY")
        return set.copyOnly;
    if (column == "IS_SNAPSHOT")
        return set.snapshot;
    if (column == "HAS_BACKUP_CHECKSUMS")
        return set.checksums;
    if (column == "BEGINS_LOG_CHAIN")
        return set.beginsLogChain;
    throw std::invalid_argument("no such history column " + column);
}

std::optional<TdsLsn> lsn(const std::string& column, const TdsBackupSet& set)
{
    if (column == "FIRST_LSN")
        return set.firstLsn;
    if (column == "LAST_LSN")
        return set.lastLsn;
    if (column == "CHECKPOINT_LSN")
        return set.checkpointLsn;
    if (column == "DATABASE_BACKUP_LSN")
        return set.databaseBackupLsn;
    return set.differentialBaseLsn;
}

std::string text(const std::string& column, const TdsBackupSet& set)
{
    if (column == "DATABASE_NAME")
        return set.database;
    if (column == "TYPE")
        return std::string(1, set.type);
    if (column == "PHYSICAL_DEVICE_NAME")
        return set.path;
    if (column == "RECOVERY_MODEL")
        return TdsHeaderOnlyColumns::recoveryModelName(set.recoveryModel);
    return set.userName;
}

std::string lowerName(const std::string& column)
{
    std::string name = column;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

} // namespace

TdsColumn TdsHistoryColumns::column(const std::string& column)
{
    const std::string name = lowerName(column);
    switch (kindOf(column)) {
    case Kind::Text:
        if (column == "TYPE")
            return {name, Type::Char, 1, true};
        return {name, Type::NVarChar, static_cast<std::uint16_t>(column == "PHYSICAL_DEVICE_NAME" ? 520 : 256), true};
    case Kind::Date:
        return {name, Type::DateTimeN, 8, true};
    case Kind::Lsn:
        return {name, Type::NumericN, 13, true, 25};
    case Kind::Bit:
        return {name, Type::BitN, 1, true};
    case Kind::Integer:
        break;
    }
    const bool wide = column == "BACKUP_SIZE" || column == "COMPRESSED_BACKUP_SIZE";
    const bool tiny = column == "DEVICE_TYPE" || column == "FAMILY_SEQUENCE_NUMBER";
    return {name, wide ? Type::NumericN : Type::IntN,
            static_cast<std::uint16_t>(wide   ? 13
                                       : tiny ? 1
                                              : 4),
            true, static_cast<std::uint8_t>(wide ? 20 : 0)};
}

Value TdsHistoryColumns::value(const std::string& column, const TdsBackupSet& set)
{
    switch (kindOf(column)) {
    case Kind::Text:
        return text(column, set);
    case Kind::Date:
        return TdsDateTime::local(column == "BACKUP_START_DATE" ? set.started : set.finished);
    case Kind::Lsn: {
        std::optional<TdsLsn> value = lsn(column, set);
        return value ? Value(TdsNumeric{*value}) : Value(std::monostate{});
    }
    case Kind::Bit:
        return integer(column, set) != 0;
    case Kind::Integer:
        break;
    }
    const std::int64_t number = integer(column, set);
    if (column == "BACKUP_SIZE" || column == "COMPRESSED_BACKUP_SIZE")
        return TdsNumeric{static_cast<std::uint64_t>(number)};
    return static_cast<std::int32_t>(number);
}

TdsHistoryColumns::Key TdsHistoryColumns::key(const std::string& column, const TdsBackupSet& set)
{
    switch (kindOf(column)) {
    case Kind::Text:
        return TdsNames::folded(text(column, set));
    case Kind::Date:
        return milliseconds(column == "BACKUP_START_DATE" ? set.started : set.finished);
    case Kind::Lsn:
        return static_cast<std::int64_t>(lsn(column, set).value_or(0));
    default:
        return integer(column, set);
    }
}

TdsHistoryColumns::Key TdsHistoryColumns::literalKey(const std::string& column, const std::string& literal)
{
    if (kindOf(column) == Kind::Text)
        return TdsNames::folded(literal);
    try {
        return static_cast<std::int64_t>(std::stoll(literal));
    } catch (const std::exception&) {
        return TdsNames::folded(literal);
    }
}

} // namespace quorvane::test
