#pragma once

#include "DbLibResult.h"

#include <string>

struct tds_dblib_dbprocess;

namespace quorvane::test {

// A FreeTDS DB-Library connection, used the way a program would: dblogin,
// TDS 7.4, client charset UTF-8, dbopen "host:port", then dbcmd / dbsqlexec /
// dbresults / dbnextrow. It lets the tests see every message and error the
// library reports.
class DbLibClient {
public:
    struct Login {
        std::string address; // "127.0.0.1:PORT"
        std::string user = "sa";
        std::string password = "secret";
        std::string database; // empty: the login's default
        std::string language; // empty: the login's default
        int timeoutSeconds = 30; // per query; ends a wait on a server that stopped answering
    };

    // Throws DbLibError when dbopen fails.
    explicit DbLibClient(const Login& login);
    ~DbLibClient();
    DbLibClient(const DbLibClient&) = delete;
    DbLibClient& operator=(const DbLibClient&) = delete;

    // Messages that came with the login (5701, 5703, ...).
    const DbLibResult& loginResult() const { return loginResult_; }

    DbLibResult execute(const std::string& sql);
    // Sends a batch without waiting for its reply (dbsqlsend), so that it can
    // be cancelled (dbcancel) while the server works on it.
    bool send(const std::string& sql);
    bool cancel();

private:
    void readResults(DbLibResult& result);
    void readRows(DbLibResult& result);

    tds_dblib_dbprocess* dbproc_ = nullptr;
    DbLibResult loginResult_;
};

} // namespace quorvane::test
