#include "TdsServerCommandLine.h"

#include "TdsEdition.h"
#include "TdsLanguages.h"

#include <charconv>
#include <optional>
#include <stdexcept>

namespace quorvane::test {
namespace {

template <typename Number>
Number number(const std::string& option, const std::string& text)
{
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument(option + " wants a number, not '" + text + "'");
    return value;
}

TdsLogin login(const std::string& option, const std::string& text)
{
    auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        throw std::invalid_argument(option + " wants USER:PASSWORD, not '" + text + "'");
    return {text.substr(0, colon), text.substr(colon + 1)};
}

TdsLogin publicLogin(TdsLogin login)
{
    login.sysadmin = false;
    return login;
}

std::string language(const std::string& name)
{
    if (!TdsLanguages::named(name))
        throw std::invalid_argument("--language wants us_english or Italiano, not '" + name + "'");
    return name;
}

std::string edition(const std::string& key)
{
    if (!TdsEdition::named(key))
        throw std::invalid_argument("--edition wants express, web, standard, enterprise or developer, not '" + key +
                                    "'");
    return key;
}

// One option as given: "--name value", "--name=value" or a bare flag.
struct Option {
    std::string name;
    std::optional<std::string> inlineValue;
};

Option split(const std::string& arg)
{
    auto equals = arg.find('=');
    if (equals == std::string::npos)
        return {arg, std::nullopt};
    return {arg.substr(0, equals), arg.substr(equals + 1)};
}

bool TdsTestServerOptions::*flagTarget(const std::string& name)
{
    if (name == "--silent-login")
        return &TdsTestServerOptions::silentLogin;
    if (name == "--refuse-logins")
        return &TdsTestServerOptions::refuseLogins;
    if (name == "--drop-after-login")
        return &TdsTestServerOptions::dropAfterLogin;
    if (name == "--drop-during-backup")
        return &TdsTestServerOptions::dropDuringBackup;
    if (name == "--silent-after-login")
        return &TdsTestServerOptions::silentAfterLogin;
    if (name == "--force-encryption")
        return &TdsTestServerOptions::forceEncryption;
    if (name == "--fail-listing")
        return &TdsTestServerOptions::failListing;
    if (name == "--fail-history")
        return &TdsTestServerOptions::failHistory;
    if (name == "--corrupt-backups")
        return &TdsTestServerOptions::corruptBackups;
    if (name == "--kill-during-backup")
        return &TdsTestServerOptions::killDuringBackup;
    if (name == "--strict-encryption")
        return &TdsTestServerOptions::strictEncryption;
    if (name == "--no-encryption")
        return &TdsTestServerOptions::noEncryption;
    return nullptr;
}

bool takesValue(const std::string& name)
{
    for (const char* known :
         {"--port", "--bind", "--login", "--database", "--server-name", "--backup-delay-ms", "--listing-delay-ms",
          "--history-delay-ms", "--verify-delay-ms", "--accept-limit", "--databases-from", "--certificate", "--key",
          "--edition", "--offline-database", "--restoring-database", "--public-login", "--language"})
        if (name == known)
            return true;
    return false;
}

void applyValue(const std::string& name, const std::string& value, TdsTestServerOptions& options)
{
    if (name == "--port")
        options.port = number<std::uint16_t>(name, value);
    else if (name == "--bind")
        options.bindAddress = value;
    else if (name == "--login")
        options.logins.push_back(login(name, value));
    else if (name == "--public-login")
        options.logins.push_back(publicLogin(login(name, value)));
    else if (name == "--language")
        options.language = language(value);
    else if (name == "--damaged-database")
        options.damagedDatabases.push_back(value);
    else if (name == "--data-folder")
        options.dataFolder = value;
    else if (name == "--log-folder")
        options.logFolder = value;
    else if (name == "--clock-offset-days")
        options.clockOffset = std::chrono::hours(24) * number<int>(name, value);
    else if (name == "--database")
        options.databases.push_back({value});
    else if (name == "--databases-from")
        options.databasesFile = value;
    else if (name == "--server-name")
        options.serverName = value;
    else if (name == "--backup-delay-ms")
        options.backupDelay = std::chrono::milliseconds(number<std::uint32_t>(name, value));
    else if (name == "--listing-delay-ms")
        options.listingDelay = std::chrono::milliseconds(number<std::uint32_t>(name, value));
    else if (name == "--history-delay-ms")
        options.historyDelay = std::chrono::milliseconds(number<std::uint32_t>(name, value));
    else if (name == "--verify-delay-ms")
        options.verifyDelay = std::chrono::milliseconds(number<std::uint32_t>(name, value));
    else if (name == "--accept-limit")
        options.acceptLimit = number<std::size_t>(name, value);
    else if (name == "--certificate")
        options.certificateFile = value;
    else if (name == "--key")
        options.privateKeyFile = value;
    else if (name == "--edition")
        options.edition = edition(value);
    else if (name == "--offline-database")
        options.offlineDatabases.push_back(value);
    else if (name == "--restoring-database")
        options.restoringDatabases.push_back(value);
    else
        throw std::invalid_argument("unknown option " + name);
}

} // namespace

TdsServerCommandLine TdsServerCommandLine::parse(const std::vector<std::string>& args)
{
    TdsServerCommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        Option option = split(args[i]);
        if (option.name == "--help" || option.name == "-h") {
            line.help = true;
        } else if (auto target = flagTarget(option.name)) {
            if (option.inlineValue)
                throw std::invalid_argument(option.name + " takes no value");
            line.options.*target = true;
        } else if (option.inlineValue) {
            applyValue(option.name, *option.inlineValue, line.options);
        } else if (i + 1 < args.size()) {
            applyValue(option.name, args[++i], line.options);
        } else {
            throw std::invalid_argument(takesValue(option.name) ? option.name + " needs a value"
                                                                : "unknown option " + option.name);
        }
    }
    if (!line.options.databasesFile.empty() && !line.options.databases.empty())
        throw std::invalid_argument("--database and --databases-from cannot be given together");
    return line;
}

