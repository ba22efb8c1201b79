// Restores and test restores carried out by the runner against the TDS
// test server through the real FreeTDS: what reaches the server, in what
// order, what is refused before anything is sent, and that a test restore
// leaves no scratch database behind, however it ends.

#include "JobRecorder.h"
#include "ServerBackups.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "jobs/JobRunner.h"
#include "jobs/ScratchDatabase.h"
#include "server/BackupSets.h"
#include "server/ServerConnection.h"
#include "server/ServerDatabases.h"
#include "server/WorkMonitor.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

using namespace test;

// The batches that restore, check or drop, as sent.
std::vector<std::string> restoreBatches(const TdsTestServer& server)
{
    // Order is the server's order of receipt, which the exact-sequence checks below depend on.
    // `rfind(start, 0) == 0` tests the beginning of the batch only, so a BACKUP that mentions a
    // path with DROP in it is not picked up. No one of the four prefixes begins another, so a
    // batch is added at most once.
    std::vector<std::string> sent;
    for (const std::string& batch : server.batches())
        for (const char* start : {"RESTORE DATABASE", "RESTORE LOG", "DBCC", "DROP"})
            if (batch.rfind(start, 0) == 0)
                sent.push_back(batch);
    return sent;
}

// "YYYY-MM-DD HH:MM:SS" moved by `seconds`.
std::string movedBy(const std::string& moment, int seconds)
{
    std::tm when{};
    // Fills the fields with the numbers as written; the two subtractions below turn them into what
    // `mktime` expects, years since 1900 and months from 0.
    std::sscanf(moment.c_str(), "%d-%d-%d %d:%d:%d", &when.tm_year, &when.tm_mon, &when.tm_mday, &when.tm_hour,
                &when.tm_min, &when.tm_sec);
    when.tm_year -= 1900;
    when.tm_mon -= 1;
    // A negative value has `mktime` work out whether summer time applies; the zero from the
    // initialiser would claim that it does not, and moments in summer could come out an hour off.
    when.tm_isdst = -1;
    // The shift is made on the count of seconds, so it carries over hours, days and months by
    // itself: "2026-03-01 00:10:00" moved by -1800 becomes "2026-02-28 23:40:00".
    const std::time_t moved = std::mktime(&when) + seconds;
    std::tm out{};
    localtime_r(&moved, &out);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &out);
    return text;
}

// Common ground of the runner's cases. Each test builds its own server from `options_`, prepares
// backups with `backUpTo`, then starts the job with `run` and compares what `seen_` heard with
// what the server received. The server is a local of the test, so it is gone before the members
// here are; any thread that refers to it must be joined before the test returns.
class RestoreRunnerTest : public testing::Test {
protected:
    // Data and log go to different folders so that the MOVE clauses show which folder each file
    // was given: the data file of "Copia" belongs in D:\Data\, its log in L:\Log\.
    RestoreRunnerTest()
    {
        options_ = serverWith({"master", "Vendite", "Acquisti"});
        options_.dataFolder = "D:\\Data\\";
        options_.logFolder = "L:\\Log\\";
    }

