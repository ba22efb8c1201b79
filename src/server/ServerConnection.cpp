#include "server/ServerConnection.h"

#include "errors/DatabaseError.h"
#include "server/ReportQueues.h"
#include "server/ServerSocket.h"
#include "server/WatchedWait.h"
#include "server/WorkMonitor.h"
#include "text/AsciiCase.h"

#include <sybdb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace quorvane {

namespace {

// A library call that failed without reporting why. FreeTDS does so when it
// reads the end of a connection the server closed before the answer began;
// anything else it reports.
[[noreturn]] void failedWithoutReport(DBPROCESS* conn)
{
    if (conn != nullptr && dbdead(conn))
        throw DatabaseError(ErrorKind::ConnectionLost);
    throw DatabaseError(Failure{.kind = ErrorKind::ServerReport});
}

// Examines the reports at once when a library call failed; a failure that
// left no report still fails.
void check(RETCODE result, DBPROCESS* conn)
{
    if (result != FAIL)
        return;
    ReportQueues::process().examine(conn);
    failedWithoutReport(conn);
}

// The library learns that the server went away only when it next reads or
// writes, and a write to a socket the server closed still succeeds; the
// statement sent on it would then fail instead of going to a new connection.
// A look at the socket without waiting tells a close that already arrived.
bool serverHasClosed(DBPROCESS* conn)
{
    const int fd = dbiordesc(conn);
    if (fd < 0)
        return true;
    return ServerSocket::closedByServer(fd);
}

bool isDead(DBPROCESS* conn) { return dbdead(conn) || serverHasClosed(conn); }

// Reads every result and every row of the batch sent and throws them away.
void discardResults(DBPROCESS* conn)
{
    RETCODE result;
    while ((result = dbresults(conn)) != NO_MORE_RESULTS) {
        check(result, conn);
        STATUS row;
        while ((row = dbnextrow(conn)) != NO_MORE_ROWS)
            check(row == FAIL ? FAIL : SUCCEED, conn);
    }
}

// Sends `sql` as one batch on `conn`; its answer is left to read.
void sendBatch(DBPROCESS* conn, const std::string& sql)
{
    check(dbcancel(conn), conn);
    check(dbcmd(conn, sql.c_str()), conn);
    check(dbsqlexec(conn), conn);
}

// Sends `sql` as one batch on `conn` and waits for the whole answer; the
// reports are examined once the answer is read.
void executeOn(DBPROCESS* conn, const std::string& sql)
{
    sendBatch(conn, sql);
    discardResults(conn);
    ReportQueues::process().examine(conn);
}

// The reports of a login that failed, as a failed login (its text then says
// what to look at when the library said no more than that it could not
// connect).
void examineFailedLogin()
{
    try {
        ReportQueues::process().examine(nullptr);
    } catch (const DatabaseError& error) {
        if (error.kind() != ErrorKind::ServerReport)
            throw;
        Failure login = error.failure();
        login.kind = ErrorKind::Login;
        throw DatabaseError(std::move(login));
    }
}

// Drops whatever the library reported about a login given up on request:
// the user asked for the stop and is told so, not about its side effects.
void forgetLoginReports()
{
    try {
        ReportQueues::process().examine(nullptr);
    } catch (const DatabaseError&) {
    }
}

// dbopen, with its wait watched. Unless freetds.conf sets a connect
// timeout, FreeTDS waits for the login's answer without limit: a server that
// accepts the connection and never answers would hold a scheduled backup for
// ever. The setting is the library's, for the whole process, so it is made
// before each login: the caller's limit (0 takes back a second a cancellable
// login may have left, and the library then keeps its own setting) or, when
// the monitor can be cancelled, one second, each passing asking the monitor
// (see WatchedWait), the caller's own limit kept there. A user's cancel gives
// a login the server has accepted its grace: its answer may be on the way.
DBPROCESS* openWatched(LOGINREC* login, const std::string& serverName, int timeoutSeconds, WorkMonitor& monitor)
{
    if (monitor.cancelRequested())
        throw DatabaseError(ErrorKind::Cancelled);
    WatchedWait wait(monitor, nullptr, timeoutSeconds, WatchedWait::OnCancel::GiveUp,
                     WatchedWait::Grace::ForAnswerOnItsWay);
    dbsetlogintime(monitor.cancellable() ? 1 : std::max(timeoutSeconds, 0));
    for (;;) {
        DBPROCESS* opened = dbopen(login, serverName.c_str());
        if (opened != nullptr)
            return opened;
        switch (wait.afterFailedLogin()) {
        case WatchedWait::AfterFailedLogin::Cancelled:
            forgetLoginReports();
            throw DatabaseError(ErrorKind::Cancelled);
        case WatchedWait::AfterFailedLogin::Fail:
            // The last attempt's reports stay for the caller: they say why.
            return nullptr;
        case WatchedWait::AfterFailedLogin::TryAgain:
            forgetLoginReports();
            break;
        }
    }
}

// Logs in and answers the new connection; the login record goes either way.
DBPROCESS* logIn(const std::string& serverName, const std::string& user, const Secret& password, int timeoutSeconds,
                 WorkMonitor& monitor)
{
    ReportQueues& queues = ReportQueues::process();
    LOGINREC* login = dblogin();
    if (login == nullptr) {
        queues.examine(nullptr);
        throw std::bad_alloc();
    }
    struct LoginRecord {
        LOGINREC* login;
        ~LoginRecord() { dbloginfree(login); }
    } freedAtEnd{login};

    check(DBSETLUSER(login, user.c_str()), nullptr);
    check(DBSETLPWD(login, password.c_str()), nullptr);
    // Names and paths are UTF-8 here; the library converts them for the
    // server only when it knows that.
    check(DBSETLCHARSET(login, "UTF-8"), nullptr);
    // SQL Server speaks TDS 7.x only.
    check(DBSETLVERSION(login, DBVERSION_74), nullptr);
    queues.examine(nullptr);

    DBPROCESS* opened = openWatched(login, serverName, timeoutSeconds, monitor);
    if (opened == nullptr) {
        examineFailedLogin();
        failedWithoutReport(nullptr);
    }
    try {
        queues.examine(opened);
    } catch (...) {
        dbclose(opened);
        queues.discard(opened);
        throw;
    }
    return opened;
}

// Index of the result column called `name`, 0 when there is none.
int columnNamed(DBPROCESS* conn, const char* name)
{
    const int count = dbnumcols(conn);
    for (int column = 1; column <= count; ++column) {
        const char* found = dbcolname(conn, column);
        if (found != nullptr && std::string_view(found) == name)
            return column;
    }
    return 0;
}

// The value of `column` in the current row as the library converted it to
// the client character set (UTF-8); empty for NULL.
std::string textAt(DBPROCESS* conn, int column)
{
    const BYTE* data = dbdata(conn, column);
    const DBINT length = dbdatlen(conn, column);
    if (data == nullptr || length <= 0)
        return {};
    return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
}

// SQL Server's datetime as text: days since 1900-01-01 and 300ths of a
// second since midnight, written "YYYY-MM-DD HH:MM:SS" (the fraction cut).
std::string dateTimeText(const DBDATETIME& value)
{
    using namespace std::chrono;
    const year_month_day date{sys_days{1900y / January / 1} + days{value.dtdays}};
    const long seconds = static_cast<long>(value.dttime) / 300;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return text;
}

// A number the library keeps in its own form (bigint, numeric, bit) as the
// library writes it in decimal: a log sequence number is numeric(25,0),
// more than 64 bits hold.
std::string convertedText(DBPROCESS* conn, int column, const BYTE* data, DBINT length)
{
    char text[64];
    const DBINT written =
        dbconvert(conn, dbcoltype(conn, column), data, length, SYBCHAR, reinterpret_cast<BYTE*>(text), sizeof text - 1);
    if (written < 0)
        return {};
    std::string converted(text, static_cast<std::size_t>(written));
    while (!converted.empty() && converted.back() == ' ')
        converted.pop_back();
    return converted;
}

// The value of `column` in the current row as text (see query()).
std::optional<std::string> valueAt(DBPROCESS* conn, int column)
{
    const BYTE* data = dbdata(conn, column);
    const DBINT length = dbdatlen(conn, column);
    if (data == nullptr)
        return std::nullopt;
    switch (dbcoltype(conn, column)) {
    case SYBDATETIME:
    case SYBDATETIMN:
        if (length == sizeof(DBDATETIME)) {
            DBDATETIME value;
            std::memcpy(&value, data, sizeof value);
            return dateTimeText(value);
        }
        break;
    case SYBINT1:
    case SYBBIT:
    case SYBBITN:
        return std::to_string(*data);
    case SYBINT2: {
        DBSMALLINT value;
        std::memcpy(&value, data, sizeof value);
        return std::to_string(value);
    }
    case SYBINT4: {
        DBINT value;
        std::memcpy(&value, data, sizeof value);
        return std::to_string(value);
    }
    case SYBINT8:
    case SYBNUMERIC:
    case SYBDECIMAL:
        return convertedText(conn, column, data, length);
    default:
        break;
    }
    return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(std::max<DBINT>(length, 0)));
}

