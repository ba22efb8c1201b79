#include "TdsHeaderOnlyColumns.h"

namespace quorvane::test {
namespace {

using Type = TdsColumn::Type;

TdsColumn text(const char* name, std::uint16_t characters)
{
    return {name, Type::NVarChar, static_cast<std::uint16_t>(characters * 2), true};
}
TdsColumn integer(const char* name, std::uint16_t bytes) { return {name, Type::IntN, bytes, true}; }
TdsColumn bit(const char* name) { return {name, Type::BitN, 1, true}; }
TdsColumn date(const char* name) { return {name, Type::DateTimeN, 8, true}; }
TdsColumn guid(const char* name) { return {name, Type::Guid, 16, true}; }
TdsColumn lsn(const char* name) { return {name, Type::NumericN, 13, true, 25}; }

// Stable identifiers made from what they identify, so that a database's
// sets agree with each other.
std::string guidOf(std::uint8_t kind, std::int32_t a, std::int32_t b)
{
    std::string bytes(16, '\0');
    bytes[0] = static_cast<char>(kind);
    for (int i = 0; i < 4; ++i) {
        bytes[4 + i] = static_cast<char>((a >> (8 * i)) & 0xFF);
        bytes[8 + i] = static_cast<char>((b >> (8 * i)) & 0xFF);
    }
    bytes[15] = '\x51';
    return bytes;
}

std::string typeDescription(char type)
{
    return type == 'L' ? "TRANSACTION LOG" : type == 'I' ? "DATABASE DIFFERENTIAL" : "DATABASE";
}

TdsTokenWriter::Value lsnValue(std::optional<TdsLsn> lsn)
{
    if (!lsn)
        return std::monostate{};
    return TdsNumeric{*lsn};
}

} // namespace

const std::vector<TdsColumn>& TdsHeaderOnlyColumns::columns()
{
    static const std::vector<TdsColumn> kColumns = {
        text("BackupName", 128),
        text("BackupDescription", 255),
        integer("BackupType", 2),
        date("ExpirationDate"),
        bit("Compressed"),
        integer("Position", 2),
        integer("DeviceType", 1),
        text("UserName", 128),
        text("ServerName", 128),
        text("DatabaseName", 128),
        integer("DatabaseVersion", 4),
        date("DatabaseCreationDate"),
        {"BackupSize", Type::NumericN, 13, true, 20},
        lsn("FirstLSN"),
        lsn("LastLSN"),
        lsn("CheckpointLSN"),
        lsn("DatabaseBackupLSN"),
        date("BackupStartDate"),
        date("BackupFinishDate"),
        integer("SortOrder", 2),
        integer("CodePage", 2),
        integer("UnicodeLocaleId", 4),
        integer("UnicodeComparisonStyle", 4),
        integer("CompatibilityLevel", 1),
        integer("SoftwareVendorId", 4),
        integer("SoftwareVersionMajor", 4),
        integer("SoftwareVersionMinor", 4),
        integer("SoftwareVersionBuild", 4),
        text("MachineName", 128),
        integer("Flags", 4),
        guid("BindingID"),
        guid("RecoveryForkID"),
        text("Collation", 128),
        guid("FamilyGUID"),
        bit("HasBulkLoggedData"),
        bit("IsSnapshot"),
        bit("IsReadOnly"),
        bit("IsSingleUser"),
        bit("HasBackupChecksums"),
        bit("IsDamaged"),
        bit("BeginsLogChain"),
        bit("HasIncompleteMetaData"),
        bit("IsForceOffline"),
        bit("IsCopyOnly"),
        guid("FirstRecoveryForkID"),
        lsn("ForkPointLSN"),
        text("RecoveryModel", 60),
        lsn("DifferentialBaseLSN"),
        guid("DifferentialBaseGUID"),
        text("BackupTypeDescription", 60),
        guid("BackupSetGUID"),
        integer("CompressedBackupSize", 8),
        integer("containment", 1),
        text("KeyAlgorithm", 32),
        {"EncryptorThumbprint", Type::VarBinary, 20, true},
        text("EncryptorType", 32),
    };
    return kColumns;
}

std::int32_t TdsHeaderOnlyColumns::backupType(char type) { return type == 'L' ? 2 : type == 'I' ? 5 : 1; }

std::string TdsHeaderOnlyColumns::recoveryModelName(TdsRecoveryModel model)
{
    return model == TdsRecoveryModel::Simple       ? "SIMPLE"
           : model == TdsRecoveryModel::BulkLogged ? "BULK-LOGGED"
                                                   : "FULL";
}

// SQL Server 2019 (15.0.2000, database version 904, compatibility 150)
// under SQL_Latin1_General_CP1_CI_AS (sort order 52); flags 2 snapshot, 16
// checksums.
std::vector<TdsTokenWriter::Value> TdsHeaderOnlyColumns::row(const TdsBackupSet& set, const std::string& serverName)
{
    const std::int64_t bytes = static_cast<std::int64_t>(set.pages) * 8192 + 65536;
    const std::int64_t written = set.compressed ? bytes / 4 : bytes;
    const std::int32_t flags = (set.snapshot ? 2 : 0) | (set.checksums ? 16 : 0);
    const std::string machine = serverName.substr(0, serverName.find('\\'));
    const std::string family = guidOf(1, set.databaseId, 0);
    const std::string fork = guidOf(2, set.databaseId, 0);
    const TdsDateTime started = TdsDateTime::local(set.started);
    const TdsDateTime finished = TdsDateTime::local(set.finished);
    return {
        std::monostate{},
        std::monostate{},
        backupType(set.type),
        std::monostate{},
        set.compressed,
        set.position,
        std::int32_t{2},
        set.userName,
        serverName,
        set.database,
        std::int32_t{904},
        started,
        TdsNumeric{static_cast<std::uint64_t>(bytes)},
        TdsNumeric{set.firstLsn},
        TdsNumeric{set.lastLsn},
        TdsNumeric{set.checkpointLsn},
        TdsNumeric{set.databaseBackupLsn},
        started,
        finished,
        std::int32_t{52},
        std::int32_t{0},
        std::int32_t{1033},
        std::int32_t{196609},
        std::int32_t{150},
        std::int32_t{4608},
        std::int32_t{15},
        std::int32_t{0},
        std::int32_t{2000},
        machine,
        flags,
        family,
        fork,
        std::string("SQL_Latin1_General_CP1_CI_AS"),
        family,
        false,
        set.snapshot,
        false,
        false,
        set.checksums,
        false,
        set.beginsLogChain,
        false,
        set.forceOffline,
        set.copyOnly,
        fork,
        std::monostate{},
        recoveryModelName(set.recoveryModel),
        lsnValue(set.differentialBaseLsn),
        set.differentialBaseLsn ? TdsTokenWriter::Value(guidOf(3, set.databaseId, 0)) : std::monostate{},
        typeDescription(set.type),
        guidOf(4, set.databaseId, set.mediaSetId * 1000 + set.position),
        written,
        std::int32_t{0},
        std::monostate{},
        std::monostate{},
        std::monostate{},
    };
}

} // namespace quorvane::test
