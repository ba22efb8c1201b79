#pragma once

#include "SqlServerMessage.h"

#include <cstdint>
#include <string>

namespace quorvane::test {

// The messages the test server raises, with SQL Server's numbers, states,
// severities and wording.
class SqlServerMessages {
public:
    static SqlServerMessage loginFailed(const std::string& user);
    static SqlServerMessage cannotOpenLoginDatabase(const std::string& database);
    static SqlServerMessage changedDatabase(const std::string& database);
    static SqlServerMessage changedLanguage(const std::string& language);

    static SqlServerMessage incorrectSyntax(const std::string& token, std::int32_t line);
    static SqlServerMessage unclosedQuote(const std::string& text, std::int32_t line);
    static SqlServerMessage missingEndComment(std::int32_t line);

    static SqlServerMessage processedPages(const std::string& database, const std::string& file, std::uint32_t pages);
    static SqlServerMessage backupSucceeded(std::uint32_t pages, double seconds);
    static SqlServerMessage databaseMissing(const std::string& database);
    static SqlServerMessage backupNotAllowed(const std::string& database);
    static SqlServerMessage cannotOpenBackupDevice(const std::string& path, int windowsError);
    static SqlServerMessage backupTerminating();
    // 3013 for RESTORE VERIFYONLY, whose statement SQL Server calls VERIFY DATABASE.
    static SqlServerMessage verifyTerminating();
    // `edition` as SERVERPROPERTY('Edition') words it, e.g. "Express Edition (64-bit)".
    static SqlServerMessage compressionNotSupported(const std::string& edition);
    static SqlServerMessage databaseOffline(const std::string& database);
    static SqlServerMessage databaseRestoring(const std::string& database);

    static SqlServerMessage backupSetValid();
    static SqlServerMessage mediaFamilyIncorrectlyFormed(const std::string& path);
    static SqlServerMessage backupSetDamaged();
    static SqlServerMessage noChecksumInBackupSet();
    static SqlServerMessage percentProcessed(int percent);
    static SqlServerMessage backupAborted();

    // A login whose user may not execute a system procedure (DENY EXECUTE):
    // those live in the resource database, schema sys.
    static SqlServerMessage executeDenied(const std::string& procedure);
    // A login without SELECT on a table of msdb (no user there, guest denied).
    static SqlServerMessage selectDenied(const std::string& table);
};

} // namespace quorvane::test