// The wait of a monitor that can be cancelled asks it every second of the
// server's silence (see WatchedWait): the connection's time-out is made one
// second for that long, then set back to the connection's own.
class PollingEverySecond {
public:
    PollingEverySecond(DBPROCESS* conn, int timeoutSeconds) : conn_(conn), timeoutSeconds_(timeoutSeconds)
    {
        check(dbsetopt(conn_, DBSETTIME, "1", 0), conn_);
    }
    ~PollingEverySecond()
    {
        if (timeoutSeconds_ > 0)
            dbsetopt(conn_, DBSETTIME, std::to_string(timeoutSeconds_).c_str(), 0);
        else
            dbclropt(conn_, DBSETTIME, nullptr);
    }
    PollingEverySecond(const PollingEverySecond&) = delete;
    PollingEverySecond& operator=(const PollingEverySecond&) = delete;

private:
    DBPROCESS* conn_;
    int timeoutSeconds_;
};

// The connection's interrupt check, asked by the library whenever a second
// of its wait for the server passes: a cancel not yet acted on makes the
// library treat the wait as timed out, and the error handler then sends the
// attention (see WatchedWait::answerTimeOut).
int cancelPending(void*)
{
    const WatchedWait* wait = WatchedWait::onThisThread();
    return wait != nullptr && wait->cancelToActOn() ? 1 : 0;
}

