// The window's server session on its own, against the TDS test server: one
// piece of work at a time, applying and closing queued behind running work,
// and the typed outcomes and started/ended signals the window builds on.

#include "OffscreenApplication.h"
#include "ServerWorkWait.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "ui/ServerSession.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Longer than any test waits: a cancel or a close must end it.
constexpr std::chrono::seconds kLongBackup{10};

// A login the test server accepts; the test of a failed login changes just the password.
ServerLogin loginTo(const TdsTestServer& server) { return {server.address(), 0, "sa", Secret("secret"), {}}; }

// A loopback address nobody listens on.
std::string deadAddress()
{
    TdsTestServer gone;
    // Taken while the server is up and kept as a copy, so that it outlives the server whose
    // address it was.
    std::string address = gone.address();
    gone.stop();
    return address;
}

// What the session said, in order.
struct Event {
    enum Type { Started, Ended, Closed } type;
    ServerWork work;
    // Filled for Ended alone; Started and Closed carry none.
    std::optional<ServerWorkOutcome> outcome;
};

// SetUp() writes the session's signals down, a test asks for work, and settle() runs the event
// loop until it is over. A single piece of work leaves its start in events_[0] and its end in
// events_[1], which is why so many checks read outcome(1).
class ServerSessionTest : public testing::Test {
protected:
    static void SetUpTestSuite() { offscreenApplication(); }

    void SetUp() override
    {
        QObject::connect(&session_, &ServerSession::workStarted, [this](const ServerWork& work) {
            events_.push_back({Event::Started, work, std::nullopt});
        });
        QObject::connect(&session_, &ServerSession::workEnded,
                         [this](const ServerWork& work, const ServerWorkOutcome& outcome) {
                             // Checked inside the slot, because the rule is about the very moment
                             // of the signal; a check after settle() could not tell.
                             EXPECT_FALSE(session_.busy()) << "busy() is false as workEnded comes";
                             events_.push_back({Event::Ended, work, outcome});
                         });
        QObject::connect(&session_, &ServerSession::closed, [this] { events_.push_back({Event::Closed, {}, {}}); });
        // Noted with the number of events so far, which gives the order between the two lists:
        // {true, 2} was said after the second event and before the third.
        QObject::connect(&session_, &ServerSession::busyChanged, [this](bool busy) {
            busySaid_.push_back({busy, events_.size()});
        });
    }

    // Runs the event loop until no work runs.
    bool settle(int timeoutMs = 30000)
    {
        // Gives false when the time runs out with work still going. Tests that queue an apply()
        // behind a backup count on one call to cover both pieces. The wait has to handle events,
        // since the signals reach the test through the loop it runs.
        QElapsedTimer clock;
        clock.start();
        while (session_.busy()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QTest::qWait(5);
        }
        return true;
    }

    // Logs in to `server` and lists, so that the connection is open.
    void openTo(const TdsTestServer& server)
    {
        // apply() just takes the login here, as nothing is open yet; it is the listing that
        // connects.
        session_.apply(loginTo(server));
        ASSERT_TRUE(session_.listDatabases());
        ASSERT_TRUE(settle());
        ASSERT_TRUE(session_.connected());
        // Forgotten so that a test counts from its own first piece of work: its start is
        // events_[0].
        events_.clear();
        busySaid_.clear();
    }

    // Starts a backup of master that takes the server `delay`; returns once the
    // server has begun it.
    void startBackup(TdsTestServer& server, std::chrono::milliseconds delay)
    {
        // Set before the backup is asked for, so that the delay already holds when the server
        // receives it.
        server.setBackupDelay(delay);
        ASSERT_TRUE(session_.backUp("master", backupPath()));
        // Each try asks with a wait of zero and lets the macro handle events in between. A long
        // wait inside the call would hold up the event loop meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(server.waitForBackupsStarted(1, std::chrono::milliseconds(0)), 10000);
    }

    std::string backupPath() const { return dir_.file("master.bak"); }

    std::vector<Event::Type> types() const
    {
        std::vector<Event::Type> seen;
        for (const Event& e : events_)
            seen.push_back(e.type);
        return seen;
    }
    // Meant for the index of an Ended event, the kind that has an outcome to refer to; at() throws
    // if there is no such event.
    const ServerWorkOutcome& outcome(std::size_t i) const { return *events_.at(i).outcome; }

