#pragma once

#include "errors/DatabaseError.h"
#include "jobs/Job.h"
#include "jobs/RestoreJob.h"
#include "server/BackupHistory.h"
#include "server/BackupOptions.h"
#include "server/BackupSets.h"
#include "server/ServerConnection.h"
#include "server/ServerLogin.h"
#include "server/WorkMonitor.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorvane {

// What one piece of server work does.
enum class ServerWorkKind {
    Closing, // closes the open connection before another saved connection is applied
    LogIn, // applies a login and logs in with it ("Test connessione")
    Listing, // logs in unless open, then lists the server's databases
    Backup, // has the server write a backup of a database to a file (and test restore it)
    History, // reads what the server tells of a database's backups (see backupHistory)
    BackupSets, // reads every backup of a database the server recorded, for a restore
    Restore, // restores a database from a file or from the server's history
};

// One piece of server work as asked for: what it does and where.
struct ServerWork {
    ServerWorkKind kind = ServerWorkKind::Listing;
    // The server it talks to, at the address its login reaches it at
    // (ServerLogin::address: "host", "host:port", "host\instance"): for
    // Closing the one being closed, for LogIn the one being tried.
    std::string server;
    // Backup: the database, and the file on the server's machine;
    // History and BackupSets: the database; Restore: the database restored
    // into, and the file or the database whose history it restores.
    std::string database;
    std::string path;
    // Backup: what is asked beyond the plain full backup.
    BackupOptions options;
    // Backup: which.
    BackupKind backupKind = BackupKind::Full;
    // Restore: the restore asked for.
    RestoreJob restore;
};

// How a piece of server work ended. Exactly one of these, by its kind:
//   Closing  ConnectionClosed, or WorkFailed (the login is applied anyway)
//   LogIn    LoggedIn, WorkCancelled or WorkFailed (closing the previous
//            connection included)
//   Listing  DatabasesListed, WorkCancelled or WorkFailed
//   Backup   BackupFinished, WorkCancelled or WorkFailed (a backup that
//            does not verify: kind VerificationFailed)
//   History  LastBackupRead, WorkCancelled or WorkFailed
//   BackupSets  BackupSetsListed, WorkCancelled or WorkFailed
//   Restore  RestoreFinished, WorkCancelled or WorkFailed
// and, for any kind, WorkBroke.
struct ConnectionClosed {};
struct LoggedIn {};
struct DatabasesListed {
    // In the order the server gave them.
    std::vector<std::string> names;
};
struct BackupFinished {
    // The file is written, but its read-back was stopped at the user's
    // request before the server's verdict: it is on the server's disk,
    // unverified.
    bool verificationStopped = false;
};
struct LastBackupRead {
    // What the server told; empty parts where it has nothing on record or
    // the login may not read it.
    BackupHistory history;
};
struct BackupSetsListed {
    // Oldest first.
    std::vector<BackupSetRecord> sets;
};
struct RestoreFinished {
    // The database existed and the restore replaced it.
    bool replaced = false;
};
// Given up at the user's request (or the session's closing): nothing failed.
struct WorkCancelled {};
// The server, the library or the connection refused: its kind and facts
// (error.failure()) for the caller to decide on, its what() the user's text.
struct WorkFailed {
    DatabaseError error;
};
// Something that is no database error stopped the work (memory ran out):
// only its text is kept, for the default error report.
struct WorkBroke {
    std::string what;
};

using ServerWorkResult = std::variant<ConnectionClosed, LoggedIn, DatabasesListed, BackupFinished, LastBackupRead,
                                      BackupSetsListed, RestoreFinished, WorkCancelled, WorkFailed, WorkBroke>;

struct ServerWorkOutcome {
    ServerWorkResult result;
    // The connection was open when the work's own request went out (a
    // listing's login had succeeded, or the connection was open already):
    // what it had listed before is no longer the server's answer.
    bool connectionOpened = false;
    // The session was closing as the work ended (see ServerSession::close):
    // nobody waits for its answer any more.
    bool closing = false;
    // A restore that failed or was cancelled left its database restoring.
    bool leftRestoring = false;

    template <typename T>
    const T* as() const
    {
        return std::get_if<T>(&result);
    }
    bool cancelled() const { return as<WorkCancelled>() != nullptr; }
};