int handleCancel(void*) { return INT_CANCEL; }

// Installs the interrupt check for as long as a watched statement runs.
class InterruptCheck {
public:
    explicit InterruptCheck(DBPROCESS* conn) : conn_(conn) { dbsetinterrupt(conn_, cancelPending, handleCancel); }
    ~InterruptCheck() { dbsetinterrupt(conn_, nullptr, nullptr); }
    InterruptCheck(const InterruptCheck&) = delete;
    InterruptCheck& operator=(const InterruptCheck&) = delete;

private:
    DBPROCESS* conn_;
};

// What a cancellable wait needs on `conn` while it lives (see WatchedWait);
// a monitor that is never cancelled leaves the connection as it is.
class CancelChecks {
public:
    CancelChecks(DBPROCESS* conn, const WorkMonitor& monitor, int timeoutSeconds)
    {
        if (!monitor.cancellable())
            return;
        polling_.emplace(conn, timeoutSeconds);
        interrupt_.emplace(conn);
    }

private:
    std::optional<PollingEverySecond> polling_;
    std::optional<InterruptCheck> interrupt_;
};

// Whether the library gave up waiting for the server: a time-out, which the
// reports say in their own words, not a connection the server closed.
bool timedOut(const Failure& failure)
{
    return std::any_of(failure.reports.begin(), failure.reports.end(), [](const ServerReport& report) {
        return report.source == ServerReport::Source::Library && report.number == SYBETIME;
    });
}

// A failure of a statement on a connection that broke under it, or that the
// server ended (596, an error of severity 20 or more, then the close), is a
// lost connection, whatever the library queued on the way: no verdict of the
// server's on the statement. The reports stay, to say how it ended. A
// time-out stays what it is.
DatabaseError lostIfBroken(DBPROCESS* conn, const DatabaseError& failed)
{
    if (failed.kind() != ErrorKind::ServerReport || timedOut(failed.failure()) ||
        (!dbdead(conn) && !failed.failure().sessionEndedByServer()))
        return failed;
    Failure lost = failed.failure();
    lost.kind = ErrorKind::ConnectionLost;
    return DatabaseError(std::move(lost));
}

