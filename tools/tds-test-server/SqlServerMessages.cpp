#include "SqlServerMessages.h"

#include "SqlServerMessageTexts.h"

#include <cstdio>
#include <stdexcept>

namespace quorvane::test {
namespace {

SqlServerMessage message(std::int32_t number, std::uint8_t state, std::uint8_t severity, std::string text,
                         std::int32_t line = 1)
{
    return SqlServerMessage{number, state, severity, std::move(text), line, {}, {}};
}

std::string threeDecimals(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

} // namespace

// The Windows wording SQL Server quotes for an operating-system error.
std::string SqlServerMessages::windowsErrorText(int error)
{
    switch (error) {
    case 3:
        return "The system cannot find the path specified.";
    case 5:
        return "Access is denied.";
    case 112:
        return "There is not enough space on the disk.";
    default:
        return "The system cannot find the file specified.";
    }
}

SqlServerMessage SqlServerMessages::of(std::int32_t number, std::vector<std::string> arguments)
{
    const SqlServerMessageTexts::Text& text = SqlServerMessageTexts::of(number);
    SqlServerMessage made =
        message(number, text.state, text.severity, SqlServerMessageTexts::filled(text.english, arguments));
    made.arguments = std::move(arguments);
    return made;
}

SqlServerMessage SqlServerMessages::createDatabaseDenied() { return of(262, {"CREATE DATABASE", "master"}); }

std::string SqlServerMessages::inItalian(const SqlServerMessage& message)
{
    try {
        const SqlServerMessageTexts::Text& text = SqlServerMessageTexts::of(message.number);
        if (text.italian != nullptr && SqlServerMessageTexts::filled(text.english, message.arguments) == message.text)
            return SqlServerMessageTexts::filled(text.italian, message.arguments);
    } catch (const std::out_of_range&) {
    }
    return message.text;
}

std::string SqlServerMessages::windowsError(int error)
{
    return std::to_string(error) + "(" + windowsErrorText(error) + ")";
}

SqlServerMessage SqlServerMessages::loginFailed(const std::string& user)
{
    return message(18456, 1, 14, "Login failed for user '" + user + "'.");
}

SqlServerMessage SqlServerMessages::cannotOpenLoginDatabase(const std::string& database)
{
    return message(4060, 1, 11, "Cannot open database \"" + database + "\" requested by the login. The login failed.");
}

SqlServerMessage SqlServerMessages::changedDatabase(const std::string& database) { return of(5701, {database}); }

SqlServerMessage SqlServerMessages::changedLanguage(const std::string& language) { return of(5703, {language}); }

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
                                                   std::uint32_t pages, std::int32_t position)
{
    return of(4035, {std::to_string(pages), database, file, std::to_string(position)});
}

// SQL Server works the rate out from 8 KB pages and prints both figures with
// three decimals, e.g. "in 0.015 seconds (12.345 MB/sec)".
SqlServerMessage SqlServerMessages::backupSucceeded(const std::string& statement, std::uint32_t pages, double seconds)
{
    double megabytes = pages * 8192.0 / (1024.0 * 1024.0);
    return of(3014, {statement, std::to_string(pages), threeDecimals(seconds), threeDecimals(megabytes / seconds)});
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

SqlServerMessage SqlServerMessages::cannotOpenBackupDevice(const std::string& path, int error, std::uint8_t state)
{
    return message(3201, state, 16,
                   "Cannot open backup device '" + path + "'. Operating system error " + windowsError(error) + ".");
}

SqlServerMessage SqlServerMessages::terminating(const std::string& statement) { return of(3013, {statement}); }

SqlServerMessage SqlServerMessages::backupTerminating() { return terminating("BACKUP DATABASE"); }

SqlServerMessage SqlServerMessages::verifyTerminating() { return terminating("VERIFY DATABASE"); }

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

// Informational: listed at severity 10, which SQL Server sends to its
// clients as 0 ("converts severity 10 to severity 0 before returning the
// error information to the calling application").
SqlServerMessage SqlServerMessages::backupSetValid() { return of(3262, {"1"}); }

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

// What STATS asks for: informational, so it travels as an INFO token, its
// severity 10 sent as 0 (see backupSetValid).
SqlServerMessage SqlServerMessages::percentProcessed(int percent) { return of(3211, {std::to_string(percent)}); }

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
