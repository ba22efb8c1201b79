// The statements of a restore, each read back by the test server's own
// T-SQL reader: what the server is asked to do is what the options say.

#include "server/RestoreStatement.h"
#include "server/BackupStatement.h"
#include "server/ConsistencyCheckRequest.h"
#include "server/Lsn.h"
#include "server/RestoreRequest.h"
#include "server/ServerFolders.h"
#include "server/ServerMessages.h"

#include "TsqlLexer.h"
#include "TsqlRestoreReader.h"
#include "TsqlTokenCursor.h"
#include "Ucs2Text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// Turns a statement back into its parts. Reading one RESTORE is not enough: the check for the end
// of the batch makes text left over after it fail too, such as a name that closed its quotes
// early.
test::TsqlRestoreStatement readBack(const std::string& statement)
{
    test::TsqlTokenCursor cursor(test::TsqlLexer::tokenize(test::utf8ToUcs2(statement), true));
    test::TsqlRestoreStatement read = test::TsqlRestoreReader::read(cursor);
    cursor.expectEndOfBatch();
    return read;
}

// One set of inputs with the exact lines expected from them. A `stats` of 0 stands for a statement
// without a STATS clause.
struct RestoreCase {
    const char* name;
    std::string database;
    BackupKind kind;
    RestoreOptions options;
    int stats;
    std::vector<std::string> lines;
};

// GoogleTest finds this by its name and the argument's type. It shows the case's name in a failure
// instead of a dump of the whole struct.
void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class RestoreStatementLines : public testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreStatementLines, AskForWhatTheOptionsSayAndReadBackAsIt)
{
    const RestoreCase& c = GetParam();
    // The quote has to be doubled inside the N'...' literal, so it's.bak is written as it''s.bak
    // and must read back with a single quote.
    const std::string path = "D:\\Backup\\it's.bak";
    const std::vector<std::string> lines = restoreStatementLines(c.database, path, c.kind, c.options, c.stats);
    EXPECT_EQ(lines, c.lines);

    // The text comparison above pins the wording; this second half pins the meaning, so an
    // expected line that is itself wrong T-SQL does not pass.
    const test::TsqlRestoreStatement read = readBack(statementAsSent(lines));
    EXPECT_EQ(read.log, c.kind == BackupKind::Log);
    EXPECT_EQ(read.database, c.database);
    EXPECT_EQ(read.path, path);
    EXPECT_EQ(read.file, c.options.position);
    std::vector<std::pair<std::string, std::string>> moves;
    for (const FileMove& move : c.options.moves)
        moves.emplace_back(move.logicalName, move.physicalName);
    EXPECT_EQ(read.moves, moves);
    EXPECT_EQ(read.replace, c.options.replace);
    EXPECT_EQ(read.recovery, c.options.recovery);
    EXPECT_EQ(read.checksum, c.options.checksum);
    EXPECT_EQ(read.statsPercent, c.stats);
    std::optional<std::string> stopAt = c.options.stopAt;
    // The option separates date and time with a blank, the statement with a T, a form SQL Server
    // reads alike under every language setting. Index 10 is that blank: 2026-12-14 fills indexes 0
    // to 9.
    if (stopAt)
        (*stopAt)[10] = 'T';
    EXPECT_EQ(read.stopAt, stopAt);
}

// The bracket in these paths stays single, because they are written as string literals. Only the
// bracketed database name doubles it: Vendite]prova becomes [Vendite]]prova].
const std::vector<FileMove> kMoves{
    {"Vendite", "D:\\Data\\Vendite]prova.mdf"},
    {"Vendite_log", "L:\\Log\\Vendite]prova_log.ldf"},
};