std::string TdsServerCommandLine::usage()
{
    return R"(Usage: tds-test-server [OPTION]...
A TDS 7.4 server on a loopback port that answers Quorvane's statements as SQL
Server does (with its message numbers and texts) and writes a small file for
each BACKUP DATABASE. Its first line
on standard output is "port N"; a line "attention" follows each client
cancel (a TDS attention) it receives. It serves until SIGINT or SIGTERM.

  --port N               port to listen on; 0 (default) picks a free one
  --bind ADDRESS         IPv4 address to listen on (default 127.0.0.1)
  --login USER:PASSWORD  a login to accept, a member of sysadmin; repeat
                         for more (default: the single login sa:secret)
  --public-login USER:PASSWORD
                         a login with public's rights only: sp_databases
                         lists nothing for it, and BACKUP and RESTORE
                         VERIFYONLY fail with 262. CREATE LOGIN makes such
                         logins too
  --language NAME        the server's default language: us_english
                         (default) or Italiano, in which progress, pages and
                         completion messages are worded; a login's language
                         or SET LANGUAGE choose too
  --database NAME        a database to have; repeat for more, in the order
                         sp_databases lists them. Replaces the default list
                         master, model, msdb, tempdb
  --databases-from FILE  the databases are the names in FILE, one per line,
                         read again at every listing and every backup, so
                         editing FILE creates or drops databases at once.
                         Not together with --database
  --server-name NAME     server name given in messages (default QUORVANE-TDS)
  --certificate FILE     the certificate (PEM, chain included) and private
  --key FILE             key TLS uses; without them the server makes a
                         self-signed one at start, as SQL Server does
  --force-encryption     require every client to encrypt everything
  --strict-encryption    speak TDS 8.0 strict encryption only: TLS from the
                         first byte; a TDS 7.x client is disconnected
  --no-encryption        play a server that cannot encrypt: PRELOGIN
                         answers "encryption not supported"
  --edition NAME         the edition to play: express, web, standard,
                         enterprise or developer (default). Express and web
                         refuse WITH COMPRESSION with error 1844, then 3013
  --offline-database NAME
                         a database that is offline: listed, OFFLINE in
                         sys.databases, and its BACKUP fails with 942, then
                         3013. Names a listed database or adds one; repeat
                         for more
  --restoring-database NAME
                         the same for a database in the middle of a restore
                         (RESTORING; BACKUP fails with 927, then 3013)
  --damaged-database NAME
                         a database whose pages are damaged: DBCC CHECKDB
                         reports consistency errors, and so does a database
                         restored from its backups
  --data-folder DIR      where new and restored databases' files are named
  --log-folder DIR       (SERVERPROPERTY('InstanceDefaultDataPath') and
                         'InstanceDefaultLogPath'; default
                         /var/opt/mssql/data/); no file is written there
  --help                 show this text

Statements answered (keywords and names in any case, any spacing; the
whole list, with what each answers, is in docs/tds-test-server.md):
  SET ...; IF @@TRANCOUNT > 0 ROLLBACK; SELECT @@ROWCOUNT
  EXEC sp_databases      every database, tempdb included when it is listed
  CREATE DATABASE name; DROP DATABASE [IF EXISTS] name
  ALTER DATABASE name SET RECOVERY FULL | SIMPLE | BULK_LOGGED
                         a new database (and one listed at start) takes
                         model's model: SIMPLE on express, FULL otherwise
  BACKUP DATABASE | LOG name TO DISK = N'file' [WITH DIFFERENTIAL, FORMAT,
      INIT, CHECKSUM, COPY_ONLY, COMPRESSION, STATS [= n], ...]
                         alone in its batch; a differential needs a full
                         backup (3035), a log backup a FULL or BULK_LOGGED
                         database (4208) with a full backup since its log
                         chain opened (4214). Without INIT or FORMAT the set
                         is added to the file's media
  RESTORE VERIFYONLY FROM DISK = N'file' [WITH CHECKSUM | NO_CHECKSUM]
                         alone in its batch. A file this server wrote and
                         nobody changed: 3262 "The backup set on file 1 is
                         valid." Else 3201 (missing), 3241 (not a backup, or
                         damaged without checksums), 3189 (damaged), 3187
                         (WITH CHECKSUM of a backup taken without), each
                         followed by 3013 "VERIFY DATABASE is terminating
                         abnormally."
  RESTORE HEADERONLY FROM DISK = N'file' [WITH FILE = n]
                         a row per backup set, the documented columns
  SELECT ... FROM msdb.dbo.backupset AS b
    [JOIN msdb.dbo.backupmediafamily AS f ON f.media_set_id = b.media_set_id]
    [WHERE b.database_name = N'name' AND b.type = 'D' ...] [GROUP BY ...]
    [ORDER BY b.backup_finish_date DESC]
                         the backups this server made since it started
                         (local time, the file as named in BACKUP)
  SELECT name, state_desc, recovery_model_desc, ... FROM sys.databases
                         every database with its state and recovery model
  RESTORE FILELISTONLY FROM DISK = N'file'; RESTORE DATABASE | LOG name
      FROM DISK = N'file' [WITH MOVE N'logical' TO N'path', REPLACE,
      NORECOVERY, STOPAT = N'time', STATS]; RESTORE DATABASE name WITH
      RECOVERY; DBCC CHECKDB (name) [WITH NO_INFOMSGS];
  SELECT SERVERPROPERTY('InstanceDefaultDataPath'); SELECT ... FROM
      msdb.dbo.restorehistory AS r; EXEC master.dbo.xp_delete_file 0,
      N'folder', N'bak', N'cut-off date'[, 1]
  CREATE | ALTER | DROP LOGIN; ALTER SERVER ROLE sysadmin ADD MEMBER; KILL n

