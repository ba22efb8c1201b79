#pragma once

#include "server/ServerLogin.h"
#include "server/ServerStatement.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// DB-Library's connection handle, as sybdb.h declares it; the header itself
// stays out of everyone who only uses a connection.
struct tds_dblib_dbprocess;
typedef struct tds_dblib_dbprocess DBPROCESS;

namespace quorvane {

class WorkMonitor;

// The connection to one Microsoft SQL Server, through FreeTDS's DB-Library.
// Plain C++: the unattended run and the windows use it alike.
//
// Every failure is a DatabaseError whose message is exactly what the user
// reads: the lines the library and the server reported (see ReportQueues).
//
// A connection is used by one thread at a time. Every piece of work is
// watched by a WorkMonitor. A window runs its server work on a thread of its
// own: it may ask for a cancel from its own thread, which the work notices
// while it waits for the server (at the server's next report, or after at
// most a second of silence) and then ends with a DatabaseError of kind
// Cancelled; the connection is usable again afterwards (or, when the server
// did not answer the cancel, closed, so that the next work opens a new one).
// A login or a listing whose answer may already be on its way acts on a
// user's cancel only after a short grace for it (see WatchedWait), and ends
// as that answer says when it comes.
// The unattended run's monitor is never cancelled: its wait blocks on the
// socket, under the connection's own time-out.
class ServerConnection {
public:
    // Seconds the library waits for an answer to the login and to every
    // statement but the long ones (executeWithoutLimit), before it gives up
    // on the server; 0 waits without limit. A backup takes as long as its
    // database is large, so it is waited for however long the server stays
    // silent.
    int timeoutSeconds = 60;

    ServerConnection();
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // Closes the connection and takes the login the next connect() uses
    // (a saved connection's: ServerLogin::of). Its password is kept in
    // clear, as the login needs it, and wiped when replaced or forgotten
    // and when the connection goes. A password that cannot be read here is
    // not guessed at: the next connect() fails with that error before
    // anything is sent to a server.
    void apply(ServerLogin login);
    const ServerLogin& login() const { return login_; }
    // Throws the unreadable password (a DatabaseError of kind
    // UnreadablePassword) that the applied login carries, if any: for a
    // caller that tells a saved connection that cannot be read from a server
    // that cannot be reached (the unattended run's statuses).
    void requireReadablePassword() const;

    // Opens the connection unless it is open; one the server has dropped
    // meanwhile is replaced by a new one. A cancel gives up the login (a
    // server that does not answer) and throws a DatabaseError of kind
    // Cancelled, leaving the connection closed; a login the server accepts
    // within the user's cancel's grace, set-up included, ends logged in.
    void connect(WorkMonitor& monitor);
    // Ends the session as a client should: rolls back whatever transaction
    // is open, then closes. The connection is closed afterwards even when
    // that fails; the failure is thrown.
    void disconnect();
    // Closes the connection without sending anything more: for a session
    // that has just failed, whose closing statements would have nothing to
    // end and only delay or muddle the report.
    void drop();
    // Wipes the password from memory once nothing will log in again with
    // it (the unattended run, after its one login). A later login would be
    // attempted without a password.
    void forgetPassword();
    bool connected() const { return connection_ != nullptr; }

    // The databases of the server (sp_databases, column DATABASE_NAME), in
    // the order the server gives them. The server is asked every time, so a
    // database created or dropped meanwhile shows at once. Connects first
    // (see connect), so a connection the server dropped is replaced. A
    // cancel sends the server an attention, a user's only once a listing on
    // its way has had its grace; the connection stays open and usable.
    std::vector<std::string> databaseNames(WorkMonitor& monitor);

    // Sends one statement that the server may work on for as long as it
    // takes (a backup, the read-back of one; see the requests) and returns
    // when it has finished; connects first. The server stays silent until
    // it has done the work, which may take hours: it is waited for however
    // long that is, watched by `monitor`. A cancel sends the server an
    // attention and waits for its acknowledgement; the connection stays open
    // and usable. A statement whose finished message (see ServerStatement)
    // the server sent before the attention reached it is done, as if no
    // cancel had come; one the server stopped throws a DatabaseError of kind
    // Cancelled. The server's errors come back as a DatabaseError; its
    // informational messages are dropped, and its progress reports go to
    // the monitor's listener as they arrive. A connection that breaks (or
    // that the server ends) under the statement is a DatabaseError of kind
    // ConnectionLost, with what was reported on the way; one that breaks
    // after the server sent the finished message leaves the statement done.
    void executeWithoutLimit(const ServerStatement& statement, WorkMonitor& monitor);

    // The rows of a short query, every value as text: character data as
    // the server sent it (UTF-8), a datetime as "YYYY-MM-DD HH:MM:SS",
    // a whole or exact number (numeric, decimal) in decimal, a bit as "0"
    // or "1"; NULL as nullopt. Connects first; the
    // statement's time-out applies.
    using Row = std::vector<std::optional<std::string>>;
    std::vector<Row> query(const std::string& sql, WorkMonitor& monitor);

    // The same rows with the names of their columns (the first result's),
    // for an answer whose columns are known by name (RESTORE HEADERONLY's
    // grow with each version of the server).
    struct Table {
        std::vector<std::string> columns;
        std::vector<Row> rows;

        // The value of `column` (its name, capitals aside) in `row`;
        // nothing for NULL or a column the answer lacks.
        std::optional<std::string> value(const Row& row, std::string_view column) const;
    };
    Table queryTable(const std::string& sql, WorkMonitor& monitor);

private:
    void openConnection(WorkMonitor& monitor);
    void setUp(DBPROCESS* opened, WorkMonitor& monitor);
    void closeConnection();
    std::vector<std::string> readDatabaseNames();
    Table readRows(const std::string& sql);
    void execute(const std::string& sql);

    ServerLogin login_;
    DBPROCESS* connection_ = nullptr;
};

} // namespace quorvane