    // What busyChanged said, and how many other events had come before it.
    struct BusySaid {
        bool busy;
        std::size_t after;
        bool operator==(const BusySaid&) const = default;
        // Found by the test library when a comparison fails: {true, 2} is printed as 1@2.
        friend void PrintTo(const BusySaid& b, std::ostream* out) { *out << b.busy << "@" << b.after; }
    };

    TempDir dir_;
    std::vector<Event> events_;
    std::vector<BusySaid> busySaid_;
    // Declared last and so destroyed first: a signal sent while the session goes still finds
    // events_ and busySaid_ alive.
    ServerSession session_;
};

using Type = Event::Type;

// Counts the batches that begin with `prefix`, case included. rfind() from position 0 can match
// nowhere but at the start, so a batch that has the words further on is not counted.
std::size_t countOf(const std::vector<std::string>& batches, const std::string& prefix)
{
    std::size_t n = 0;
    for (const std::string& batch : batches)
        n += batch.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// --- typed outcomes ------------------------------------------------------------------

TEST_F(ServerSessionTest, ListingLogsInAndHandsBackTheNamesInTheServersOrder)
{
    TdsTestServer server;
    session_.apply(loginTo(server));
    EXPECT_FALSE(session_.busy()) << "nothing open to close: taken at once";
    EXPECT_EQ(session_.login().host, server.address());

    ASSERT_TRUE(session_.listDatabases());
    EXPECT_TRUE(session_.busy());
    ASSERT_TRUE(settle());

    // The login is part of the listing: there is one start and one end, with no LogIn piece of its
    // own.
    ASSERT_EQ(types(), (std::vector{Type::Started, Type::Ended}));
    EXPECT_EQ(events_[0].work.kind, ServerWorkKind::Listing);
    EXPECT_EQ(events_[0].work.server, server.address());
    EXPECT_EQ(events_[1].work.kind, ServerWorkKind::Listing);
    const DatabasesListed* listed = outcome(1).as<DatabasesListed>();
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->names, (std::vector<std::string>{"master", "model", "msdb", "tempdb"}));
    EXPECT_TRUE(outcome(1).connectionOpened);
    EXPECT_FALSE(outcome(1).closing);
    EXPECT_TRUE(session_.connected());
}

TEST_F(ServerSessionTest, FinishedBackupNamesItsDatabaseAndFile)
{
    TdsTestServer server;
    openTo(server);

    ASSERT_TRUE(session_.backUp("master", backupPath()));
    ASSERT_TRUE(settle());

    ASSERT_EQ(types(), (std::vector{Type::Started, Type::Ended}));
    // Taken from the Ended event, which repeats what was asked, so a listener can name the
    // database and file without having kept them.
    const ServerWork& work = events_[1].work;
    EXPECT_EQ(work.kind, ServerWorkKind::Backup);
    EXPECT_EQ(work.server, server.address());
    EXPECT_EQ(work.database, "master");
    EXPECT_EQ(work.path, backupPath());
    EXPECT_NE(outcome(1).as<BackupFinished>(), nullptr);
    ASSERT_EQ(server.backups().size(), 1u);
    EXPECT_TRUE(server.backups()[0].succeeded);
    EXPECT_TRUE(std::filesystem::exists(backupPath()));
}

TEST_F(ServerSessionTest, FailedLoginIsADatabaseErrorOfKindLoginAndLeavesItClosed)
{
    TdsTestServer server;
    ServerLogin login = loginTo(server);
    login.password = Secret("wrong");
    session_.apply(std::move(login));

    ASSERT_TRUE(session_.listDatabases());
    ASSERT_TRUE(settle());

    // The login failed within the listing that needed it, so the listing's own outcome carries the
    // error. connectionOpened is false here, unlike in the next test, where the login had already
    // succeeded.
    const WorkFailed* failed = outcome(1).as<WorkFailed>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->error.kind(), ErrorKind::Login);
    EXPECT_NE(std::string(failed->error.what()).find("Login failed for user 'sa'."), std::string::npos)
        << failed->error.what();
    EXPECT_FALSE(outcome(1).connectionOpened) << "the list shown before still stands";
    EXPECT_FALSE(session_.connected());
}

