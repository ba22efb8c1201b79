#include "DbLibClient.h"
#include "TdsDateTime.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace quorvane::test {
namespace {

const std::string kVerifyTerminating = "VERIFY DATABASE is terminating abnormally.";
const std::string kValid = "The backup set on file 1 is valid.";

std::string backupOf(const std::string& database, const std::string& path, const std::string& with)
{
    return "BACKUP DATABASE [" + database + "] TO DISK = N'" + path + "'" + (with.empty() ? "" : " WITH " + with);
}

std::string verifyOf(const std::string& path, const std::string& with)
{
    return "RESTORE VERIFYONLY FROM DISK = N'" + path + "'" + (with.empty() ? "" : " WITH " + with);
}

std::string historyOf(const std::string& database)
{
    return "SELECT TOP (1) b.backup_finish_date, f.physical_device_name FROM msdb.dbo.backupset AS b "
           "JOIN msdb.dbo.backupmediafamily AS f ON f.media_set_id = b.media_set_id "
           "WHERE b.database_name = N'" +
           database + "' AND b.type = 'D' ORDER BY b.backup_finish_date DESC";
}

struct Numbered {
    int number;
    int severity;
    bool operator==(const Numbered&) const = default;
};

void PrintTo(const Numbered& n, std::ostream* os) { *os << n.number << "/" << n.severity; }

std::vector<Numbered> numbered(const DbLibResult& result)
{
    std::vector<Numbered> out;
    for (const DbLibMessage& message : result.serverMessages)
        out.push_back({message.number, message.severity});
    return out;
}

class TdsServerBackupOptionsTest : public ::testing::Test {
protected:
    DbLibClient::Login login(const TdsTestServer& server) const
    {
        DbLibClient::Login l;
        l.address = server.address();
        return l;
    }