    // Returns when the job has ended, so a case that wants to act during it does so from a
    // callback of `seen_` or from another thread. The job works under `monitor_`, which is
    // therefore the one on which a case requests a cancel.
    void run(const TdsTestServer& server, const Job& job)
    {
        connection_.apply({server.address(), 0, "sa", Secret("secret"), {}});
        JobRunner(connection_, monitor_, seen_).run(job);
    }
    // Runs under a monitor of its own, so that preparing a case neither uses nor is stopped by
    // `monitor_`, which belongs to the job under test.
    void sql(const TdsTestServer& server, const std::string& statement)
    {
        connection_.apply({server.address(), 0, "sa", Secret("secret"), {}});
        WorkMonitor plain;
        connection_.query(statement, plain);
    }
    // Each database's state, by name.
    std::map<std::string, std::string> states(const TdsTestServer& server)
    {
        // The connection settings are applied again here since the state is often asked for after
        // a job that was cancelled or lost its connection.
        connection_.apply({server.address(), 0, "sa", Secret("secret"), {}});
        WorkMonitor plain;
        std::map<std::string, std::string> found;
        for (const ServerDatabase& database : serverDatabases(connection_, plain))
            found[database.name] = database.state;
        return found;
    }
    // Goes by the prefix alone, so a database somebody named quorvane_test_restore_mine counts
    // too, though the runner did not make it.
    std::vector<std::string> scratchDatabases(const TdsTestServer& server)
    {
        std::vector<std::string> found;
        for (const auto& [name, state] : states(server))
            if (name.rfind("quorvane_test_restore_", 0) == 0)
                found.push_back(name);
        return found;
    }
    // `with` is the text after WITH, except for the single word "LOG", which asks for a log
    // backup: "LOG" sends BACKUP LOG ... WITH FORMAT, "DIFFERENTIAL, FORMAT" sends BACKUP DATABASE
    // with these options. The database name and path go into the statement unescaped, so they must
    // hold no bracket or quote. Returns the file's full path, as the expected batches need it.
    std::string backUpTo(const TdsTestServer& server, const std::string& database, const std::string& name,
                         const std::string& with = "FORMAT")
    {
        const std::string file = disk_.file(name);
        const char* part = with.find("LOG") != std::string::npos ? "LOG" : "DATABASE";
        std::string options = with;
        if (options == "LOG")
            options = "FORMAT";
        sql(server, std::string("BACKUP ") + part + " [" + database + "] TO DISK = N'" + file + "' WITH " + options);
        return file;
    }
    // Whatever is not named here keeps the default of `RestoreJob`; a case that wants more, such
    // as `replace`, sets it on the result.
    RestoreJob restoreOf(std::string database, std::string source) const
    {
        return {.database = std::move(database), .source = std::move(source)};
    }

    // Read when a test constructs its server, so a case that needs other options changes them
    // before that.
    TdsTestServerOptions options_;
    TempDir disk_;
    ServerConnection connection_;
    WorkMonitor monitor_;
    JobRecorder seen_;
};

// Without MOVE the restore would aim at the file paths recorded in the backup, those of Vendite
// itself. The backup is taken WITH CHECKSUM and the expected restore ends in CHECKSUM; the next
// test, whose backup has none, expects none.
TEST_F(RestoreRunnerTest, AFileRestoredUnderANewNameHasItsFilesMovedIsListedAndBacksUpAgain)
{
    TdsTestServer server(options_);
    const std::string file = backUpTo(server, "Vendite", "v.bak", "FORMAT, CHECKSUM");
    server.clearRecords();
    run(server, restoreOf("Vendite_ripristino", file));

    EXPECT_EQ(seen_.lines,
              (std::vector<std::string>{"prepare Vendite_ripristino ok", "connect ok", "plan Vendite_ripristino ok",
                                        "restoring Vendite_ripristino 1/1", "restore Vendite_ripristino ok"}));
    EXPECT_EQ(restoreBatches(server),
              std::vector<std::string>{"RESTORE DATABASE [Vendite_ripristino] FROM DISK = N'" + file +
                                       "' WITH FILE = 1, MOVE N'Vendite' TO N'D:\\Data\\Vendite_ripristino.mdf', "
                                       "MOVE N'Vendite_log' TO N'L:\\Log\\Vendite_ripristino_log.ldf', CHECKSUM"});
    EXPECT_FALSE(seen_.outcomes.back().replaced);
    WorkMonitor plain;
    const std::vector<std::string> listed = connection_.databaseNames(plain);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Vendite_ripristino"), listed.end());
    EXPECT_EQ(states(server).at("Vendite_ripristino"), "ONLINE");

    seen_.lines.clear();
    // Backing up the restored database shows that it can be used like the others, not merely that
    // it is listed.
    run(server, BackupJob{.database = "Vendite_ripristino", .file = disk_.file("again.bak")});
    EXPECT_EQ(seen_.lines.back(), "backup Vendite_ripristino ok");
}

