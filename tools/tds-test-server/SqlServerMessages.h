#pragma once

#include "SqlServerMessage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::test {

// The messages the test server raises, with SQL Server's numbers, states,
// severities and wording.
class SqlServerMessages {
public:
    // Message `number` as SqlServerMessageTexts words it, filled with
    // `arguments`.
    static SqlServerMessage of(std::int32_t number, std::vector<std::string> arguments = {});
    // 262 for a login without CREATE DATABASE in master, which creating a
    // database and reading a backup's sets need.
    static SqlServerMessage createDatabaseDenied();
    // The message's Italian wording where it has one, else its text.
    static std::string inItalian(const SqlServerMessage& message);
    // An operating-system error as SQL Server quotes it: "3(The system
    // cannot find the path specified.)".
    static std::string windowsError(int error);
    // The wording alone: "The system cannot find the path specified."
    static std::string windowsErrorText(int error);

    static SqlServerMessage loginFailed(const std::string& user);
    static SqlServerMessage cannotOpenLoginDatabase(const std::string& database);
    static SqlServerMessage changedDatabase(const std::string& database);
    static SqlServerMessage changedLanguage(const std::string& language);

    static SqlServerMessage incorrectSyntax(const std::string& token, std::int32_t line);
    static SqlServerMessage unclosedQuote(const std::string& text, std::int32_t line);
    static SqlServerMessage missingEndComment(std::int32_t line);

    static SqlServerMessage processedPages(const std::string& database, const std::string& file, std::uint32_t pages,
                                           std::int32_t position = 1);
    // 3014; `statement` as SQL Server names it: "BACKUP DATABASE", "BACKUP
    // LOG", "BACKUP DATABASE WITH DIFFERENTIAL".
    static SqlServerMessage backupSucceeded(const std::string& statement, std::uint32_t pages, double seconds);
    static SqlServerMessage databaseMissing(const std::string& database);
    static SqlServerMessage backupNotAllowed(const std::string& database);
    // 3201; state 1 when a backup creates the file, 2 when a restore opens it.
    static SqlServerMessage cannotOpenBackupDevice(const std::string& path, int windowsError, std::uint8_t state = 1);
    // 3013 with the statement's name: "BACKUP DATABASE is terminating abnormally."
    static SqlServerMessage terminating(const std::string& statement);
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