TEST_F(ServerSessionTest, FailedListingOnAnOpenConnectionSaysTheConnectionWasOpen)
{
    TdsTestServer server;
    openTo(server);
    // Switched on after openTo(), whose own listing must succeed. The failure that follows is the
    // listing's alone: its kind is ServerReport and not Login, and the connection stays open.
    server.setFailListing(true);

    ASSERT_TRUE(session_.listDatabases());
    ASSERT_TRUE(settle());

    const WorkFailed* failed = outcome(1).as<WorkFailed>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->error.kind(), ErrorKind::ServerReport);
    EXPECT_TRUE(outcome(1).connectionOpened);
    EXPECT_TRUE(session_.connected());
}

TEST_F(ServerSessionTest, CancelledLoginToASilentServerIsCancelledNotFailed)
{
    TdsTestServer server;
    server.setSilentLogin(true);
    ASSERT_TRUE(session_.logIn(loginTo(server)));
    // Gives the login time to get under way, so that the cancel meets an attempt already waiting
    // for its answer.
    QTest::qWait(300);

    // Given up once the grace for an answer on its way has passed.
    session_.requestCancel();
    ASSERT_TRUE(settle(10000));

    ASSERT_EQ(types(), (std::vector{Type::Started, Type::Ended}));
    EXPECT_EQ(events_[1].work.kind, ServerWorkKind::LogIn);
    EXPECT_TRUE(outcome(1).cancelled());
    EXPECT_FALSE(outcome(1).closing);
    EXPECT_FALSE(session_.connected());
}

// The guarantee the window's "Annulla" rests on: a backup whose server
// reports faster than once a second still stops within a second of the
// cancel (a second more is allowed for a loaded machine), and the same
// connection serves again.
TEST_F(ServerSessionTest, CancelReachesABackupReportingProgressWithinASecond)
{
    TdsTestServer server;
    openTo(server);
    startBackup(server, kLongBackup);
    // A percentage above zero shows that progress reports are coming in, which is the case the
    // cancel has to get through.
    QTRY_VERIFY_WITH_TIMEOUT(session_.reportedPercent() > 0, 5000);

    QElapsedTimer clock;
    clock.start();
    session_.requestCancel();
    ASSERT_TRUE(settle(5000));

    // One second as promised and one for a slow machine. The backup would take 10 seconds and
    // settle() gives up after 5, so a late cancel and one that did nothing fail in different
    // places.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(outcome(1).cancelled());
    // The cancel went to the server as an attention on the open connection. Nothing was dropped,
    // so the login count further down is still 1.
    EXPECT_EQ(server.attentionsReceived(), 1u);
    EXPECT_FALSE(std::filesystem::exists(backupPath()));
    EXPECT_TRUE(session_.connected());
    ASSERT_TRUE(session_.listDatabases());
    ASSERT_TRUE(settle());
    // Events 2 and 3 are the start and the end of the listing asked for after the cancel.
    EXPECT_NE(outcome(3).as<DatabasesListed>(), nullptr);
    EXPECT_EQ(server.loggedInUsers().size(), 1u);
}

// --- one piece of work at a time -------------------------------------------------------

TEST_F(ServerSessionTest, SecondPieceOfWorkIsRefusedWhileOneRuns)
{
    TdsTestServer server;
    openTo(server);
    // Forgets the login and the listing of openTo(), so that the zero counts below speak of the
    // refused work alone.
    server.clearRecords();
    // Long enough for the backup to be still running through the three refused calls, and short
    // enough to let it finish by itself.
    startBackup(server, std::chrono::milliseconds(1500));

    EXPECT_FALSE(session_.listDatabases());
    EXPECT_FALSE(session_.backUp("model", dir_.file("model.bak")));
    EXPECT_FALSE(session_.logIn(loginTo(server)));
    ASSERT_NE(session_.running(), nullptr);
    EXPECT_EQ(session_.running()->kind, ServerWorkKind::Backup);
    ASSERT_TRUE(settle());

    ASSERT_EQ(types(), (std::vector{Type::Started, Type::Ended})) << "the refused work never started";
    EXPECT_NE(outcome(1).as<BackupFinished>(), nullptr);
    EXPECT_EQ(countOf(server.batches(), "BACKUP"), 1u);
    EXPECT_EQ(countOf(server.batches(), "exec sp_databases"), 0u);
    EXPECT_EQ(server.backups().size(), 1u);
    EXPECT_TRUE(server.loggedInUsers().empty()) << "the refused logIn sent nothing";
    EXPECT_EQ(session_.running(), nullptr);
    // Once it has ended, work is taken again.
    ASSERT_TRUE(session_.listDatabases());
    ASSERT_TRUE(settle());
}

