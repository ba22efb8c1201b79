#pragma once

namespace quorvane {

// What a connection does when its time-out passes without an answer from the
// server. DB-Library then calls the process's error handler (ReportQueues),
// which finds this through the connection's user data (dbsetuserdata): it
// gives up, failing the call, or lets the library wait one more period.
enum class ServerPatience : unsigned char {
    GiveUpAtTimeOut,
    WaitWithoutLimit,
};

} // namespace quorvane