// Two runs on the same file: the first is refused at the plan, the second, with `replace` set,
// goes through. The second names the database in lower case, so the match with "Vendite" must
// ignore case while the batch keeps the job's own spelling. It has no MOVE, as the database keeps
// its files where they are.
TEST_F(RestoreRunnerTest, ADatabaseThatExistsIsReplacedOnlyWhenAskedAndInItsOwnPlace)
{
    TdsTestServer server(options_);
    const std::string file = backUpTo(server, "Vendite", "v.bak");
    server.clearRecords();
    run(server, restoreOf("Vendite", file));
    ASSERT_EQ(seen_.lines.back(),
              "plan Vendite failed: The database \"Vendite\" exists already: a restore into it would replace it, "
              "and nothing was sent.");
    EXPECT_TRUE(restoreBatches(server).empty());

    seen_.lines.clear();
    RestoreJob replacing = restoreOf("vendite", file);
    replacing.replace = true;
    run(server, replacing);
    EXPECT_EQ(seen_.lines.back(), "restore vendite ok");
    EXPECT_TRUE(seen_.outcomes.back().replaced);
    EXPECT_EQ(restoreBatches(server), std::vector<std::string>{"RESTORE DATABASE [vendite] FROM DISK = N'" + file +
                                                               "' WITH FILE = 1, REPLACE"});
}

// The cases are built before any fixture exists, when the temporary folder is not yet known;
// "{log}" in `job.source` or `line` stands for the path of the log backup and is filled in by the
// test.
struct Refusal {
    const char* name;
    RestoreJob job;
    const char* line; // the last line the observer heard
    // Tells refusals by the job alone, which fail at "prepare" before any login, from those that
    // need the server's answer and fail at "plan".
    bool connected;
};

// GoogleTest finds this by the argument's namespace and prints the case's name rather than the
// bytes of the struct. It matters here because the suite is given no name generator, so its tests
// are merely numbered.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class RestoreRunnerRefusal : public RestoreRunnerTest, public testing::WithParamInterface<Refusal> {};

TEST_P(RestoreRunnerRefusal, SendsNoRestore)
{
    const Refusal& c = GetParam();
    TdsTestServer server(options_);
    // Only Vendite is backed up; Acquisti has to stay without a backup for the case that restores
    // from its history.
    backUpTo(server, "Vendite", "full.bak");
    backUpTo(server, "Vendite", "log.trn", "LOG");
    // The backups above logged in to the server. Unless that record is cleared, the check on
    // `loggedInUsers` at the end could not tell whether the job itself connected.
    server.clearRecords();
    RestoreJob job = c.job;
    if (job.source == "{log}")
        job.source = disk_.file("log.trn");
    run(server, job);

    ASSERT_FALSE(seen_.lines.empty());
    std::string line = c.line;
    // A source is replaced whole, but in the message the path stands within a sentence, so just
    // the five characters of "{log}" are exchanged.
    if (const std::size_t at = line.find("{log}"); at != std::string::npos)
        line.replace(at, 5, disk_.file("log.trn"));
    EXPECT_EQ(seen_.lines.back(), line);
    EXPECT_TRUE(restoreBatches(server).empty());
    EXPECT_EQ(server.loggedInUsers().empty(), !c.connected);
}

// MSDB in capitals and with `replace` set shows that neither spelling nor the wish to replace gets
// past the rule on system databases. The two cases with a moment differ in the source: one file
// cannot stop at a moment at all, while the history can, but not at "ieri".
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreRunnerRefusal,
    testing::Values(
        Refusal{"ASystemDatabase",
                {.database = "MSDB", .source = "m.bak", .replace = true},
                "prepare MSDB failed: \"MSDB\" is a system database: master, model, msdb and tempdb are restored "
                "with the server's own tools, never here.",
                false},
        Refusal{"AMomentForOneFile",
                {.database = "Copia", .source = "c.bak", .stopAt = "2026-12-14 10:00"},
                "prepare Copia failed: A moment to stop at (2026-12-14 10:00) needs the log backups of the server's "
                "history: one backup file is restored whole.",
                false},
        Refusal{"AMomentThatIsNone",
                {.database = "Copia", .source = "Vendite", .from = RestoreSource::History, .stopAt = "ieri"},
                "prepare Copia failed: The moment \"ieri\" is not a date and time of the form YYYY-MM-DD "
                "HH:MM[:SS].",
                false},
        Refusal{"AFileWithoutAFullBackup",
                {.database = "Copia", .source = "{log}"},
                "plan Copia failed: The file \"{log}\" holds no full backup of a database: a differential or a log "
                "backup is restored onto its full backup, from the server's history.",
                true},
        Refusal{"AHistoryWithoutAFullBackup",
                {.database = "Copia", .source = "Acquisti", .from = RestoreSource::History},
                "plan Copia failed: The server's history holds no full backup of \"Acquisti\" in a disk file.",
                true}));