// Said before the work is taken on and before its outcome, so that the
// pages are disabled before the notice shows, and usable as the outcome is
// answered; never around a history read, which nobody waits for.
TEST_F(ServerSessionTest, BusyIsSaidAroundWorkTheUserWaitsForNeverAroundAHistoryRead)
{
    TdsTestServer server;
    openTo(server);

    // Run to its end before the listing is asked for, so the two pieces do not overlap and a busy
    // signal could be laid to the right one.
    ASSERT_TRUE(session_.readLastBackup("master"));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(busySaid_.empty());
    ASSERT_TRUE(session_.listDatabases());
    ASSERT_TRUE(settle());

    ASSERT_EQ(types(), (std::vector{Type::Started, Type::Ended, Type::Started, Type::Ended}));
    // Busy is said after the two events of the history read and before the listing's start; it is
    // taken back after that start, with three events seen, and before the listing's end.
    EXPECT_EQ(busySaid_, (std::vector<BusySaid>{{true, 2}, {false, 3}}));
}

// What the user asks for while the history is read makes that read give
// way: taken at once, it starts once the read has ended.
struct AskedDuringHistory {
    const char* name;
    ServerWorkKind kind;
    // A plain function pointer: the lambdas below capture nothing and get all they need as
    // arguments.
    bool (*ask)(ServerSession& session, const TdsTestServer& server, const TempDir& dir);
};

void PrintTo(const AskedDuringHistory& c, std::ostream* out) { *out << c.name; }

class HistoryGivesWay : public ServerSessionTest, public testing::WithParamInterface<AskedDuringHistory> {};

TEST_P(HistoryGivesWay, ToWorkAskedForMeanwhileWhichThenRuns)
{
    TdsTestServer server;
    openTo(server);
    ASSERT_TRUE(session_.readLastBackup("master"));

    // Work is still taken while the read runs. Once the asked-for piece has been accepted, that
    // place is filled and a further read is refused.
    EXPECT_TRUE(session_.takesWork());
    EXPECT_TRUE(GetParam().ask(session_, server, dir_));
    EXPECT_FALSE(session_.readLastBackup("model")) << "nothing else until the asked-for work has run";
    ASSERT_TRUE(settle());

    ASSERT_EQ(types(), (std::vector{Type::Started, Type::Ended, Type::Started, Type::Ended}));
    // The read still gets its own end, ahead of the other work's start.
    EXPECT_EQ(events_[1].work.kind, ServerWorkKind::History);
    EXPECT_EQ(events_[3].work.kind, GetParam().kind);
    // Giving way concerns the read alone: the work behind it must neither fail nor come back as
    // cancelled.
    EXPECT_EQ(outcome(3).as<WorkFailed>(), nullptr);
    EXPECT_FALSE(outcome(3).cancelled());
    EXPECT_EQ(busySaid_, (std::vector<BusySaid>{{true, 2}, {false, 3}}));
}

// The last argument makes each case's name the ending of its test's name, so the names have to
// differ and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Work, HistoryGivesWay,
    testing::Values(AskedDuringHistory{"Listing", ServerWorkKind::Listing,
                                       [](ServerSession& s, const TdsTestServer&, const TempDir&) {
                                           return s.listDatabases();
                                       }},
                    AskedDuringHistory{"Backup", ServerWorkKind::Backup,
                                       [](ServerSession& s, const TdsTestServer&, const TempDir& dir) {
                                           return s.backUp("master", dir.file("master.bak"));
                                       }},
                    AskedDuringHistory{"LogIn", ServerWorkKind::LogIn,
                                       [](ServerSession& s, const TdsTestServer& server, const TempDir&) {
                                           return s.logIn(loginTo(server));
                                       }}),
    [](const testing::TestParamInfo<AskedDuringHistory>& info) { return std::string(info.param.name); });