// The one owner of a window's server work: the connection to the server of
// the saved connection applied last, and the thread that talks to it, so
// that the window goes on repainting and answering while the server works
// (a backup may take hours, a login to a silent server up to its time-out).
//
// Everything here is called on the window's thread, and every signal comes
// on it. One piece of work runs at a time; asking for another while one
// runs is refused (false), in every build, except while the history of a
// database is read: that read is a courtesy nobody waits for, so it gives
// way at once. It is abandoned and ends there and then (WorkCancelled), and
// the work asked for starts as any does, its notice at once; on the worker
// it runs once the read has let go of the connection (at the server's next
// word, or given up at the next look when the server says none). Only the
// session touches the connection: on its worker while work runs (an
// abandoned read's included), on the window's thread while none does. The
// window may ask for applying a saved connection, or for closing, at any
// time: asked for during work, they wait in the session and are done as
// soon as that work has ended.
//
// Progress is only kept (reportedPercent): the window reads it when it next
// shows it, so a report from the server does not wake the window's thread.
class ServerSession : public QObject {
    Q_OBJECT
public:
    explicit ServerSession(QObject* parent = nullptr);
    // Asks the running work to stop and waits until it has, then closes the
    // connection, so that nothing outlives the connection it uses.
    ~ServerSession() override;

    // --- the saved connection in use

    // Takes the login the next work uses. With no connection open it is
    // taken at once; an open connection is closed first, on the worker (a
    // piece of work of kind Closing; its failure is its outcome), and the
    // login is taken once it is closed. Asked for during work, it is done
    // once that has ended; of several asked for meanwhile, the last one.
    // While the session closes, nothing is applied any more.
    void apply(ServerLogin login);
    // The login applied last (ServerConnection::login).
    const ServerLogin& login() const { return server_.login(); }
    // Whether the connection was open when the last work ended.
    bool connected() const { return connected_; }

    // --- work: false, and nothing done, while other work runs or the
    // session closes. Each starts with workStarted and ends with workEnded.
    // Asked for while a history read runs, logIn, listDatabases and backUp
    // make that read give way, and start.

    // Applies `login` (closing the open connection first, as apply does)
    // and logs in with it.
    [[nodiscard]] bool logIn(ServerLogin login);
    // Logs in unless the connection is open, and lists the server's
    // databases; says listingStarted once the login is done.
    [[nodiscard]] bool listDatabases();
    // Has the server take a backup of `kind` of `database` to `path`
    // (exactly that file) with `options`, a backup job carried out by the
    // runner (JobRunner), reporting its progress; with options.verify, says
    // verificationStarted once the file is written and the server reads it
    // back.
    [[nodiscard]] bool backUp(std::string database, std::string path, BackupOptions options = {},
                              BackupKind kind = BackupKind::Full);
    // Reads what the server tells of the backups of `database`, the latest
    // of each kind and its recovery model (a history read, see JobRunner),
    // on the open connection or a new one.
    [[nodiscard]] bool readLastBackup(std::string database);
    // Reads every backup of `database` the server recorded (a read of its
    // backups, see JobRunner), for a restore to choose from.
    [[nodiscard]] bool readBackupSets(std::string database);
    // Carries out `job`, a restore job (see JobRunner), reporting its
    // progress; says restoreStepStarted as each statement of it goes out.
    [[nodiscard]] bool restore(RestoreJob job);

    bool busy() const { return running_.has_value(); }
    // Whether work asked for now would be taken: nothing runs but a history
    // read, and the session is not closing.
    bool takesWork() const;
    // The work that runs, or nullptr.
    const ServerWork* running() const { return running_ ? &*running_ : nullptr; }
    // Asks the running work to stop; it ends WorkCancelled unless it had
    // finished first. The request stays until the work has ended: the
    // work looks at it whenever it waits for the server. A login or a
    // listing whose answer may already be on its way waits a few seconds
    // for it first, and ends as that answer says when it comes.
    void requestCancel();
    // The percent the server reported done last during the running work (0
    // before its first report). Safe from any thread.
    int reportedPercent() const { return percent_.load(std::memory_order_relaxed); }

