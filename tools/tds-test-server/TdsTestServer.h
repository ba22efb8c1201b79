#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::test {

// A SQL login the server accepts.
struct TdsLogin {
    std::string user; // UTF-8
    std::string password; // UTF-8
    // A member of sysadmin. Otherwise a login with public's rights only: it
    // sees no database in sp_databases, may use master, msdb and tempdb
    // only, and may not back up, verify or read a backup's header.
    bool sysadmin = true;
    std::string defaultDatabase = "master";
    // Empty: the server's default language (TdsTestServerOptions::language).
    std::string defaultLanguage = std::string(); // "us_english" or "Italiano"
    // CREATE LOGIN ... WITH PASSWORD = '...' MUST_CHANGE: refused with 18488.
    bool mustChangePassword = false;
};

// What sys.databases.state_desc says of a database; only an online one can
// be backed up.
enum class TdsDatabaseState { Online, Offline, Restoring };

// sys.databases.recovery_model_desc: whether the log is kept for log backups.
enum class TdsRecoveryModel { Full, BulkLogged, Simple };

// A database the server claims to have.
struct TdsDatabase {
    std::string name; // UTF-8, any characters
    std::uint32_t pages = 360; // data pages a backup reports; sp_databases shows pages * 8 KB
    TdsDatabaseState state = TdsDatabaseState::Online;
    // Empty: the model database's, as a new database takes it (SIMPLE on
    // Express, FULL on the other editions; master, msdb and tempdb are SIMPLE).
    std::optional<TdsRecoveryModel> recoveryModel = std::nullopt;
};

// One BACKUP DATABASE statement the server ran (or tried to).
struct TdsBackupRecord {
    std::string database; // UTF-8, as named in the statement (brackets and escapes removed)
    std::string path; // UTF-8, as named in the statement (quotes and escapes removed)
    bool succeeded = false;
    std::vector<std::string> options; // the WITH options, upper-case, in order ("CHECKSUM", "STATS", ...)
};

// One RESTORE VERIFYONLY statement the server ran.
struct TdsVerifyRecord {
    std::string path; // UTF-8, as named in the statement
    bool checksum = false; // WITH CHECKSUM
    bool valid = false; // answered 3262 "The backup set on file 1 is valid."
};

// How a successful login travelled.
enum class TdsLoginEncryption {
    None, // all in clear
    LoginOnly, // the LOGIN7 message in TLS, the rest in clear
    Whole, // the LOGIN7 message and everything after it in TLS
};

// The faults a server can be made to show, as one value: given at the start
// (they are the options' own fields) and changed at any time with
// TdsTestServer::changeFaults.
struct TdsFaults {
    std::chrono::milliseconds backupDelay{0}; // a backup takes at least this long
    std::chrono::milliseconds listingDelay{0}; // EXEC sp_databases answers only after this long
    std::chrono::milliseconds historyDelay{0}; // a query of msdb's backup history answers only after this long
    bool silentLogin = false; // accept connections but never answer PRELOGIN or LOGIN7
    bool refuseLogins = false; // every login fails with 18456, whatever the password
    bool dropAfterLogin = false; // close each connection right after a successful login
    bool dropDuringBackup = false; // close the connection while a backup runs, without answering
    bool silentAfterLogin = false; // read and record batches after login but never answer them
    bool dropAtRollback = false; // close the connection when IF @@TRANCOUNT > 0 ROLLBACK arrives, unanswered
    bool failListing = false; // EXEC sp_databases fails with 229, as for a login denied EXECUTE on it
    bool failHistory = false; // the backup history query fails with 229, as for a login that cannot read msdb
    bool corruptBackups = false; // every backup file written fails verification as damaged
    // RESTORE VERIFYONLY reads the file for at least this long; a cancel meanwhile stops it (3204, then 3013).
    std::chrono::milliseconds verifyDelay{0};
    // The session is killed while a backup runs: 596 at severity 21, then the connection closes.
    bool killDuringBackup = false;
    // How far the server's clock is from the machine's: backups made while it
    // is set back carry old dates in the history and in their files, as
    // retention tests want.
    std::chrono::seconds clockOffset{0};
};