// --- applying a saved connection --------------------------------------------------------

TEST_F(ServerSessionTest, ApplyingWhileConnectedClosesOnTheWorkerThenTakesTheLogin)
{
    TdsTestServer sede;
    TdsTestServer archivio;
    openTo(sede);

    // With nothing open, apply() is done within the call; an open connection makes it a piece of
    // work, and login() still gives the old server until that has ended.
    session_.apply(loginTo(archivio));
    EXPECT_TRUE(session_.busy());
    EXPECT_EQ(session_.login().host, sede.address()) << "taken once the connection is closed";
    ASSERT_TRUE(settle());

    ASSERT_EQ(types(), (std::vector{Type::Started, Type::Ended}));
    EXPECT_EQ(events_[0].work.kind, ServerWorkKind::Closing);
    EXPECT_EQ(events_[0].work.server, sede.address()) << "the server being closed";
    EXPECT_NE(outcome(1).as<ConnectionClosed>(), nullptr);
    EXPECT_EQ(session_.login().host, archivio.address());
    EXPECT_FALSE(session_.connected());
    // This batch is sent as a connection is closed, so finding it once shows that sede was taken
    // leave of and not just dropped.
    EXPECT_EQ(countOf(sede.batches(), "if @@trancount > 0 rollback"), 1u);
}

TEST_F(ServerSessionTest, ApplyAskedForDuringWorkIsDoneOnceItHasEndedTheLastOneWins)
{
    TdsTestServer sede;
    TdsTestServer archivio;
    openTo(sede);
    startBackup(sede, std::chrono::milliseconds(1000));

    // Waits behind the backup and is replaced there by the next call. One closing follows, not
    // two, and this address is not the one login() ends up with.
    session_.apply({deadAddress(), 0, "sa", Secret("secret"), {}});
    session_.apply(loginTo(archivio));
    EXPECT_EQ(session_.login().host, sede.address()) << "the backup's connection is left alone";
    EXPECT_TRUE(session_.connected());
    ASSERT_TRUE(settle());

    // The backup ended first and was answered; then the connection was
    // closed and the last login taken.
    ASSERT_EQ(types(), (std::vector{Type::Started, Type::Ended, Type::Started, Type::Ended}));
    EXPECT_EQ(events_[1].work.kind, ServerWorkKind::Backup);
    EXPECT_NE(outcome(1).as<BackupFinished>(), nullptr);
    EXPECT_EQ(events_[2].work.kind, ServerWorkKind::Closing);
    EXPECT_NE(outcome(3).as<ConnectionClosed>(), nullptr);
    EXPECT_EQ(session_.login().host, archivio.address());
    EXPECT_FALSE(session_.connected());
    // The backup ran to its end: apply() waits for running work, whereas close() cancels it.
    ASSERT_EQ(sede.backups().size(), 1u);
    EXPECT_TRUE(sede.backups()[0].succeeded);
}

TEST_F(ServerSessionTest, LogInClosesTheOpenConnectionAndTriesTheNewLoginAsOnePiece)
{
    TdsTestServer sede;
    TdsTestServer archivio;
    openTo(sede);

    // apply() leaves the session unconnected, with the new login taken; logIn() connects as well,
    // and a single LogIn piece covers the closing at sede and the login at archivio.
    ASSERT_TRUE(session_.logIn(loginTo(archivio)));
    ASSERT_TRUE(settle());

    ASSERT_EQ(types(), (std::vector{Type::Started, Type::Ended}));
    EXPECT_EQ(events_[0].work.kind, ServerWorkKind::LogIn);
    // A LogIn names the server being entered, while a Closing names the one being left.
    EXPECT_EQ(events_[0].work.server, archivio.address());
    EXPECT_NE(outcome(1).as<LoggedIn>(), nullptr);
    EXPECT_EQ(countOf(sede.batches(), "if @@trancount > 0 rollback"), 1u);
    EXPECT_EQ(archivio.loggedInUsers().size(), 1u);
    EXPECT_EQ(session_.login().host, archivio.address());
    EXPECT_TRUE(session_.connected());
}