    // Ends the session's work, for a window that is closing: cancels the
    // running work at once (nobody waits for its answer any more, so none
    // on its way is waited for), drops a login waiting to be applied,
    // refuses new work, and says closed() once no work runs: at once when
    // none does or only a history read does (it gives way as to other
    // work), or after the running work's workEnded. The session is usable
    // again afterwards.
    void close();
    // Between close() and closed().
    bool closing() const { return closing_; }

signals:
    // Work the user waits for has begun (true) or ended (false): while it
    // runs, each page disables whatever would start other server work or
    // change the login it uses. Said before workStarted, and before
    // workEnded. A history read is no such work: it says nothing here, and
    // gives way to what is asked for meanwhile.
    void busyChanged(bool busy);
    // The work has been taken on. Emitted before anything goes to the server,
    // so that what the window shows for it is on the screen first.
    void workStarted(const quorvane::ServerWork& work);
    // The work has ended with `outcome`; busy() is false again. A slot may
    // start the next piece of work.
    void workEnded(const quorvane::ServerWork& work, const quorvane::ServerWorkOutcome& outcome);
    // After close(): no work runs any more.
    void closed();
    // The running backup is written; the server now reads it back.
    void verificationStarted();
    // The running listing has its connection (logged in, or open already):
    // the server is asked for its databases now.
    void listingStarted();
    // The running backup is read back; the server now restores it under a
    // scratch name, then checks that (checkStarted).
    void testRestoreStarted();
    void checkStarted();
    // The running restore sends the `step`th of its `steps` statements.
    void restoreStepStarted(int step, int steps);

private:
    // What one step of a piece of work on the worker ended with.
    struct StepEnd {
        // Until set: the step succeeded and the work goes on.
        ServerWorkResult result;
        bool set = false;
        bool connectionOpened = false;
        bool leftRestoring = false;

        void setResult(ServerWorkResult r)
        {
            result = std::move(r);
            set = true;
        }
    };
    // Runs on the worker, with the connection: sets the result when the
    // work is done; a throw ends the work with its failure.
    using Step = std::function<void(ServerConnection& server, WorkMonitor& monitor, StepEnd& end)>;
    using Then = std::function<void(StepEnd end)>;

    bool mayStart() const { return !busy() && !closing_; }
    // Starts a read nobody waits for: `read` (a HistoryRead or a
    // BackupSetsRead) of `database`, its answer of `kind`.
    bool startRead(ServerWorkKind kind, std::string database, Job read);
    bool readingHistory() const;
    // Abandons the running history read and ends it here (see the class);
    // its step ends on the worker, unanswered.
    void retireHistoryRead();
    // The login is taken on the window's thread only while nothing runs on
    // the worker, an abandoned read's step included.
    bool workerIdle() const { return !busy() && retiredReads_ == 0; }
    // Whether the user waits for `kind` (see busyChanged).
    static bool waitedFor(ServerWorkKind kind)
    {
        return kind != ServerWorkKind::History && kind != ServerWorkKind::BackupSets;
    }
    void begin(ServerWork work);
    // Runs `step` on the worker; `then` runs here with how it ended, unless
    // the work was retired meanwhile.
    void onWorker(Step step, Then then);
    // The first step of work that changes the login: closes the open
    // connection, takes loginAfterClosing_ (also when closing failed: the
    // connection is closed all the same), then `then`.
    void closeThenApply(Then then);
    void logInOnWorker();
    void finish(StepEnd end);
    // What waits for the running work to end: a close, a login to apply.
    void afterWork();
    void retiredReadEnded();
    // Cancels the running work for good: see close().
    void abandonWork();

    ServerConnection server_;
    bool connected_ = false;
    std::optional<ServerWork> running_;
    std::shared_ptr<WorkMonitor> monitor_;
    // Taken once the connection the running work closes is closed.
    std::optional<ServerLogin> loginAfterClosing_;
    // Asked for during work: applied once it has ended.
    std::optional<ServerLogin> queuedLogin_;
    // History reads abandoned whose steps have not yet ended on the worker.
    int retiredReads_ = 0;
    bool closing_ = false;
    // Written by the work's thread, read by the window's.
    std::atomic<int> percent_{0};
    QThread thread_;
    // Lives in thread_: the steps are queued to it.
    QObject* workContext_;
};

} // namespace quorvane
