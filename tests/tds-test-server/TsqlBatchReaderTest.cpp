#include "TsqlBatchReader.h"
#include "TsqlHistoryQuery.h"
#include "TsqlSetStatement.h"
#include "TsqlSyntaxError.h"
#include "TsqlVerifyStatement.h"
#include "Ucs2Text.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quorvane::test {
namespace {

// What each statement's handler calls it.
namespace Kind {
const std::string SetOption = "SET";
const std::string RollbackIfTrancount = "IF @@TRANCOUNT > 0 ROLLBACK";
const std::string ExecSpDatabases = "EXEC sp_databases";
const std::string SelectRowcount = "SELECT @@ROWCOUNT";
const std::string Backup = "BACKUP";
const std::string VerifyOnly = "RESTORE VERIFYONLY";
const std::string SelectLastFullBackup = "SELECT FROM msdb.dbo.backupset";
const std::string SelectDatabaseStates = "SELECT FROM sys.databases";
} // namespace Kind

std::vector<std::string> kinds(const std::string& batch)
{
    std::vector<std::string> out;
    for (const auto& statement : TsqlBatchReader::read(utf8ToUcs2(batch), false))
        out.emplace_back(statement->name());
    return out;
}

struct Batch {
    const char* text;
    std::vector<std::string> statements;
};

void PrintTo(const Batch& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.text)); }

class BatchReaderReads : public ::testing::TestWithParam<Batch> {};

TEST_P(BatchReaderReads, FindsTheStatements) { EXPECT_EQ(kinds(GetParam().text), GetParam().statements); }

INSTANTIATE_TEST_SUITE_P(
    Batches, BatchReaderReads,
    ::testing::Values(Batch{"set textsize 2147483647 set quoted_identifier on", {Kind::SetOption, Kind::SetOption}},
                      Batch{"SET TRANSACTION ISOLATION LEVEL READ COMMITTED", {Kind::SetOption}},
                      Batch{"SET ANSI_NULLS, ANSI_WARNINGS ON; SET DATEFORMAT mdy", {Kind::SetOption, Kind::SetOption}},
                      Batch{"if @@trancount > 0 rollback", {Kind::RollbackIfTrancount}},
                      Batch{"IF @@TRANCOUNT>0 ROLLBACK TRAN", {Kind::RollbackIfTrancount}},
                      Batch{"exec sp_databases", {Kind::ExecSpDatabases}},
                      Batch{"sp_databases", {Kind::ExecSpDatabases}},
                      Batch{"EXECUTE SP_DATABASES; select @@rowcount", {Kind::ExecSpDatabases, Kind::SelectRowcount}},
                      Batch{"BACKUP DATABASE [a] TO DISK = 'p'", {Kind::Backup}}, Batch{"  -- nothing\n", {}},
                      Batch{"restore verifyonly from disk = N'p' with checksum, nounload;", {Kind::VerifyOnly}},
                      Batch{"SELECT TOP (1) b.backup_finish_date, f.physical_device_name FROM msdb.dbo.backupset AS b "
                            "JOIN msdb.dbo.backupmediafamily AS f ON f.media_set_id = b.media_set_id WHERE "
                            "b.database_name = N'x' AND b.type = 'D' ORDER BY b.backup_finish_date DESC",
                            {Kind::SelectLastFullBackup}},
                      Batch{"set nocount on; select top 1 B.Backup_Finish_Date, F.Physical_Device_Name from "
                            "MSDB.DBO.BACKUPSET b inner join msdb.dbo.backupmediafamily f on b.media_set_id = "
                            "f.media_set_id where b.database_name = 'x' and b.type = 'D' order by "
                            "b.backup_finish_date desc",
                            {Kind::SetOption, Kind::SelectLastFullBackup}},
                      Batch{"SELECT name, state_desc FROM sys.databases; SELECT @@ROWCOUNT",
                            {Kind::SelectDatabaseStates, Kind::SelectRowcount}},
                      Batch{"restore database a from disk = 'p' with norecovery", {"RESTORE DATABASE"}},
                      Batch{"RESTORE LOG [a] FROM DISK = N'p' WITH STOPAT = N'2027-01-04 10:00'", {"RESTORE LOG"}},
                      Batch{"CREATE DATABASE a; ALTER DATABASE a SET RECOVERY SIMPLE; DROP DATABASE a",
                            {"CREATE DATABASE", "ALTER DATABASE", "DROP DATABASE"}},
                      Batch{"DBCC CHECKDB (N'a') WITH NO_INFOMSGS; KILL 52", {"DBCC CHECKDB", "KILL"}},
                      Batch{"EXEC master.dbo.xp_delete_file 0, N'/b', N'bak', N'2027-01-01T00:00:00', 1",
                            {"EXEC xp_delete_file"}},
                      Batch{"SELECT SERVERPROPERTY('InstanceDefaultDataPath') AS d; SELECT @@SPID",
                            {"SELECT SERVERPROPERTY", "SELECT @@SPID"}}));