// A night's full backup, a differential, two log backups, each an hour
// after the one before on the server's clock; restored into a new name up
// to half an hour before the last log backup ended.
TEST_F(RestoreRunnerTest, AChainFromTheHistoryStopsAtTheMomentAndComesOnline)
{
    TdsTestServer server(options_);
    const std::vector<std::pair<std::string, const char*>> backups{
        {"full.bak", "FORMAT"}, {"diff.bak", "DIFFERENTIAL, FORMAT"}, {"log1.trn", "LOG"}, {"log2.trn", "LOG"}};
    // Counts down with the backups: the full one is taken with the clock 4 hours back, the
    // differential 3, the log backups 2 and 1.
    int hoursBack = static_cast<int>(backups.size());
    for (const auto& [name, with] : backups) {
        server.changeFaults([&](TdsFaults& f) { f.clockOffset = std::chrono::hours(-hoursBack); });
        backUpTo(server, "Vendite", name, with);
        --hoursBack;
    }
    WorkMonitor plain;
    // `backUpTo` has left `connection_` pointing at this server. The test relies on the sets
    // coming oldest first, so that `sets[3]` is log2.trn.
    const std::vector<BackupSetRecord> sets = backupSetsOf(connection_, "Vendite", plain);
    ASSERT_EQ(sets.size(), 4u);
    // If log2 ended at 11:00, log1 ended at about 10:00 and the moment is 10:30. It lies inside
    // log2, which is why that log is needed and is the one that carries STOPAT.
    const std::string moment = movedBy(sets[3].finished, -1800);
    server.clearRecords();

    RestoreJob job{.database = "Vendite_ieri", .source = "Vendite", .from = RestoreSource::History, .stopAt = moment};
    run(server, job);

    std::string iso = moment;
    // Index 10 is the blank after the ten characters of the date; the batch carries the moment
    // with a T there.
    iso[10] = 'T';
    const std::string into = "RESTORE DATABASE [Vendite_ieri] FROM DISK = N'";
    // Each backup is restored WITH NORECOVERY, since a database once recovered accepts no further
    // ones; a last batch without a file brings it online. MOVE appears with the full backup only,
    // which places the files for the rest of the chain.
    EXPECT_EQ(restoreBatches(server),
              (std::vector<std::string>{
                  into + disk_.file("full.bak") +
                      "' WITH FILE = 1, MOVE N'Vendite' TO N'D:\\Data\\Vendite_ieri.mdf', MOVE N'Vendite_log' TO "
                      "N'L:\\Log\\Vendite_ieri_log.ldf', NORECOVERY",
                  into + disk_.file("diff.bak") + "' WITH FILE = 1, NORECOVERY",
                  "RESTORE LOG [Vendite_ieri] FROM DISK = N'" + disk_.file("log1.trn") + "' WITH FILE = 1, NORECOVERY",
                  "RESTORE LOG [Vendite_ieri] FROM DISK = N'" + disk_.file("log2.trn") +
                      "' WITH FILE = 1, NORECOVERY, STOPAT = N'" + iso + "'",
                  "RESTORE DATABASE [Vendite_ieri] WITH RECOVERY"}));
    EXPECT_EQ(seen_.lines.back(), "restore Vendite_ieri ok");
    EXPECT_EQ(states(server).at("Vendite_ieri"), "ONLINE");
}