struct TdsTestServerOptions : TdsFaults {
    // 0 picks a free port; port() tells which one.
    std::uint16_t port = 0;
    // Only loopback makes sense for tests; another address is taken as given.
    std::string bindAddress = "127.0.0.1";
    // Empty means the single login sa / secret.
    std::vector<TdsLogin> logins;
    // The server's default language ("default language" of sp_configure):
    // what a login without one of its own speaks. us_english or Italiano.
    std::string language = "us_english";
    // Empty means master, model, msdb, tempdb. A non-empty list REPLACES that
    // default, in the order given (name master yourself if you want it listed
    // or backed up). sp_databases lists them in this order.
    std::vector<TdsDatabase> databases;
    // When set, the databases are the names in this file, one per line in
    // the order sp_databases lists them, read again at every listing and
    // every lookup, so a test can create or drop a database by rewriting it.
    // Takes the place of `databases`; a file that cannot be read lists none.
    std::string databasesFile;
    // The server name DB-Library reports with each message (@@SERVERNAME).
    std::string serverName = "QUORVANE-TDS";
    // TLS as SQL Server offers it: the login always encrypted, everything
    // when the client asks or the server forces it. With a certificate (PEM,
    // chain included) and its private key the server uses them; without, a
    // self-signed certificate it makes at start, as SQL Server does.
    std::string certificateFile;
    std::string privateKeyFile;
    // Requires every client to encrypt everything.
    bool forceEncryption = false;
    // TDS 8.0 strict encryption: TLS from the connection's first byte
    // (ALPN tds/8.0), before PRELOGIN; a client that starts in clear, as
    // every TDS 7.x one does, is disconnected.
    bool strictEncryption = false;
    // Plays a server that cannot encrypt (older than SQL Server 2005):
    // PRELOGIN answers "encryption not supported", so a client configured
    // to require encryption cannot log in.
    bool noEncryption = false;

    // The edition played: "express", "web", "standard", "enterprise" or
    // "developer" (the default). Express and Web refuse WITH COMPRESSION.
    std::string edition = "developer";
    // Databases that are offline / in the middle of a restore: listed by
    // sp_databases and sys.databases with that state, refused by BACKUP. A
    // name not otherwise among the databases is added after them.
    std::vector<std::string> offlineDatabases;
    std::vector<std::string> restoringDatabases;
    // Where new databases' files go (SERVERPROPERTY('InstanceDefaultDataPath')
    // and 'InstanceDefaultLogPath'), as SQL Server on Linux puts them. The
    // files are only named in the catalog, never written.
    std::string dataFolder = "/var/opt/mssql/data/";
    std::string logFolder = "/var/opt/mssql/data/";
    // Databases whose pages are damaged: DBCC CHECKDB reports consistency
    // errors, and so does a database restored from their backups.
    std::vector<std::string> damagedDatabases;
    // After accepting this many connections, close the listening socket as
    // stopListening() does. 0: no limit.
    std::size_t acceptLimit = 0;
    // Called on the connection's thread each time an ATTENTION arrives (the
    // program prints a line for it); may be empty.
    std::function<void()> onAttention;
};

