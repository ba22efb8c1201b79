#include "SqlServerMessages.h"

#include <cstdio>

namespace quorvane::test {
namespace {

SqlServerMessage message(std::int32_t number, std::uint8_t state, std::uint8_t severity, std::string text,
                         std::int32_t line = 1)
{
    return SqlServerMessage{number, state, severity, std::move(text), line, {}};
}

std::string threeDecimals(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

// The Windows wording SQL Server quotes for an operating-system error.
std::string windowsErrorText(int error)
{
    switch (error) {
    case 3:
        return "The system cannot find the path specified.";
    case 5:
        return "Access is denied.";
    default:
        return "The system cannot find the file specified.";
    }
}

} // namespace

SqlServerMessage SqlServerMessages::loginFailed(const std::string& user)
{
    return message(18456, 1, 14, "Login failed for user '" + user + "'.");
}

SqlServerMessage SqlServerMessages::cannotOpenLoginDatabase(const std::string& database)
{
    return message(4060, 1, 11, "Cannot open database \"" + database + "\" requested by the login. The login failed.");
}

SqlServerMessage SqlServerMessages::changedDatabase(const std::string& database)
{
    return message(5701, 2, 0, "Changed database context to '" + database + "'.");
}

SqlServerMessage SqlServerMessages::changedLanguage(const std::string& language)
{
    return message(5703, 1, 0, "Changed language setting to " + language + ".");
}

SqlServerMessage SqlServerMessages::incorrectSyntax(const std::string& token, std::int32_t line)
{
    return message(102, 1, 15, "Incorrect syntax near '" + token + "'.", line);
}

SqlServerMessage SqlServerMessages::unclosedQuote(const std::string& text, std::int32_t line)
{
    return message(105, 1, 15, "Unclosed quotation mark after the character string '" + text + "'.", line);
}

SqlServerMessage SqlServerMessages::missingEndComment(std::int32_t line)
{
    return message(113, 1, 15, "Missing end comment mark '*/'.", line);
}

SqlServerMessage SqlServerMessages::processedPages(const std::string& database, const std::string& file,
                                                   std::uint32_t pages)
{
    return message(4035, 1, 0,
                   "Processed " + std::to_string(pages) + " pages for database '" + database + "', file '" + file +
                       "' on file 1.");
}

// SQL Server works the rate out from 8 KB pages and prints both figures with
// three decimals, e.g. "in 0.015 seconds (12.345 MB/sec)".
SqlServerMessage SqlServerMessages::backupSucceeded(std::uint32_t pages, double seconds)
{
    double megabytes = pages * 8192.0 / (1024.0 * 1024.0);
    return message(3014, 1, 0,
                   "BACKUP DATABASE successfully processed " + std::to_string(pages) + " pages in " +
                       threeDecimals(seconds) + " seconds (" + threeDecimals(megabytes / seconds) + " MB/sec).");
}

SqlServerMessage SqlServerMessages::databaseMissing(const std::string& database)
{
    return message(911, 1, 16,
                   "Database '" + database + "' does not exist. Make sure that the name is entered correctly.");
}

SqlServerMessage SqlServerMessages::backupNotAllowed(const std::string& database)
{
    return message(3147, 3, 16, "Backup and restore operations are not allowed on database " + database + ".");
}

SqlServerMessage SqlServerMessages::cannotOpenBackupDevice(const std::string& path, int windowsError)
{
    return message(3201, 1, 16,
                   "Cannot open backup device '" + path + "'. Operating system error " + std::to_string(windowsError) +
                       "(" + windowsErrorText(windowsError) + ").");
}

SqlServerMessage SqlServerMessages::backupTerminating()
{
    return message(3013, 1, 16, "BACKUP DATABASE is terminating abnormally.");
}

SqlServerMessage SqlServerMessages::verifyTerminating()
{
    return message(3013, 1, 16, "VERIFY DATABASE is terminating abnormally.");
}

SqlServerMessage SqlServerMessages::compressionNotSupported(const std::string& edition)
{
    return message(1844, 1, 16, "BACKUP DATABASE WITH COMPRESSION is not supported on " + edition + ".");
}

SqlServerMessage SqlServerMessages::databaseOffline(const std::string& database)
{
    return message(942, 4, 14, "Database '" + database + "' cannot be opened because it is offline.");
}

SqlServerMessage SqlServerMessages::databaseRestoring(const std::string& database)
{
    return message(927, 2, 14, "Database '" + database + "' cannot be opened. It is in the middle of a restore.");
}

// Informational: a valid backup set is reported at severity 10.
SqlServerMessage SqlServerMessages::backupSetValid()
{
    return message(3262, 1, 10, "The backup set on file 1 is valid.");
}

SqlServerMessage SqlServerMessages::mediaFamilyIncorrectlyFormed(const std::string& path)
{
    return message(3241, 0, 16,
                   "The media family on device '" + path +
                       "' is incorrectly formed. SQL Server cannot process this media family.");
}

SqlServerMessage SqlServerMessages::backupSetDamaged()
{
    return message(3189, 1, 16, "Damage to the backup set was detected.");
}

SqlServerMessage SqlServerMessages::noChecksumInBackupSet()
{
    return message(3187, 1, 16,
                   "RESTORE WITH CHECKSUM cannot be specified because the backup set does not contain checksum "
                   "information.");
}

// What STATS asks for: informational, so it travels as an INFO token.
SqlServerMessage SqlServerMessages::percentProcessed(int percent)
{
    return message(3211, 1, 10, std::to_string(percent) + " percent processed.");
}

SqlServerMessage SqlServerMessages::backupAborted()
{
    return message(3204, 1, 16, "The backup or restore was aborted.");
}

SqlServerMessage SqlServerMessages::executeDenied(const std::string& procedure)
{
    SqlServerMessage denied = message(229, 5, 14,
                                      "The EXECUTE permission was denied on the object '" + procedure +
                                          "', database 'mssqlsystemresource', schema 'sys'.");
    denied.procedure = procedure;
    return denied;
}

SqlServerMessage SqlServerMessages::selectDenied(const std::string& table)
{
    return message(229, 5, 14,
                   "The SELECT permission was denied on the object '" + table + "', database 'msdb', schema 'dbo'.");
}

} // namespace quorvane::test