// The log backup to the device takes its stretch of the log with it, so log3 begins after a gap
// that no file in the history can fill. The full backup and log1 would still restore; the job is
// refused as a whole, and the failure names log3, the first file that does not join.
TEST_F(RestoreRunnerTest, LogBackupsThatDoNotJoinAreRefusedBeforeAnyRestore)
{
    TdsTestServer server(options_);
    backUpTo(server, "Vendite", "full.bak");
    backUpTo(server, "Vendite", "log1.trn", "LOG");
    // A log backup to a program's device is in the history, but in no file.
    sql(server, "BACKUP LOG [Vendite] TO VIRTUAL_DEVICE = N'vd'");
    backUpTo(server, "Vendite", "log3.trn", "LOG");
    server.clearRecords();
    run(server, RestoreJob{.database = "Copia", .source = "Vendite", .from = RestoreSource::History});

    ASSERT_FALSE(seen_.outcomes.empty());
    EXPECT_EQ(seen_.outcomes.back().step, JobStep::Plan);
    // Asserted, not expected, because the next checks dereference the failure.
    ASSERT_TRUE(seen_.outcomes.back().failure);
    EXPECT_EQ(seen_.outcomes.back().failure->failure().problem, Problem::LogChainBroken);
    EXPECT_EQ(seen_.outcomes.back().failure->failure().file, disk_.file("log3.trn"));
    EXPECT_TRUE(restoreBatches(server).empty());
}

TEST_F(RestoreRunnerTest, ARestoreCancelledHalfWaySaysItLeftTheDatabaseRestoring)
{
    TdsTestServer server(options_);
    const std::string file = backUpTo(server, "Vendite", "v.bak");
    // Set after the backup, so that only the restore is held up. The 30 seconds outlast the 10 the
    // canceller may wait, so the cancel arrives while the server is still restoring.
    server.setBackupDelay(std::chrono::seconds(30));
    std::thread canceller;
    seen_.onRestoreStarted = [&](int) {
        // Counted in the callback, before the thread starts, so that `sent + 1` means the
        // restore's own batch. A cancel sent before that batch arrived would end the job with no
        // database left restoring.
        const std::size_t sent = server.batches().size();
        canceller = std::thread([&, sent] {
            // If the batch does not arrive in time no cancel is made, and the check for a failure
            // below reports it.
            if (server.waitForBatches(sent + 1, std::chrono::seconds(10)))
                monitor_.requestCancel();
        });
    };
    run(server, restoreOf("Copia", file));
    canceller.join();

    ASSERT_TRUE(seen_.outcomes.back().failure);
    EXPECT_EQ(seen_.outcomes.back().failure->kind(), ErrorKind::Cancelled);
    EXPECT_TRUE(seen_.outcomes.back().leftRestoring);
    EXPECT_EQ(states(server).at("Copia"), "RESTORING");
}

TEST_F(RestoreRunnerTest, ATestRestoreRestoresUnderAScratchNameChecksAndDrops)
{
    TdsTestServer server(options_);
    run(server, BackupJob{.database = "Vendite",
                          .file = disk_.file("v.bak"),
                          .options = {.verify = true, .testRestore = true}});

    EXPECT_EQ(seen_.lines,
              (std::vector<std::string>{"prepare Vendite ok", "connect ok", "start Vendite", "verifying",
                                        "backup Vendite ok", "test restoring Vendite", "test-restore Vendite ok",
                                        "checking", "check Vendite ok", "drop Vendite ok"}));
    // Restore, check and drop. The verification heard above does not count here, as
    // `restoreBatches` takes no batch of that kind.
    const std::vector<std::string> sent = restoreBatches(server);
    ASSERT_EQ(sent.size(), 3u);
    // The scratch name is not known beforehand; the drop's outcome carries it in `file`, and the
    // expected batches are built from it.
    const std::string scratch = seen_.outcomes.back().file;
    EXPECT_TRUE(isScratchNameOf(scratch, "Vendite"));
    EXPECT_EQ(sent[0], "RESTORE DATABASE [" + scratch + "] FROM DISK = N'" + disk_.file("v.bak") +
                           "' WITH FILE = 1, MOVE N'Vendite' TO N'D:\\Data\\" + scratch +
                           ".mdf', MOVE N'Vendite_log' TO N'L:\\Log\\" + scratch + "_log.ldf', CHECKSUM");
    EXPECT_EQ(sent[1], "DBCC CHECKDB ([" + scratch + "]) WITH NO_INFOMSGS");
    EXPECT_EQ(sent[2], "DROP DATABASE [" + scratch + "]");
    EXPECT_TRUE(scratchDatabases(server).empty());
}