// Runs `work`, which sends one batch on `conn` and reads its answer, while
// `monitor` watches the wait. On a cancel the server gets an attention (with
// Grace::ForAnswerOnItsWay only once an answer already sent has had its
// moment to arrive: one that does is the outcome, as if no cancel had come);
// once the server has acknowledged it, the rest of its answer is read and
// its reports dropped, so the connection is ready for the next statement.
// What the server reported before the acknowledgement decides the outcome: a
// statement that sent `finishedMessage` (0: none tells) had finished before
// the attention reached the server and is done, as if no cancel had come;
// any other was stopped, and a failure of kind Cancelled goes to the caller.
// A cancel asked for before anything was sent sends nothing. A connection
// that breaks after the server sent `finishedMessage` leaves the statement
// done; one that breaks before is a lost connection (see lostIfBroken).
template <typename Work>
void runWatched(DBPROCESS* conn, WorkMonitor& monitor, int limitSeconds, int timeoutSeconds, int finishedMessage,
                WatchedWait::Grace grace, Work&& work)
{
    if (monitor.cancelRequested())
        throw DatabaseError(ErrorKind::Cancelled);
    bool cancelled = false;
    bool finished = false;
    {
        CancelChecks checks(conn, monitor, timeoutSeconds);
        WatchedWait wait(monitor, conn, limitSeconds, WatchedWait::OnCancel::SendAttention, grace);
        try {
            work();
        } catch (const DatabaseError& failed) {
            finished = finishedMessage != 0 && wait.serverReported(finishedMessage);
            if (!wait.cancelled() && !(finished && dbdead(conn)))
                throw lostIfBroken(conn, failed);
        }
        cancelled = wait.cancelled();
        finished = finishedMessage != 0 && wait.serverReported(finishedMessage);
    }
    if (!cancelled)
        return;
    if (!dbdead(conn))
        dbcancel(conn);
    ReportQueues::process().discard(conn);
    if (!finished)
        throw DatabaseError(ErrorKind::Cancelled);
}

// One of the session's set-up statements, sent as part of the login: a user's
// cancel that came while the server answered the login gives each its grace
// too, so that a login the server accepted ends logged in. A cancel that is
// due (a closing window's) sends nothing more and gives the connection up.
void runSetUpStatement(DBPROCESS* opened, WorkMonitor& monitor, int timeoutSeconds, const std::string& sql)
{
    WatchedWait wait(monitor, opened, timeoutSeconds, WatchedWait::OnCancel::GiveUp,
                     WatchedWait::Grace::ForAnswerOnItsWay);
    if (wait.cancelToActOn())
        throw DatabaseError(ErrorKind::Cancelled);
    try {
        executeOn(opened, sql);
    } catch (const DatabaseError&) {
        if (!wait.cancelled())
            throw;
        ReportQueues::process().discard(opened);
        throw DatabaseError(ErrorKind::Cancelled);
    }
}

} // namespace

// Nothing applied yet: the design's server, no login.
ServerConnection::ServerConnection() { login_.host = "localhost"; }

ServerConnection::~ServerConnection()
{
    // A destructor cannot report; whatever closing the connection raised has
    // nobody left to read it.
    try {
        disconnect();
    } catch (...) {
    }
}

void ServerConnection::apply(ServerLogin login)
{
    disconnect();
    login_ = std::move(login);
}

void ServerConnection::connect(WorkMonitor& monitor)
{
    if (connection_ != nullptr) {
        // A connection the server dropped would fail every statement with
        // "DBPROCESS is dead": it is replaced, as if closed before.
        if (!isDead(connection_))
            return;
        closeConnection();
    }
    // Never log in with a password that is not this connection's.
    requireReadablePassword();
    openConnection(monitor);
}

void ServerConnection::requireReadablePassword() const
{
    if (login_.unreadablePassword)
        throw DatabaseError(*login_.unreadablePassword);
}

void ServerConnection::openConnection(WorkMonitor& monitor)
{
    DBPROCESS* opened = logIn(login_.address(), login_.user, login_.password, timeoutSeconds, monitor);
    try {
        if (timeoutSeconds > 0)
            check(dbsetopt(opened, DBSETTIME, std::to_string(timeoutSeconds).c_str(), 0), opened);
        setUp(opened, monitor);
    } catch (...) {
        // A half-open connection is dropped: closed, as if never opened.
        connection_ = nullptr;
        dbclose(opened);
        ReportQueues::process().discard(opened);
        throw;
    }
}