    TempDir dir;
};

TEST_F(TdsServerBackupOptionsTest, BackupTakesChecksumCopyOnlyCompressionAndVerifiesWithChecksum)
{
    TdsTestServer server;
    DbLibClient client(login(server));
    const std::string path = dir.file("all.bak");

    DbLibResult backup =
        client.execute(backupOf("master", path, "FORMAT, CHECKSUM, COPY_ONLY, COMPRESSION, STATS = 50"));
    DbLibResult verify = client.execute(verifyOf(path, "CHECKSUM"));

    ASSERT_TRUE(backup.succeeded);
    ASSERT_EQ(server.backups().size(), 1u);
    EXPECT_EQ(server.backups()[0].options,
              (std::vector<std::string>{"FORMAT", "CHECKSUM", "COPY_ONLY", "COMPRESSION", "STATS"}));
    EXPECT_TRUE(verify.succeeded);
    EXPECT_EQ(numbered(verify), (std::vector<Numbered>{{3262, 0}}));
    EXPECT_EQ(verify.serverMessages.at(0).text, "The backup set on file 1 is valid.");
    ASSERT_EQ(server.verifications().size(), 1u);
    EXPECT_TRUE(server.verifications()[0].valid);
    EXPECT_TRUE(server.verifications()[0].checksum);
}

// Refused before anything is written: the cause at its own severity, then 3013.
struct Refusal {
    const char* name;
    std::function<void(TdsTestServerOptions&)> configure;
    const char* database;
    const char* with;
    Numbered cause;
    const char* text;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class TdsServerBackupRefusal : public TdsServerBackupOptionsTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TdsServerBackupRefusal, ReportsTheCauseThen3013AndWritesNothing)
{
    const Refusal& c = GetParam();
    TdsTestServerOptions options;
    c.configure(options);
    TdsTestServer server(options);
    DbLibClient client(login(server));
    const std::string path = dir.file("refused.bak");

    DbLibResult result = client.execute(backupOf(c.database, path, c.with));

    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(numbered(result), (std::vector<Numbered>{c.cause, {3013, 16}}));
    ASSERT_EQ(result.serverMessages.size(), 2u);
    EXPECT_EQ(result.serverMessages[0].text, c.text);
    EXPECT_EQ(result.serverMessages[1].text, "BACKUP DATABASE is terminating abnormally.");
    EXPECT_FALSE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TdsServerBackupRefusal,
    ::testing::Values(
        Refusal{"CompressionOnExpress", [](TdsTestServerOptions& o) { o.edition = "express"; }, "master",
                "CHECKSUM, COMPRESSION", Numbered{1844, 16},
                "BACKUP DATABASE WITH COMPRESSION is not supported on Express Edition (64-bit)."},
        Refusal{"CompressionOnWeb", [](TdsTestServerOptions& o) { o.edition = "web"; }, "master", "COMPRESSION",
                Numbered{1844, 16}, "BACKUP DATABASE WITH COMPRESSION is not supported on Web Edition (64-bit)."},
        Refusal{"OfflineDatabase", [](TdsTestServerOptions& o) { o.offlineDatabases = {"Archivio"}; }, "archivio",
                "FORMAT", Numbered{942, 14}, "Database 'Archivio' cannot be opened because it is offline."},
        Refusal{"RestoringDatabase", [](TdsTestServerOptions& o) { o.restoringDatabases = {"Nuovo"}; }, "Nuovo", "",
                Numbered{927, 14}, "Database 'Nuovo' cannot be opened. It is in the middle of a restore."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TdsServerBackupOptionsTest, ExpressStillBacksUpWithoutCompression)
{
    TdsTestServerOptions options;
    options.edition = "express";
    TdsTestServer server(options);
    DbLibClient client(login(server));

    EXPECT_TRUE(client.execute(backupOf("master", dir.file("plain.bak"), "CHECKSUM, COPY_ONLY")).succeeded);
}

// What RESTORE VERIFYONLY says of a file, by how it was made and changed.
enum class Change { None, Remove, Replace, FlipLastSealDigit };

struct Verification {
    const char* name;
    bool corruptBackups;
    const char* backupWith; // nullptr: no backup is taken
    Change change;
    const char* verifyWith;
    std::vector<Numbered> messages;
    const char* firstText; // with {path}
};

void PrintTo(const Verification& c, std::ostream* os) { *os << c.name; }

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    if (auto at = text.find(from); at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

void change(const std::string& path, Change how)
{
    if (how == Change::Remove) {
        std::filesystem::remove(path);
    } else if (how == Change::Replace) {
        std::ofstream(path, std::ios::binary) << "not a backup\n";
    } else if (how == Change::FlipLastSealDigit) {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekg(-2, std::ios::end);
        char last = static_cast<char>(file.get());
        file.seekp(-2, std::ios::end);
        file.put(last == '0' ? '1' : '0');
    }
}

class TdsServerVerification : public TdsServerBackupOptionsTest, public ::testing::WithParamInterface<Verification> {};

TEST_P(TdsServerVerification, AnswersAsSqlServerDoes)
{
    const Verification& c = GetParam();
    TdsTestServerOptions options;
    options.corruptBackups = c.corruptBackups;
    TdsTestServer server(options);
    DbLibClient client(login(server));
    const std::string path = dir.file("v.bak");
    if (c.backupWith) {
        ASSERT_TRUE(client.execute(backupOf("master", path, c.backupWith)).succeeded);
    }
    change(path, c.change);

    DbLibResult result = client.execute(verifyOf(path, c.verifyWith));

    const bool valid = c.messages.size() == 1;
    EXPECT_EQ(result.succeeded, valid);
    EXPECT_EQ(numbered(result), c.messages);
    ASSERT_FALSE(result.serverMessages.empty());
    EXPECT_EQ(result.serverMessages[0].text, replaced(c.firstText, "{path}", path));
    EXPECT_EQ(result.serverMessages.back().text, valid ? kValid : kVerifyTerminating);
    ASSERT_EQ(server.verifications().size(), 1u);
    EXPECT_EQ(server.verifications()[0].valid, valid);
}

const char* const kMalformed =
    "The media family on device '{path}' is incorrectly formed. SQL Server cannot process this media family.";

INSTANTIATE_TEST_SUITE_P(
    Cases, TdsServerVerification,
    ::testing::Values(
        Verification{"WithChecksum", false, "CHECKSUM", Change::None, "CHECKSUM", {{3262, 0}}, kValid.c_str()},
        Verification{"WithoutChecksum", false, "FORMAT", Change::None, "", {{3262, 0}}, kValid.c_str()},
        Verification{"Missing",
                     false,
                     nullptr,
                     Change::None,
                     "CHECKSUM",
                     {{3201, 16}, {3013, 16}},
                     "Cannot open backup device '{path}'. Operating system error 2(The system cannot find the file "
                     "specified.)."},
        Verification{"RemovedAfterBackup",
                     false,
                     "CHECKSUM",
                     Change::Remove,
                     "CHECKSUM",
                     {{3201, 16}, {3013, 16}},
                     "Cannot open backup device '{path}'. Operating system error 2(The system cannot find the file "
                     "specified.)."},
        Verification{"NotABackup", false, "CHECKSUM", Change::Replace, "", {{3241, 16}, {3013, 16}}, kMalformed},
        Verification{"DamagedWithChecksums",
                     false,
                     "CHECKSUM",
                     Change::FlipLastSealDigit,
                     "",
                     {{3189, 16}, {3013, 16}},
                     "Damage to the backup set was detected."},
        Verification{"DamagedWithoutChecksums",
                     false,
                     "FORMAT",
                     Change::FlipLastSealDigit,
                     "",
                     {{3241, 16}, {3013, 16}},
                     kMalformed},
        Verification{"ChecksumAskedOfABackupWithout",
                     false,
                     "FORMAT",
                     Change::None,
                     "CHECKSUM",
                     {{3187, 16}, {3013, 16}},
                     "RESTORE WITH CHECKSUM cannot be specified because the backup set does not contain checksum "
                     "information."},
        Verification{"CorruptBackupsServer",
                     true,
                     "CHECKSUM, COMPRESSION",
                     Change::None,
                     "CHECKSUM",
                     {{3189, 16}, {3013, 16}},
                     "Damage to the backup set was detected."}),
    [](const auto& info) { return std::string(info.param.name); });

// The history answers from the backups this server made: the latest
// successful one of the database asked for, whatever the case of its name.
TEST_F(TdsServerBackupOptionsTest, HistoryGivesTheLatestSuccessfulFullBackupOfTheDatabase)
{
    TdsTestServerOptions options;
    options.databases = {{"Vendite"}, {"Acquisti"}};
    TdsTestServer server(options);
    DbLibClient client(login(server));

    DbLibResult none = client.execute(historyOf("Vendite"));
    ASSERT_TRUE(none.succeeded);
    EXPECT_EQ(none.columnNames, (std::vector<std::string>{"backup_finish_date", "physical_device_name"}));
    EXPECT_TRUE(none.rows.empty());

    ASSERT_TRUE(client.execute(backupOf("Vendite", dir.file("first.bak"), "FORMAT")).succeeded);
    ASSERT_TRUE(client.execute(backupOf("vendite", dir.file("second.bak"), "COPY_ONLY")).succeeded);
    ASSERT_TRUE(client.execute(backupOf("Acquisti", dir.file("other.bak"), "")).succeeded);
    ASSERT_FALSE(client.execute(backupOf("Vendite", dir.file("no/such/dir.bak"), "")).succeeded);
    DbLibResult latest = client.execute(historyOf("VENDITE") + "; SELECT @@ROWCOUNT");

    ASSERT_TRUE(latest.succeeded);
    ASSERT_EQ(latest.rows.size(), 2u);
    EXPECT_EQ(latest.rows[0][1], dir.file("second.bak"));
    ASSERT_TRUE(latest.rows[0][0].has_value());
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_NE(latest.rows[0][0]->find(std::to_string(local.tm_year + 1900)), std::string::npos) << *latest.rows[0][0];
    EXPECT_EQ(latest.rows[1][0], "1");
}

TEST_F(TdsServerBackupOptionsTest, HistoryUnreadableForTheLoginFailsWith229UntilAllowed)
{
    TdsTestServerOptions options;
    options.failHistory = true;
    TdsTestServer server(options);
    DbLibClient client(login(server));
    ASSERT_TRUE(client.execute(backupOf("master", dir.file("m.bak"), "")).succeeded);

    DbLibResult denied = client.execute(historyOf("master"));

    EXPECT_FALSE(denied.succeeded);
    EXPECT_TRUE(denied.rows.empty());
    ASSERT_EQ(denied.serverMessages.size(), 1u);
    EXPECT_EQ(denied.serverMessages[0].number, 229);
    EXPECT_EQ(denied.serverMessages[0].severity, 14);
    EXPECT_EQ(denied.serverMessages[0].state, 5);
    EXPECT_EQ(denied.serverMessages[0].text,
              "The SELECT permission was denied on the object 'backupset', database 'msdb', schema 'dbo'.");

    server.setFailHistory(false);
    EXPECT_EQ(client.execute(historyOf("master")).rows.size(), 1u);
}

// sp_databases lists what is online, in name order (tempdb too); offline
// and restoring databases are only in sys.databases.
TEST_F(TdsServerBackupOptionsTest, ListingShowsOnlineDatabasesAndStatesShowTheOthers)
{
    TdsTestServerOptions options;
    options.databases = {{"Vendite"}, {"tempdb"}, {"Archivio"}};
    options.offlineDatabases = {"archivio"};
    options.restoringDatabases = {"Nuovo"};
    TdsTestServer server(options);
    DbLibClient client(login(server));

    DbLibResult listing = client.execute("exec sp_databases");
    DbLibResult states = client.execute("SELECT name, state_desc FROM sys.databases");

    ASSERT_TRUE(listing.succeeded);
    std::vector<std::string> listed;
    for (const auto& row : listing.rows)
        listed.push_back(row.at(0).value());
    EXPECT_EQ(listed, (std::vector<std::string>{"tempdb", "Vendite"}));
    ASSERT_TRUE(states.succeeded);
    EXPECT_EQ(states.columnNames, (std::vector<std::string>{"name", "state_desc"}));
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& row : states.rows)
        rows.emplace_back(row.at(0).value(), row.at(1).value());
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                        {"Vendite", "ONLINE"}, {"tempdb", "ONLINE"}, {"Archivio", "OFFLINE"}, {"Nuovo", "RESTORING"}}));
}

// datetime counts days from 1900-01-01 and 1/300 s from midnight, local time.
TEST(TdsDateTimeTest, CountsDaysFrom1900AndRoundsToThreeHundredths)
{
    std::tm parts{};
    parts.tm_year = 100; // 2000
    parts.tm_mday = 1;
    parts.tm_hour = 12;
    parts.tm_isdst = -1;
    const auto noon = std::chrono::system_clock::from_time_t(std::mktime(&parts));

    const TdsDateTime value = TdsDateTime::local(noon + std::chrono::milliseconds(5));

    EXPECT_EQ(value.days, 36524);
    EXPECT_EQ(value.ticks, 12u * 3600u * 300u + 2u); // 5 ms is 1.5 ticks, rounded up
    EXPECT_EQ(TdsDateTime::local(noon + std::chrono::milliseconds(3)).ticks, 12u * 3600u * 300u + 1u);
}

} // namespace
} // namespace quorvane::test