// The threads a case starts to act while the job waits on the server;
// joined once the job has ended.
std::vector<std::thread>& helpers()
{
    // Lives as long as the process and is shared by the cases, so each must clear it after
    // joining: joining the same thread again in the next case would throw.
    static std::vector<std::thread> threads;
    return threads;
}

// Does `act` on a thread of its own once the server has received the test
// restore's own RESTORE DATABASE, not while the restore is planned.
void onceTheRestoreIsSent(TdsTestServer& server, std::function<void()> act)
{
    // Polls every 5 ms for up to 10 seconds and then acts in any case, so that a restore that
    // never arrives does not leave the test waiting. `act` is moved into the thread because this
    // function returns long before it is called; the server is held by reference and must outlive
    // the thread.
    helpers().emplace_back([&server, act = std::move(act)] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (restoreBatches(server).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        act();
    });
}

// A log backup cannot be restored alone, so the test restore begins with the full backup in the
// server's history. Five batches result: full, log, recovery, check and drop.
TEST_F(RestoreRunnerTest, ATestRestoreOfALogBackupRestoresTheChainItEnds)
{
    TdsTestServer server(options_);
    const std::string full = backUpTo(server, "Vendite", "full.bak");
    server.clearRecords();
    run(server, BackupJob{.database = "Vendite",
                          .file = disk_.file("log.trn"),
                          .kind = BackupKind::Log,
                          .options = {.testRestore = true}});

    EXPECT_EQ(seen_.lines.back(), "drop Vendite ok");
    const std::vector<std::string> sent = restoreBatches(server);
    ASSERT_EQ(sent.size(), 5u);
    const std::string scratch = seen_.outcomes.back().file;
    EXPECT_EQ(sent[0], "RESTORE DATABASE [" + scratch + "] FROM DISK = N'" + full +
                           "' WITH FILE = 1, MOVE N'Vendite' TO N'D:\\Data\\" + scratch +
                           ".mdf', MOVE N'Vendite_log' TO N'L:\\Log\\" + scratch + "_log.ldf', NORECOVERY");
    EXPECT_EQ(sent[1],
              "RESTORE LOG [" + scratch + "] FROM DISK = N'" + disk_.file("log.trn") + "' WITH FILE = 1, NORECOVERY");
    EXPECT_EQ(sent[2], "RESTORE DATABASE [" + scratch + "] WITH RECOVERY");
    EXPECT_EQ(sent[3], "DBCC CHECKDB ([" + scratch + "]) WITH NO_INFOMSGS");
    EXPECT_TRUE(scratchDatabases(server).empty());
}

// One way for a test restore to fail. `setUp` may be empty; `act` may be empty only when `when`
// is, since the callback calls it unconditionally.
struct Ending {
    const char* name;
    std::function<void(TdsTestServerOptions&)> setUp;
    // What happens at a moment of the test restore: "restore" as it
    // starts, "check" as the check starts; empty: nothing.
    const char* when;
    std::function<void(TdsTestServer&, WorkMonitor&)> act;
    JobStep failed;
    ErrorKind kind;
};

void PrintTo(const Ending& c, std::ostream* os) { *os << c.name; }

class TestRestoreEnding : public RestoreRunnerTest, public testing::WithParamInterface<Ending> {};