// A TDS 7.4 server on a loopback port that answers the few statements
// Quorvane sends as SQL Server would (same message numbers, severities, states
// and texts), writes a small file for each BACKUP DATABASE, and records what it
// received. It speaks TLS 1.2 as SQL Server does (with a self-signed
// certificate unless given one): the handshake inside PRELOGIN messages,
// then the login encrypted and, when the client asks or the server forces
// it, everything else; noEncryption plays a server that cannot encrypt,
// strictEncryption one that speaks TDS 8.0 only. TDS 7.1 to 7.4 are
// accepted; LOGINACK names 7.4 when the client offers it. A login may name
// a database (else the login's default): one that does not exist, is not
// online or the login may not use fails with 4060 (4064 for the default)
// and 18456, one in single-user mode used by another session with 924; a
// login whose password must be changed fails with 18488.
//
// Messages (number, severity, state, text as SQL Server words them):
//   login   18456/14/1 "Login failed for user '<user>'." (connection then closed)
//           5701/0/2 "Changed database context to '<db>'.", 5703/0/1 "Changed language setting to us_english."
//   backup  4035/0/1 "Processed N pages for database '<db>', file '<logical file>' on file 1." (data, then log)
//           3014/0/1 "BACKUP DATABASE successfully processed N pages in 0.015 seconds (12.345 MB/sec)."
//           911/16/1 "Database '<db>' does not exist. Make sure that the name is entered correctly."
//           3201/16/1 "Cannot open backup device '<path>'. Operating system error 2(The system cannot find
//                      the file specified.)." (error 5 "Access is denied." when permission is refused)
//           3147/16/3 "Backup and restore operations are not allowed on database tempdb."
//           3013/16/1 "BACKUP DATABASE is terminating abnormally." (after each of the three above)
//           Logical files: '<db>' and '<db>_log' (master: master/mastlog, model: modeldev/modellog,
//           msdb: MSDBData/MSDBLog); the log adds 2 pages. Database names match case-insensitively.
//           The backup file starts with a line: Quorvane TDS test server backup of database '<db>'
//           3211/0/1 "N percent processed." every STATS percent, spread over the backup's delay;
//           "100 percent processed." comes between the data and the log pages line
//           3204/16/1 "The backup or restore was aborted." then 3013 when an ATTENTION stops a
//           backup (no file is written); they end the backup's reply (DONE with the error flag, end of
//           message), and the acknowledgment follows as a message of its own: a lone DONE with the
//           attention flag. A cancel while idle, or of a listing or history query still waiting out
//           its listingDelay or historyDelay (nothing of its answer sent yet), gets that acknowledgment
//           alone.
//           1844/16/1 "BACKUP DATABASE WITH COMPRESSION is not supported on Express Edition (64-bit)."
//           (Web: "Web Edition (64-bit)"), 942/14/4 "Database '<db>' cannot be opened because it is
//           offline.", 927/14/2 "Database '<db>' cannot be opened. It is in the middle of a restore.",
//           each followed by 3013; nothing is written.
//           The file's further lines record CHECKSUM, COMPRESSION and COPY_ONLY, under a seal of its own.
//   verify  3262/0/1 "The backup set on file 1 is valid." for a file this server wrote, unchanged since;
//           else one of 3201/16/1 (as for backup: missing, error 2), 3241/16/0 "The media family on
//           device '<path>' is incorrectly formed. SQL Server cannot process this media family." (no
//           backup, or damaged without checksums), 3187/16/1 "RESTORE WITH CHECKSUM cannot be specified
//           because the backup set does not contain checksum information.", 3189/16/1 "Damage to the
//           backup set was detected." (damaged, e.g. every file written with corruptBackups), then
//           3013/16/1 "VERIFY DATABASE is terminating abnormally."
//   listing 229/14/5 "The EXECUTE permission was denied on the object 'sp_databases', database
//           'mssqlsystemresource', schema 'sys'." (procedure sp_databases, line 1) with failListing
//   history 229/14/5 "The SELECT permission was denied on the object 'backupset', database 'msdb',
//           schema 'dbo'." with failHistory
//   syntax  102/15/1 "Incorrect syntax near '<token>'.", preceded by 105 "Unclosed quotation mark
//           after the character string '<text>'." when a quote is left open; 113 "Missing end
//           comment mark '*/'." for an open comment.
//
// Statements understood (keywords case-insensitive, any whitespace/comments):
// each has its handler, listed in TdsStatementHandlers.cpp, whose header
// says what it reads and answers; docs/tds-test-server.md lists them all.
// SET ..., IF @@TRANCOUNT > 0 ROLLBACK, EXEC sp_databases, SELECT
// @@ROWCOUNT, BACKUP DATABASE | LOG, RESTORE VERIFYONLY, RESTORE HEADERONLY,
// SELECT ... FROM msdb.dbo.backupset [JOIN msdb.dbo.backupmediafamily],
// SELECT ... FROM sys.databases, CREATE | ALTER | DROP DATABASE, CREATE |
// ALTER | DROP LOGIN, ALTER SERVER ROLE, KILL, RESTORE FILELISTONLY,
// RESTORE DATABASE | LOG, DBCC CHECKDB, SELECT SERVERPROPERTY(...), SELECT
// ... FROM msdb.dbo.restorehistory, EXEC xp_delete_file.
// SELECT GETDATE() (the server's local time, as the history is stamped).
// BACKUP and RESTORE must be alone in their batch.
// Anything else gives error 102 "Incorrect syntax near '<token>'." and runs nothing.
// Each session starts with QUOTED_IDENTIFIER OFF, as DB-Library sessions do;
// SET QUOTED_IDENTIFIER ON makes "..." a name rather than a string.
//
// The server runs on its own threads: one accepting, one per connection.
// All member functions are thread-safe.
class TdsTestServer {
public:
    // Binds and starts listening right away; throws std::system_error when it
    // cannot (e.g. the port is taken).
    explicit TdsTestServer(TdsTestServerOptions options = {});
    // Stops (see stop()).
    ~TdsTestServer();
    TdsTestServer(const TdsTestServer&) = delete;
    TdsTestServer& operator=(const TdsTestServer&) = delete;

