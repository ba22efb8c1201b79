// Restores and test restores as a scheduler or an administrator starts
// them: the built program, copied beside a list.srv, against the TDS test
// server; what it sends, what it says, the status it ends with, and a
// scratch database that a killed run leaves for the next one to drop.

#include "Process.h"
#include "SavedConnections.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvane::test;

namespace {

const std::map<std::string, std::string> kHeadless = {
    {"DISPLAY", "\x01"}, {"WAYLAND_DISPLAY", "\x01"}, {"QT_QPA_PLATFORM", "\x01"}};

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

class UnattendedRestore : public testing::Test {
protected:
    void SetUp() override
    {
        program_ = dir_.file("quorvane");
        std::filesystem::copy_file(std::filesystem::path(QUORVANE_BIN_DIR) / "quorvane", program_);
        options_.databases = {{"master"}, {"Vendite"}, {"Acquisti"}};
        options_.dataFolder = "D:\\Data\\";
        options_.logFolder = "L:\\Log\\";
    }

    void save(const TdsTestServer& server)
    {
        writeSavedConnections(dir_.path(), {{"Produzione", server.address(), 0, "sa", "secret"}});
    }

    std::vector<std::string> argv(const std::vector<std::string>& args) const
    {
        std::vector<std::string> all{program_};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    ProcessResult run(const std::vector<std::string>& args) { return runProcess(argv(args), {}, kHeadless, 120000); }

    // The batches that restore, check or drop a database.
    static std::vector<std::string> restores(const TdsTestServer& server)
    {
        std::vector<std::string> found;
        for (const std::string& batch : server.batches())
            if (startsWith(batch, "RESTORE DATABASE") || startsWith(batch, "RESTORE LOG") ||
                startsWith(batch, "DBCC") || startsWith(batch, "DROP"))
                found.push_back(batch);
        return found;
    }

    // A server with Vendite backed up into v.bak, its records cleared.
    std::unique_ptr<TdsTestServer> serverWithABackup()
    {
        auto server = std::make_unique<TdsTestServer>(options_);
        save(*server);
        EXPECT_EQ(run({"Produzione", "Vendite", disk_.file("v.bak")}).status, 0);
        server->clearRecords();
        return server;
    }

    TdsTestServerOptions options_;
    TempDir dir_;
    TempDir disk_;
    std::string program_;
};

} // namespace

TEST_F(UnattendedRestore, RestoresAFileUnderANewNameAndSaysNothing)
{
    const std::unique_ptr<TdsTestServer> backedUp = serverWithABackup();
    TdsTestServer& server = *backedUp;

    ProcessResult r = run({"Produzione", "Vendite_ripristino", disk_.file("v.bak"), "--restore"});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(restores(server),
              std::vector<std::string>{"RESTORE DATABASE [Vendite_ripristino] FROM DISK = N'" + disk_.file("v.bak") +
                                       "' WITH FILE = 1, MOVE N'Vendite' TO N'D:\\Data\\Vendite_ripristino.mdf', "
                                       "MOVE N'Vendite_log' TO N'L:\\Log\\Vendite_ripristino_log.ldf'"});
    EXPECT_EQ(run({"Produzione", "Vendite_ripristino", disk_.file("again.bak")}).status, 0);
}

TEST_F(UnattendedRestore, ADatabaseThatExistsIsReplacedOnlyWithReplaceWhichSaysSo)
{
    const std::unique_ptr<TdsTestServer> backedUp = serverWithABackup();
    TdsTestServer& server = *backedUp;

    ProcessResult refused = run({"Produzione", "Vendite", disk_.file("v.bak"), "--restore"});
    EXPECT_EQ(refused.status, 11);
    EXPECT_EQ(refused.err, "quorvane: The database \"Vendite\" exists already, and nothing was sent: give --replace "
                           "to replace it (the data it holds are lost), or restore under another name.\n");
    EXPECT_TRUE(restores(server).empty());

    ProcessResult replaced = run({"Produzione", "Vendite", disk_.file("v.bak"), "--restore", "--replace"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(replaced.err, "quorvane: \"Vendite\" was replaced by the restore of \"" + disk_.file("v.bak") +
                                "\"; the data it held are gone.\n");
}

struct Refused {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* err;
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class UnattendedRestoreRefusal : public UnattendedRestore, public testing::WithParamInterface<Refused> {};

TEST_P(UnattendedRestoreRefusal, EndsWithItsStatusAndSendsNoRestore)
{
    const Refused& c = GetParam();
    TdsTestServer server(options_);
    save(server);
    std::vector<std::string> args{"Produzione"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult r = run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(restores(server).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnattendedRestoreRefusal,
    testing::Values(
        Refused{"ASystemDatabase",
                {"msdb", "m.bak", "--restore", "--replace"},
                11,
                "quorvane: \"msdb\" is a system database: master, model, msdb and tempdb are restored with the "
                "server's own tools, never here.\n"},
        Refused{"AMomentWithoutTheHistory",
                {"Copia", "c.bak", "--restore", "--stop-at", "2026-12-14 10:00"},
                11,
                "quorvane: --stop-at needs --from-history: one backup file is restored whole.\n"},
        Refused{"ARestoreOptionForABackup",
                {"Vendite", "v.bak", "--replace"},
                1,
                "quorvane: --replace is an option of a restore: it goes only with --restore.\n"},
        Refused{"ABackupOptionForARestore",
                {"Copia", "c.bak", "--restore", "--verify"},
                1,
                "quorvane: --verify does not go with --restore.\n"},
        Refused{"AHistoryWithoutAFullBackup",
                {"Copia", "Acquisti", "--restore", "--from-history"},
                11,
                "quorvane: The server's history holds no full backup of \"Acquisti\" in a disk file.\n"}));

TEST_F(UnattendedRestore, ATestRestoreThatPassesSaysNothingAndLeavesNoScratchDatabase)
{
    TdsTestServer server(options_);
    save(server);
    ProcessResult r = run({"Produzione", "Vendite", disk_.file("v.bak"), "--verify", "--test-restore"});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> sent = restores(server);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(startsWith(sent[0], "RESTORE DATABASE [quorvane_test_restore_")) << sent[0];
    EXPECT_TRUE(startsWith(sent[1], "DBCC CHECKDB ([quorvane_test_restore_")) << sent[1];
    EXPECT_TRUE(startsWith(sent[2], "DROP DATABASE [quorvane_test_restore_")) << sent[2];
}

struct Failed {
    const char* name;
    std::function<void(TdsTestServerOptions&)> setUp;
    int status;
    const char* start; // the message's start, after "quorvane: "
    const char* serverLine; // one of the server's lines that follow it
};

void PrintTo(const Failed& c, std::ostream* os) { *os << c.name; }

class UnattendedTestRestoreFailure : public UnattendedRestore, public testing::WithParamInterface<Failed> {};

TEST_P(UnattendedTestRestoreFailure, HasAStatusOfItsOwnAndDropsTheScratchDatabase)
{
    const Failed& c = GetParam();
    c.setUp(options_);
    TdsTestServer server(options_);
    save(server);
    ProcessResult r = run({"Produzione", "Vendite", disk_.file("v.bak"), "--test-restore"});

    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(startsWith(r.err, std::string("quorvane: ") + c.start)) << r.err;
    EXPECT_NE(r.err.find(c.serverLine), std::string::npos) << r.err;
    ASSERT_FALSE(restores(server).empty());
    EXPECT_TRUE(startsWith(restores(server).back(), "DROP DATABASE [quorvane_test_restore_") || c.status == 12)
        << restores(server).back();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnattendedTestRestoreFailure,
    testing::Values(Failed{"ADamagedDatabase", [](TdsTestServerOptions& o) { o.damagedDatabases = {"Vendite"}; }, 13,
                           "The backup of \"Vendite\" in ", "Table error: Object ID"},
                    Failed{"ADamagedBackup", [](TdsTestServerOptions& o) { o.corruptBackups = true; }, 12,
                           "The backup of \"Vendite\" was written to ",
                           "RESTORE DATABASE is terminating abnormally."}));

// A run killed while the server restores its scratch database leaves it
// restoring; the next test restore of the database drops it by its name.
TEST_F(UnattendedRestore, WhatAKilledRunLeftTheNextTestRestoreDrops)
{
    TdsTestServer server(options_);
    save(server);
    server.setBackupDelay(std::chrono::milliseconds(300));
    const std::vector<std::string> args = argv({"Produzione", "Vendite", disk_.file("v.bak"), "--test-restore"});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            unsetenv(name);
        std::vector<char*> words;
        for (const std::string& word : args)
            words.push_back(const_cast<char*>(word.c_str()));
        words.push_back(nullptr);
        execv(words[0], words.data());
        _exit(127);
    }
    // The backup takes its delay as it starts; the restore after it takes
    // the long one.
    ASSERT_TRUE(server.waitForBackupsStarted(1, std::chrono::seconds(20)));
    server.setBackupDelay(std::chrono::seconds(30));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (restores(server).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_FALSE(restores(server).empty()) << "the run never reached its restore";
    const std::string scratch = restores(server).front().substr(std::string("RESTORE DATABASE [").size(), 51);

    server.setBackupDelay(std::chrono::milliseconds(0));
    server.clearRecords();
    ProcessResult next = run({"Produzione", "Vendite", disk_.file("v2.bak"), "--test-restore"});

    EXPECT_EQ(next.status, 0) << next.err;
    const std::vector<std::string> sent = restores(server);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "DROP DATABASE [" + scratch + "]");
}