// FILE is written even for position 1, while the other options add a clause only when a case sets
// them. Recovery shows up only when it is turned off, as NORECOVERY.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreStatementLines,
    testing::Values(
        RestoreCase{"NewNameWithItsFilesMoved",
                    "Vendite]prova",
                    BackupKind::Full,
                    {.moves = kMoves, .checksum = true},
                    5,
                    {"RESTORE DATABASE [Vendite]]prova]", "FROM DISK = N'D:\\Backup\\it''s.bak'",
                     "WITH FILE = 1, MOVE N'Vendite' TO N'D:\\Data\\Vendite]prova.mdf', MOVE N'Vendite_log' TO "
                     "N'L:\\Log\\Vendite]prova_log.ldf', CHECKSUM, STATS = 5;"}},
        RestoreCase{"ReplaceInPlaceLeftRestoringForWhatFollows",
                    "Vendite",
                    BackupKind::Full,
                    {.replace = true, .recovery = false},
                    0,
                    {"RESTORE DATABASE [Vendite]", "FROM DISK = N'D:\\Backup\\it''s.bak'",
                     "WITH FILE = 1, REPLACE, NORECOVERY;"}},
        RestoreCase{"DifferentialSecondInItsFile",
                    "Vendite",
                    BackupKind::Differential,
                    {.position = 2, .recovery = false},
                    5,
                    {"RESTORE DATABASE [Vendite]", "FROM DISK = N'D:\\Backup\\it''s.bak'",
                     "WITH FILE = 2, NORECOVERY, STATS = 5;"}},
        RestoreCase{"LogUpToAMomentInIsoForm",
                    "Vendite",
                    BackupKind::Log,
                    {.recovery = false, .stopAt = "2026-12-14 10:30:00"},
                    0,
                    {"RESTORE LOG [Vendite]", "FROM DISK = N'D:\\Backup\\it''s.bak'",
                     "WITH FILE = 1, NORECOVERY, STOPAT = N'2026-12-14T10:30:00';"}}));

TEST(RestoreRequest, IsFinishedWhenTheServerSaysItProcessedTheRestore)
{
    const RestoreRequest request(BackupTarget("Vendite", "D:\\b.bak"), BackupKind::Full, {}, 5);
    // The request's text is a single line without the closing semicolon that the separate lines
    // carry.
    EXPECT_EQ(request.statement().text, "RESTORE DATABASE [Vendite] FROM DISK = N'D:\\b.bak' WITH FILE = 1, STATS = 5");
    EXPECT_EQ(request.statement().finishedMessage, serverMessage::kRestoreFinished);

    // Recovery alone reads no backup, so the statement has no FROM DISK and the path reads back
    // empty. It still waits for the same finishing message as a restore.
    const RestoreRequest recovery = RestoreRequest::recoveryOf("Ven]dite");
    EXPECT_EQ(recovery.statement().text, "RESTORE DATABASE [Ven]]dite] WITH RECOVERY");
    EXPECT_EQ(recovery.statement().finishedMessage, serverMessage::kRestoreFinished);
    const test::TsqlRestoreStatement read = readBack(recovery.statement().text);
    EXPECT_TRUE(read.path.empty());
    EXPECT_TRUE(read.recovery);
}

TEST(RestoreStatements, CheckDropAndTheFileReadsNameWhatTheyWorkOn)
{
    EXPECT_EQ(ConsistencyCheckRequest("a]b").statement().text, "DBCC CHECKDB ([a]]b]) WITH NO_INFOMSGS");
    // The check has no finishing message to look for, which 0 expresses.
    EXPECT_EQ(ConsistencyCheckRequest("a").statement().finishedMessage, 0);
    EXPECT_EQ(dropStatement("a]b"), "DROP DATABASE [a]]b]");
    EXPECT_EQ(fileListQuery("D:\\it's.bak", 3), "RESTORE FILELISTONLY FROM DISK = N'D:\\it''s.bak' WITH FILE = 3");
    EXPECT_EQ(headerQuery("D:\\it's.bak"), "RESTORE HEADERONLY FROM DISK = N'D:\\it''s.bak'");
    // Only this fragment is pinned, not the whole query. SERVERPROPERTY returns a sql_variant, and
    // the cast makes plain text of it.
    EXPECT_NE(defaultFoldersQuery().find("CAST(SERVERPROPERTY('InstanceDefaultDataPath') AS nvarchar(260))"),
              std::string::npos);
}

TEST(Lsn, ComparesAsTheNumberItWritesBeyondSixtyFourBits)
{
    // The larger values have 22 digits, while an unsigned 64-bit integer ends at 20. Compared as
    // text, the 18-digit value would come last because 5 sorts after 1, and a double could not
    // tell the two larger ones apart.
    const Lsn small = *Lsn::of("525004577851500002");
    const Lsn large = *Lsn::of("1058890000000031300001");
    const Lsn larger = *Lsn::of("1058890000000031300002");
    EXPECT_LT(small, large);
    EXPECT_LT(large, larger);
    // Leading zeros do not count, yet a value made only of zeros keeps one digit.
    EXPECT_EQ(*Lsn::of("000123"), *Lsn::of("123"));
    EXPECT_EQ(Lsn::of("000")->digits(), "0");
    // Text that is not a number and a missing value both give an empty result instead of an
    // exception.
    EXPECT_FALSE(Lsn::of("12a").has_value());
    EXPECT_FALSE(Lsn::of(std::nullopt).has_value());
}

} // namespace
} // namespace quorvane