// --- closing ---------------------------------------------------------------------------------

// The read gave way at once, and the listing asked for was taken: the
// closing answers it as cancelled, before it has sent anything. The server
// holds the read's answer back, and the read is on the worker before the
// listing is asked for, so that the listing waits behind it there however
// the threads are scheduled.
TEST_F(ServerSessionTest, ClosingCancelsWorkAHistoryReadGaveWayToBeforeItSendsAnything)
{
    TdsTestServer server;
    openTo(server);
    // Drops the batches of openTo(), whose own listing would spoil the count of zero at the end.
    server.clearRecords();
    server.setHistoryDelay(std::chrono::milliseconds(500));
    ASSERT_TRUE(session_.readLastBackup("master"));
    ASSERT_TRUE(waitUntil(
        [&] {
            // The read's query names the backupset table, so a batch with that word in it means
            // the read has reached the server.
            const std::vector<std::string> sent = server.batches();
            return std::any_of(sent.begin(), sent.end(),
                               [](const std::string& batch) { return batch.find("backupset") != std::string::npos; });
        },
        10000));
    ASSERT_TRUE(session_.listDatabases());

    session_.close();
    EXPECT_FALSE(session_.takesWork());
    ASSERT_TRUE(settle());

    // Each piece that was taken gets both its start and its end, even the listing that sent
    // nothing, and Closed comes after them all.
    ASSERT_EQ(types(), (std::vector{Type::Started, Type::Ended, Type::Started, Type::Ended, Type::Closed}));
    EXPECT_EQ(events_[1].work.kind, ServerWorkKind::History);
    EXPECT_EQ(events_[3].work.kind, ServerWorkKind::Listing);
    EXPECT_TRUE(outcome(3).cancelled());
    EXPECT_TRUE(outcome(3).closing);
    EXPECT_EQ(countOf(server.batches(), "exec sp_databases"), 0u);
    // The listing is work the user waits for, so busy is said and taken back around it although it
    // was cancelled before it sent anything.
    EXPECT_EQ(busySaid_, (std::vector<BusySaid>{{true, 2}, {false, 3}}));
}

TEST_F(ServerSessionTest, ClosingWhileIdleSaysClosedAtOnce)
{
    // No connection was opened and no work is running, so the signal comes within the call and no
    // settle() is needed.
    session_.close();
    EXPECT_EQ(types(), std::vector{Type::Closed});
    EXPECT_FALSE(session_.closing());
}

TEST_F(ServerSessionTest, ClosingCancelsTheRunningWorkAndSaysClosedOnceItHasEnded)
{
    TdsTestServer sede;
    TdsTestServer archivio;
    openTo(sede);
    startBackup(sede, kLongBackup);

    session_.close();
    EXPECT_TRUE(session_.closing());
    EXPECT_EQ(types(), std::vector{Type::Started}) << "closed only once the work has ended";
    EXPECT_FALSE(session_.listDatabases()) << "no new work while closing";
    // Neither this call nor the second close() may leave a trace: the events below show no Closing
    // piece and a single Closed.
    session_.apply(loginTo(archivio));
    session_.close();
    // The backup takes 10 seconds, so ending within 5 shows that it was cancelled and not waited
    // for.
    ASSERT_TRUE(settle(5000)) << "the close cancelled the backup";

    ASSERT_EQ(types(), (std::vector{Type::Started, Type::Ended, Type::Closed}));
    EXPECT_TRUE(outcome(1).cancelled());
    EXPECT_TRUE(outcome(1).closing) << "nobody waits for the answer";
    // One attention for two calls of close(): the second one does not cancel again.
    EXPECT_EQ(sede.attentionsReceived(), 1u);
    EXPECT_EQ(session_.login().host, sede.address()) << "nothing applied while closing";
    EXPECT_FALSE(session_.closing());
}

} // namespace
