#include "SqlServerMessageTexts.h"

#include <stdexcept>

namespace quorvane::test {
namespace {

// Texts from SQL Server's documentation of its messages; the Italian ones
// are this server's wording (the program must read them by number only).
constexpr SqlServerMessageTexts::Text kTexts[] = {
    {262, 1, 14, "%1 permission denied in database '%2'.", nullptr},
    {596, 1, 21, "Cannot continue the execution because the session is in the kill state.", nullptr},
    {924, 1, 14, "Database '%1' is already open and can only have one user at a time.", nullptr},
    {1801, 3, 16, "Database '%1' already exists. Choose a different database name.", nullptr},
    {2740, 1, 16,
     "SET LANGUAGE failed because '%1' is not an official language name or a language alias on this SQL Server.",
     nullptr},
    {3002, 1, 16, "Cannot BACKUP or RESTORE a database snapshot.", nullptr},
    {3013, 1, 16, "%1 is terminating abnormally.", "%1 terminato in modo anomalo."},
    {3014, 1, 0, "%1 successfully processed %2 pages in %3 seconds (%4 MB/sec).",
     "%1 ha elaborato %2 pagine in %3 secondi (%4 MB/sec)."},
    {3024, 1, 16,
     "You can only perform a full backup of the master database. Use BACKUP DATABASE to back up the entire master "
     "database.",
     nullptr},
    {3031, 1, 16, "Option '%1' conflicts with option(s) '%2'. Remove the conflicting option and reissue the statement.",
     nullptr},
    {3035, 1, 16,
     "Cannot perform a differential backup for database \"%1\", because a current database backup does not exist. "
     "Perform a full database backup by reissuing BACKUP DATABASE, omitting the WITH DIFFERENTIAL option.",
     nullptr},
    {3101, 1, 16, "Exclusive access could not be obtained because the database is in use.", nullptr},
    {3110, 1, 14, "User does not have permission to RESTORE database '%1'.", nullptr},
    {3117, 1, 16, "The log or differential backup cannot be restored because no files are ready to rollforward.",
     nullptr},
    {3119, 1, 16,
     "Problems were identified while planning for the RESTORE statement. Previous messages provide details.", nullptr},
    {3135, 1, 16, "The backup set in file '%1' was created by %2 and cannot be used for this restore operation.",
     nullptr},
    {3136, 1, 16,
     "This differential backup cannot be restored because the database has not been restored to the correct earlier "
     "state.",
     nullptr},
    {3145, 1, 16, "The STOPAT option is not supported for databases that use the SIMPLE recovery model.", nullptr},
    {3153, 1, 16, "The database is already fully recovered.", nullptr},
    {3154, 1, 16, "The backup set holds a backup of a database other than the existing '%1' database.", nullptr},
    {3156, 1, 16, "File '%1' cannot be restored to '%2'. Use WITH MOVE to identify a valid location for the file.",
     nullptr},
    {3159, 1, 16,
     "The tail of the log for the database \"%1\" has not been backed up. Use BACKUP LOG WITH NORECOVERY to backup "
     "the log if it contains work you do not want to lose. Use the WITH REPLACE or WITH STOPAT clause of the RESTORE "
     "statement to just overwrite the contents of the log.",
     nullptr},
    {3202, 1, 16, "Write on \"%1\" failed: %2", nullptr},
    {3234, 1, 16,
     "Logical file '%1' is not part of database '%2'. Use RESTORE FILELISTONLY to list the logical file names.",
     nullptr},
    {3211, 1, 0, "%1 percent processed.", "Elaborazione completata al %1 percento."},
    {3262, 1, 0, "The backup set on file %1 is valid.", "Il set di backup nel file %1 è valido."},
    {3701, 1, 11, "Cannot drop the database '%1', because it does not exist or you do not have permission.", nullptr},
    {3708, 1, 16, "Cannot drop the database '%1' because it is a system database.", nullptr},
    {4035, 1, 0, "Processed %1 pages for database '%2', file '%3' on file %4.",
     "Elaborate %1 pagine per il database '%2', file '%3' nel file %4."},
    {4015, 1, 16,
     "Language requested in login '%1' is not an official name on this SQL Server. Using server-wide default %2 "
     "instead.",
     nullptr},
    {4305, 1, 16,
     "The log in this backup set begins at LSN %1, which is too recent to apply to the database. An earlier log backup "
     "that includes LSN %2 can be restored.",
     nullptr},
    {4322, 1, 0,
     "This backup set contains records that were logged before the designated point in time. The database is being "
     "left in the restoring state so that more roll forward can be performed.",
     nullptr},
    {4326, 1, 16,
     "The log in this backup set terminates at LSN %1, which is too early to apply to the database. A more recent log "
     "backup that includes LSN %2 can be restored.",
     nullptr},
    {4038, 1, 16, "Cannot find file ID %1 on device '%2'.", nullptr},
    {4064, 1, 11, "Cannot open user default database. Login failed.", nullptr},
    {4208, 1, 16,
     "The statement BACKUP LOG is not allowed while the recovery model is SIMPLE. Use BACKUP DATABASE or change the "
     "recovery model using ALTER DATABASE.",
     nullptr},
    {4212, 1, 16, "Cannot back up the log of the master database. Use BACKUP DATABASE instead.", nullptr},
    {4214, 1, 16, "BACKUP LOG cannot be performed because there is no current database backup.", nullptr},
    {2528, 1, 0, "DBCC execution completed. If DBCC printed error messages, contact your system administrator.",
     nullptr},
    {8939, 98, 16,
     "Table error: Object ID %1, index ID 1, partition ID %2, alloc unit ID %2 (type In-row data), page (1:%3). Test "
     "(IS_OFF (BUF_IOERR, pBUF->bstat)) failed. Values are 2057 and -1.",
     nullptr},
    {8989, 1, 0, "CHECKDB found %1 allocation errors and %2 consistency errors in database '%3'.", nullptr},
    {8958, 1, 0, "repair_allow_data_loss is the minimum repair level for the errors found by DBCC CHECKDB (%1).",
     nullptr},
    {5011, 5, 14,
     "User does not have permission to alter database '%1', the database does not exist, or the database is not in "
     "a state that allows access checks.",
     nullptr},
    {5069, 1, 16, "ALTER DATABASE statement failed.", nullptr},
    {6102, 1, 14, "User does not have permission to use the KILL statement.", nullptr},
    {6104, 1, 16, "Cannot use KILL to kill your own process.", nullptr},
    {6106, 2, 16, "Process ID %1 is not an active process ID.", nullptr},
    {15025, 2, 16, "The server principal '%1' already exists.", nullptr},
    {15151, 1, 16, "Cannot %1 the %2 '%3', because it does not exist or you do not have permission.", nullptr},
    {15247, 1, 16, "User does not have permission to perform this action.", nullptr},
    {22049, 1, 16, "xp_delete_file() returned error %1, '%2'", nullptr},
    {18456, 1, 14, "Login failed for user '%1'.", nullptr},
    {18488, 1, 14, "Login failed for user '%1'. Reason: The password of the account must be changed.", nullptr},
    {5701, 2, 0, "Changed database context to '%1'.", "Il contesto di database è stato sostituito con '%1'."},
    {5703, 1, 0, "Changed language setting to %1.", "L'impostazione della lingua è stata sostituita con %1."},
};

} // namespace

const SqlServerMessageTexts::Text& SqlServerMessageTexts::of(std::int32_t number)
{
    for (const Text& text : kTexts)
        if (text.number == number)
            return text;
    throw std::out_of_range("no text for message " + std::to_string(number));
}

std::string SqlServerMessageTexts::filled(const char* wording, const std::vector<std::string>& arguments)
{
    std::string out;
    for (const char* c = wording; *c != '\0'; ++c) {
        const bool argument = *c == '%' && c[1] >= '1' && c[1] <= '9';
        if (!argument) {
            out += *c;
            continue;
        }
        const std::size_t index = static_cast<std::size_t>(c[1] - '1');
        out += index < arguments.size() ? arguments[index] : std::string();
        ++c;
    }
    return out;
}

} // namespace quorvane::test