// However the test restore ends, its drop must still be carried out and succeed, even after a
// cancel or a lost connection. The failure looked for is therefore not the last outcome, which is
// the drop's.
TEST_P(TestRestoreEnding, LeavesNoScratchDatabaseBehind)
{
    const Ending& c = GetParam();
    // Must come before the server is constructed from these options.
    if (c.setUp)
        c.setUp(options_);
    TdsTestServer server(options_);
    auto acting = [&] { c.act(server, monitor_); };
    if (std::string(c.when) == "restore")
        seen_.onTestRestoreStarted = acting;
    else if (std::string(c.when) == "check")
        seen_.onCheckStarted = acting;
    run(server, BackupJob{.database = "Vendite", .file = disk_.file("v.bak"), .options = {.testRestore = true}});
    // The helpers refer to `server` and `monitor_`, so they are joined before the checks, where a
    // failed ASSERT would leave the test and destroy the server.
    for (std::thread& helper : helpers())
        helper.join();
    helpers().clear();

    // A default outcome counts as succeeded, which marks "none found yet"; once a failure is
    // stored the condition no longer holds, so the first one is kept.
    StepOutcome failure;
    for (const StepOutcome& outcome : seen_.outcomes)
        if (!outcome.succeeded() && failure.succeeded())
            failure = outcome;
    ASSERT_FALSE(failure.succeeded()) << "nothing failed";
    EXPECT_EQ(failure.step, c.failed);
    EXPECT_EQ(failure.failure->kind(), c.kind) << failure.failure->what();
    EXPECT_EQ(seen_.lines.back(), "drop Vendite ok");
    EXPECT_TRUE(scratchDatabases(server).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TestRestoreEnding,
    testing::Values(Ending{"ADamagedDatabaseFailsTheCheck",
                           [](TdsTestServerOptions& o) { o.damagedDatabases = {"Vendite"}; }, "", nullptr,
                           JobStep::Check, ErrorKind::CheckFailed},
                    Ending{"ADamagedBackupFailsTheRestore", [](TdsTestServerOptions& o) { o.corruptBackups = true; },
                           "", nullptr, JobStep::TestRestore, ErrorKind::TestRestoreFailed},
                    Ending{"ACancelDuringTheRestore", nullptr, "restore",
                           [](TdsTestServer& server, WorkMonitor& monitor) {
                               // The callback comes once the backup is finished, so the delay
                               // holds up the restore and leaves time for the cancel to reach it.
                               server.setBackupDelay(std::chrono::seconds(30));
                               onceTheRestoreIsSent(server, [&monitor] { monitor.requestCancel(); });
                           },
                           JobStep::TestRestore, ErrorKind::Cancelled},
                    Ending{"ACancelDuringTheCheck", nullptr, "check",
                           [](TdsTestServer&, WorkMonitor& monitor) { monitor.requestCancel(); }, JobStep::Check,
                           ErrorKind::Cancelled},
                    Ending{"AConnectionCutDuringTheRestore", nullptr, "restore",
                           [](TdsTestServer& server, WorkMonitor&) {
                               server.setBackupDelay(std::chrono::seconds(30));
                               onceTheRestoreIsSent(server, [&server] { server.dropConnections(); });
                           },
                           // A broken connection is no verdict on the backup.
                           JobStep::TestRestore, ErrorKind::ConnectionLost}));

// The job clears up after earlier runs for its own database only. Three databases with the prefix
// are there beforehand: one named for Vendite, one named for Acquisti, and one that has the prefix
// but was not named by `scratchNameFor`.
TEST_F(RestoreRunnerTest, WhatAKilledRunLeftIsDroppedByItsExactNameAndNothingElse)
{
    TdsTestServer server(options_);
    const std::string left = scratchNameFor("Vendite");
    const std::string others = scratchNameFor("Acquisti");
    sql(server, "CREATE DATABASE [" + left + "]");
    sql(server, "CREATE DATABASE [" + others + "]");
    sql(server, "CREATE DATABASE [quorvane_test_restore_mine]");
    run(server, BackupJob{.database = "Vendite", .file = disk_.file("v.bak"), .options = {.testRestore = true}});

    EXPECT_EQ(seen_.lines.back(), "drop Vendite ok");
    const std::map<std::string, std::string> after = states(server);
    EXPECT_EQ(after.count(left), 0u);
    EXPECT_EQ(after.count(others), 1u);
    EXPECT_EQ(after.count("quorvane_test_restore_mine"), 1u);
    // Two remain, those of Acquisti and "mine", so the scratch database of this very run is gone
    // as well.
    EXPECT_EQ(scratchDatabases(server).size(), 2u);
}

} // namespace
} // namespace quorvane
