#pragma once

#include <sybdb.h>

#include <deque>
#include <mutex>
#include <string>

namespace quorvane {

// What DB-Library reported and nobody has looked at yet: the errors of the
// client library itself and the messages the server sent, each tagged with
// the connection it belongs to (none while a login is still under way).
//
// DB-Library takes one error handler and one message handler for the whole
// process. process() is the single set of queues they feed; it is created,
// with dbinit and both handlers, on first use. Other instances (unit tests)
// are filled by hand through the add functions.
//
// The handlers run on whichever thread called the library, so the queues
// lock: a window's server work runs on a thread of its own. Two things the
// handlers do not queue: a time-out during a wait, which that wait answers
// (WatchedWait), and SQL Server's progress reports (3211, "N percent
// processed."), which go to the wait of the calling thread. Every message
// the server sends is also shown to that wait, which may act on a cancel
// then.
class ReportQueues {
public:
    struct ClientError {
        const DBPROCESS* connection = nullptr;
        int severity = 0;
        int number = 0;
        std::string text;
        int osNumber = 0;
        std::string osText;
    };

    struct ServerMessage {
        const DBPROCESS* connection = nullptr;
        int severity = 0;
        std::string text;
        int number = 0;
    };

    ReportQueues() = default;
    ReportQueues(const ReportQueues&) = delete;
    ReportQueues& operator=(const ReportQueues&) = delete;

    // The queues DB-Library's handlers feed. The first call initialises the
    // library and installs the handlers; later calls only answer.
    static ReportQueues& process();

    void addClientError(ClientError error);
    void addServerMessage(ServerMessage message);

    // Takes out what belongs to `conn` or to no connection (everything when
    // `conn` is null: a login that failed has no connection to name) and
    // throws a DatabaseError of kind ServerReport with one line per report
    // that matters (see errorText for how they read):
    //   "DBError : [%4.4d] : text" for a client error of severity above 1,
    //   "OSError : [%4.4d] : text" after it when an OS error above 1 came along
    //   (alone when the library error itself is of severity 1 or less),
    //   the text of each server message of severity above 1,
    // client errors first, each kind in arrival order, joined by CR LF.
    // Returns quietly when no line results; reports of other connections stay.
    void examine(const DBPROCESS* conn);

    // Drops, unread, what belongs to exactly `conn`: for a connection closed
    // while another failure is already on its way to the user, so that its
    // leftovers are not later taken for a login's.
    void discard(const DBPROCESS* conn);

private:
    // The instance behind process(), without the set-up: what the handlers
    // write to (they run only once the set-up is done).
    static ReportQueues& fedByHandlers();
    static int onError(DBPROCESS* conn, int severity, int number, int osNumber, char* text, char* osText);
    static int onMessage(DBPROCESS* conn, DBINT number, int state, int severity, char* text, char* server,
                         char* procedure, int line);

    bool isEchoOfServerMessage(const DBPROCESS* conn, int severity, int number, int osNumber, const char* text) const;

    mutable std::mutex mutex_;
    std::deque<ClientError> clientErrors_;
    std::deque<ServerMessage> serverMessages_;

    // The server message that FreeTDS is about to hand to the error handler
    // a second time (see onError).
    struct Echo {
        const DBPROCESS* connection = nullptr;
        int severity = 0;
        int number = 0;
        bool pending = false;
    };
    Echo echo_;
};

} // namespace quorvane