Faults:
  --backup-delay-ms N    every backup takes at least N ms
  --listing-delay-ms N   "exec sp_databases" answers after N ms; a cancel
                         meanwhile stops it with the acknowledgment alone
  --history-delay-ms N   a query of msdb's backup history answers after N ms;
                         a cancel meanwhile stops it with the acknowledgment alone
  --verify-delay-ms N    every RESTORE VERIFYONLY takes at least N ms; a cancel
                         meanwhile stops it with 3204 and 3013
  --silent-login         accept connections but never answer their login
  --refuse-logins        fail every login with error 18456
  --drop-after-login     close each connection right after its login succeeds
  --drop-during-backup   close the connection while a backup runs, unanswered
  --silent-after-login   read batches after login but never answer them
  --fail-listing         fail every "exec sp_databases" with error 229, as for
                         a login denied EXECUTE on the procedure
  --fail-history         fail every backup history query with error 229, as
                         for a login that cannot read msdb
  --corrupt-backups      every backup file written is damaged: RESTORE
                         VERIFYONLY fails with 3189 when it was taken WITH
                         CHECKSUM, else with 3241
  --clock-offset-days N  the server's clock is N days off the machine's (N
                         may be negative): backups made meanwhile carry old
                         dates, in msdb's history and in their files
  --kill-during-backup   the session is killed while a backup runs: 596 at
                         severity 21, then the connection closes (KILL n
                         from another connection does the same)
  --accept-limit N       close the listening socket after N connections, so
                         later ones are refused
Signals:
  SIGUSR1                close every open client connection now
  SIGUSR2                close the listening socket now
)";
}

} // namespace quorvane::test