// The session's settings, the end of the login (see runSetUpStatement). A
// cancel acted on gives the half-open connection up.
void ServerConnection::setUp(DBPROCESS* opened, WorkMonitor& monitor)
{
    std::optional<PollingEverySecond> polling;
    if (monitor.cancellable())
        polling.emplace(opened, timeoutSeconds);
    runSetUpStatement(opened, monitor, timeoutSeconds, "set textsize 2147483647 set quoted_identifier on");
    connection_ = opened;
    runSetUpStatement(opened, monitor, timeoutSeconds, "SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
}

void ServerConnection::disconnect()
{
    if (connection_ == nullptr)
        return;
    DBPROCESS* closing = std::exchange(connection_, nullptr);

    std::exception_ptr failure;
    if (!isDead(closing)) {
        try {
            executeOn(closing, "if @@trancount > 0 rollback");
        } catch (...) {
            failure = std::current_exception();
        }
    }
    dbclose(closing);
    if (failure) {
        ReportQueues::process().discard(closing);
        std::rethrow_exception(failure);
    }
    ReportQueues::process().examine(closing);
}

void ServerConnection::forgetPassword() { login_.password.clear(); }

void ServerConnection::drop()
{
    if (connection_ != nullptr)
        closeConnection();
}

void ServerConnection::closeConnection()
{
    DBPROCESS* closing = std::exchange(connection_, nullptr);
    dbclose(closing);
    // What the dead connection said was examined when it died.
    ReportQueues::process().discard(closing);
}

std::vector<std::string> ServerConnection::databaseNames(WorkMonitor& monitor)
{
    connect(monitor);
    std::vector<std::string> names;
    // The rows are the only sign the server listed: an attention drops
    // them, so an answer on its way is given its grace.
    runWatched(connection_, monitor, timeoutSeconds, timeoutSeconds, 0, WatchedWait::Grace::ForAnswerOnItsWay,
               [&] { names = readDatabaseNames(); });
    return names;
}

std::vector<std::string> ServerConnection::readDatabaseNames()
{
    sendBatch(connection_, "exec sp_databases");

    std::vector<std::string> names;
    RETCODE result;
    while ((result = dbresults(connection_)) != NO_MORE_RESULTS) {
        check(result, connection_);
        const int column = columnNamed(connection_, "DATABASE_NAME");
        STATUS row;
        while ((row = dbnextrow(connection_)) != NO_MORE_ROWS) {
            check(row == FAIL ? FAIL : SUCCEED, connection_);
            if (column > 0 && row == REG_ROW)
                names.push_back(textAt(connection_, column));
        }
    }
    ReportQueues::process().examine(connection_);
    return names;
}

std::vector<ServerConnection::Row> ServerConnection::query(const std::string& sql, WorkMonitor& monitor)
{
    return queryTable(sql, monitor).rows;
}

ServerConnection::Table ServerConnection::queryTable(const std::string& sql, WorkMonitor& monitor)
{
    connect(monitor);
    Table table;
    runWatched(connection_, monitor, timeoutSeconds, timeoutSeconds, 0, WatchedWait::Grace::None,
               [&] { table = readRows(sql); });
    return table;
}

ServerConnection::Table ServerConnection::readRows(const std::string& sql)
{
    sendBatch(connection_, sql);
    Table table;
    RETCODE result;
    while ((result = dbresults(connection_)) != NO_MORE_RESULTS) {
        check(result, connection_);
        const int columns = dbnumcols(connection_);
        if (table.columns.empty())
            for (int column = 1; column <= columns; ++column) {
                const char* name = dbcolname(connection_, column);
                table.columns.emplace_back(name != nullptr ? name : "");
            }
        STATUS row;
        while ((row = dbnextrow(connection_)) != NO_MORE_ROWS) {
            check(row == FAIL ? FAIL : SUCCEED, connection_);
            if (row != REG_ROW)
                continue;
            Row values;
            for (int column = 1; column <= columns; ++column)
                values.push_back(valueAt(connection_, column));
            table.rows.push_back(std::move(values));
        }
    }
    ReportQueues::process().examine(connection_);
    return table;
}

std::optional<std::string> ServerConnection::Table::value(const Row& row, std::string_view column) const
{
    for (std::size_t at = 0; at < columns.size() && at < row.size(); ++at)
        if (sameIgnoringAsciiCase(columns[at], column))
            return row[at];
    return std::nullopt;
}

void ServerConnection::execute(const std::string& sql) { executeOn(connection_, sql); }

void ServerConnection::executeWithoutLimit(const ServerStatement& statement, WorkMonitor& monitor)
{
    connect(monitor);
    // The server stays silent until it has written the whole database,
    // which may take hours: waited for however long it works.
    // Its outcome is read from the server's messages, which survive the
    // attention: a cancel acts at once.
    runWatched(connection_, monitor, 0, timeoutSeconds, statement.finishedMessage, WatchedWait::Grace::None,
               [&] { execute(statement.text); });
}

} // namespace quorvane
