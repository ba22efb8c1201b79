#include "DbLibClient.h"

#include "DbLibError.h"

#include <mutex>
#include <stdexcept>
#include <sybdb.h>
#include <sybfront.h>

namespace quorvane::test {
namespace {

// DB-Library reports through process-wide C handlers that get no context of
// ours (during dbopen not even a usable DBPROCESS). They run on the thread
// making the call, so a thread-local pointer routes them to the call in
// progress and lets clients on different threads keep their reports apart.
thread_local DbLibResult* tCollector = nullptr;

// Runs `call` with the handlers reporting into `result`.
template <typename Call>
auto collecting(DbLibResult& result, Call call)
{
    DbLibResult* previous = tCollector;
    tCollector = &result;
    try {
        auto value = call();
        tCollector = previous;
        return value;
    } catch (...) {
        tCollector = previous;
        throw;
    }
}

int onServerMessage(DBPROCESS*, DBINT number, int state, int severity, char* text, char*, char* procedure, int)
{
    if (tCollector)
        tCollector->serverMessages.push_back(
            {static_cast<int>(number), severity, state, text ? text : "", procedure ? procedure : ""});
    return 0;
}

// INT_CANCEL makes the failing call return FAIL instead of ending the process.
int onLibraryError(DBPROCESS*, int severity, int number, int, char* text, char*)
{
    if (tCollector)
        tCollector->libraryErrors.push_back({number, severity, 0, text ? text : "", {}});
    return INT_CANCEL;
}

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (dbinit() == FAIL)
            throw std::runtime_error("dbinit failed");
        dberrhandle(onLibraryError);
        dbmsghandle(onServerMessage);
    });
}

std::optional<std::string> columnValue(DBPROCESS* dbproc, int column)
{
    BYTE* data = dbdata(dbproc, column);
    DBINT length = dbdatlen(dbproc, column);
    if (!data && length <= 0)
        return std::nullopt;
    int type = dbcoltype(dbproc, column);
    if (type == SYBCHAR || type == SYBVARCHAR || type == SYBTEXT)
        return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    char text[256];
    DBINT converted = dbconvert(dbproc, type, data, length, SYBCHAR, reinterpret_cast<BYTE*>(text), sizeof text);
    if (converted < 0)
        throw std::runtime_error("dbconvert failed");
    return std::string(text, static_cast<std::size_t>(converted));
}

} // namespace

DbLibClient::DbLibClient(const Login& login)
{
    initialiseOnce();
    LOGINREC* record = dblogin();
    if (!record)
        throw std::runtime_error("dblogin failed");
    DBSETLUSER(record, login.user.c_str());
    DBSETLPWD(record, login.password.c_str());
    DBSETLAPP(record, "quorvane-tds-test");
    DBSETLCHARSET(record, "UTF-8");
    if (!login.language.empty())
        DBSETLNATLANG(record, login.language.c_str());
    if (!login.database.empty())
        DBSETLDBNAME(record, login.database.c_str());
    dbsetlversion(record, DBVERSION_74);
    dbproc_ = collecting(loginResult_, [&] { return dbopen(record, login.address.c_str()); });
    dbloginfree(record);
    if (!dbproc_)
        throw DbLibError(loginResult_);
    loginResult_.succeeded = true;
    dbsetopt(dbproc_, DBSETTIME, std::to_string(login.timeoutSeconds).c_str(), 0);
}

DbLibClient::~DbLibClient()
{
    DbLibResult ignored;
    collecting(ignored, [this] {
        dbclose(dbproc_);
        return 0;
    });
}

DbLibResult DbLibClient::execute(const std::string& sql)
{
    DbLibResult result;
    collecting(result, [&] {
        result.succeeded = dbcmd(dbproc_, sql.c_str()) != FAIL && dbsqlexec(dbproc_) != FAIL;
        if (result.succeeded)
            readResults(result);
        return 0;
    });
    return result;
}

bool DbLibClient::send(const std::string& sql)
{
    DbLibResult ignored;
    return collecting(ignored, [&] { return dbcmd(dbproc_, sql.c_str()) != FAIL && dbsqlsend(dbproc_) != FAIL; });
}

bool DbLibClient::cancel()
{
    DbLibResult ignored;
    return collecting(ignored, [this] { return dbcancel(dbproc_) != FAIL; });
}

void DbLibClient::readResults(DbLibResult& result)
{
    for (;;) {
        RETCODE code = dbresults(dbproc_);
        if (code == NO_MORE_RESULTS)
            return;
        if (code == FAIL) {
            result.succeeded = false;
            return;
        }
        readRows(result);
    }
}

void DbLibClient::readRows(DbLibResult& result)
{
    int columns = dbnumcols(dbproc_);
    if (result.columnNames.empty())
        for (int c = 1; c <= columns; ++c)
            result.columnNames.emplace_back(dbcolname(dbproc_, c));
    for (;;) {
        STATUS status = dbnextrow(dbproc_);
        if (status == NO_MORE_ROWS)
            return;
        if (status == FAIL) {
            result.succeeded = false;
            return;
        }
        std::vector<std::optional<std::string>> row;
        for (int c = 1; c <= columns; ++c)
            row.push_back(columnValue(dbproc_, c));
        result.rows.push_back(std::move(row));
    }
}

} // namespace quorvane::test