TEST(BatchReader, ReadsWhatVerifyAndHistoryStatementsName)
{
    auto verify = TsqlBatchReader::read(u"RESTORE VERIFYONLY FROM DISK = N'D:\\B\\v.bak' WITH NO_CHECKSUM", false);
    ASSERT_EQ(verify.size(), 1u);
    ASSERT_NE(verify[0]->as<TsqlVerifyStatement>(), nullptr);
    EXPECT_EQ(verify[0]->as<TsqlVerifyStatement>()->path, "D:\\B\\v.bak");
    EXPECT_FALSE(verify[0]->as<TsqlVerifyStatement>()->checksum);
    EXPECT_TRUE(verify[0]->as<TsqlVerifyStatement>()->noChecksum);
    EXPECT_TRUE(TsqlBatchReader::read(u"RESTORE VERIFYONLY FROM DISK = 'v' WITH CHECKSUM", false)[0]
                    ->as<TsqlVerifyStatement>()
                    ->checksum);

    auto history = TsqlBatchReader::read(u"SELECT TOP 1 b.backup_finish_date, f.physical_device_name FROM "
                                         u"msdb.dbo.backupset b JOIN msdb.dbo.backupmediafamily f ON f.media_set_id "
                                         u"= b.media_set_id WHERE b.database_name = N'Città ''O''' AND b.type = 'D' "
                                         u"ORDER BY b.backup_finish_date DESC",
                                         false);
    ASSERT_EQ(history.size(), 1u);
    ASSERT_NE(history[0]->as<TsqlHistoryQuery>(), nullptr);
    EXPECT_EQ(history[0]->as<TsqlHistoryQuery>()->database(), "Città 'O'");
}

TEST(BatchReader, TracksQuotedIdentifierChanges)
{
    auto statements = TsqlBatchReader::read(u"set textsize 2147483647 set quoted_identifier on", false);
    ASSERT_EQ(statements.size(), 2u);
    ASSERT_NE(statements[0]->as<TsqlSetStatement>(), nullptr);
    ASSERT_NE(statements[1]->as<TsqlSetStatement>(), nullptr);
    EXPECT_FALSE(statements[0]->as<TsqlSetStatement>()->quotedIdentifier.has_value());
    EXPECT_EQ(statements[1]->as<TsqlSetStatement>()->quotedIdentifier, true);
    EXPECT_EQ(TsqlBatchReader::read(u"SET QUOTED_IDENTIFIER OFF", true)[0]->as<TsqlSetStatement>()->quotedIdentifier,
              false);
}

struct BadBatch {
    const char* text;
    const char* token;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadBatch& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.text)); }

class BatchReaderRejects : public ::testing::TestWithParam<BadBatch> {};

TEST_P(BatchReaderRejects, NamesTheOffendingToken)
{
    try {
        TsqlBatchReader::read(utf8ToUcs2(GetParam().text), false);
        ADD_FAILURE() << "accepted: " << GetParam().text;
    } catch (const TsqlSyntaxError& error) {
        EXPECT_EQ(error.token(), GetParam().token);
    }
}

INSTANTIATE_TEST_SUITE_P(Batches, BatchReaderRejects,
                         ::testing::Values(BadBatch{"select 1", "1"}, BadBatch{"exec sp_who", "sp_who"},
                                           BadBatch{"set textsize 1 backup database a to disk = 'p'", "backup"},
                                           BadBatch{"exec sp_databases sp_databases", "sp_databases"},
                                           BadBatch{"if @@trancount > 1 rollback", "1"},
                                           BadBatch{"SET TRANSACTION ISOLATION LEVEL READ", "READ"},
                                           BadBatch{"restore verifyonly from disk = 'p' with file = 1", "file"},
                                           BadBatch{"restore rewindonly from disk = 'p'", "rewindonly"},
                                           BadBatch{"restore verifyonly from disk = 'p'; select @@rowcount", "select"},
                                           BadBatch{"select name, state_desc from sys.databases where 1 = 1", "where"},
                                           BadBatch{"select top (2) b.backup_finish_date", "2"},
                                           BadBatch{"select top (1) b.backup_finish_date, f.physical_device_name "
                                                    "from msdb.dbo.backupset x",
                                                    "x"},
                                           BadBatch{"SELECT TOP (1) b.backup_finish_date, f.physical_device_name FROM "
                                                    "msdb.dbo.backupset AS b JOIN msdb.dbo.backupmediafamily AS f ON "
                                                    "f.media_set_id = b.media_set_id WHERE b.database_name = N'x' AND "
                                                    "b.type LIKE 'L' ORDER BY b.backup_finish_date DESC",
                                                    "LIKE"}));

} // namespace
} // namespace quorvane::test