    // The port actually listened on.
    std::uint16_t port() const;
    // "127.0.0.1:PORT", the form DB-Library's dbopen and bsqldb -S take.
    std::string address() const;

    // Closes the listening socket and every client connection, and joins all
    // threads. Idempotent; the server cannot be started again.
    void stop();

    // --- What the server saw -------------------------------------------------

    // Every SQL batch received, from every connection, in arrival order,
    // converted from UCS-2 to UTF-8 exactly as sent (ALL_HEADERS stripped).
    std::vector<std::string> batches() const;
    // User names of the logins that succeeded, in order.
    std::vector<std::string> loggedInUsers() const;
    // How each of those logins travelled, in the same order.
    std::vector<TdsLoginEncryption> loginEncryption() const;
    // User names of the logins that were refused (18456), in order.
    std::vector<std::string> refusedUsers() const;
    // Backups the server ran or tried to, in order.
    std::vector<TdsBackupRecord> backups() const;
    // RESTORE VERIFYONLY statements it answered, in order.
    std::vector<TdsVerifyRecord> verifications() const;
    // ATTENTION messages (client cancels) received since the start, on any
    // connection, busy or idle.
    std::size_t attentionsReceived() const;
    // Connections accepted since the start.
    std::size_t connectionsAccepted() const;
    // Client connections currently open.
    std::size_t openConnections() const;
    // Forgets batches, users, backups and verifications (not the connection
    // count, nor the backup history the history query answers from).
    void clearRecords();
    // Waits until at least `count` batches were received since the start
    // (clearRecords() does not reset this count); false when `timeout` passed
    // first. For tests that must act while a batch is in
    // flight (e.g. with silentAfterLogin); not a speed check.
    bool waitForBatches(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until backups have started (batch parsed, database found, delay
    // begun) at least `count` times since the start; false on timeout.
    bool waitForBackupsStarted(std::size_t count, std::chrono::milliseconds timeout) const;

    // --- Faults ---------------------------------------------------------------

    TdsFaults faults() const;
    // Changes the faults in force at once, for every connection: `change`
    // gets the current ones and edits them.
    void changeFaults(const std::function<void(TdsFaults&)>& change);
    // Shorthands for one fault each.
    void setBackupDelay(std::chrono::milliseconds delay);
    void setListingDelay(std::chrono::milliseconds delay);
    void setHistoryDelay(std::chrono::milliseconds delay);
    void setSilentLogin(bool silent);
    void setRefuseLogins(bool refuse);
    void setDropAfterLogin(bool drop);
    void setDropDuringBackup(bool drop);
    void setSilentAfterLogin(bool silent);
    void setDropAtRollback(bool drop);
    void setFailListing(bool fail);
    void setFailHistory(bool fail);
    void setCorruptBackups(bool corrupt);
    // Closes every open client connection now (idle or busy); the server keeps
    // listening for new ones.
    void dropConnections();
    // Closes the listening socket: new connections are refused from the moment
    // this returns. Open connections keep working.
    void stopListening();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorvane::test
