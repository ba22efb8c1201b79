#include "TsqlBackupReader.h"
#include "TsqlSyntaxError.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quorvane::test {
namespace {

struct Accepted {
    const char* batch;
    const char* database;
    const char* path;
    std::vector<std::string> options;
    int statsPercent = 0; // the progress step STATS asks for
};

void PrintTo(const Accepted& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.batch)); }

class BackupReaderAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(BackupReaderAccepts, TakesNameAndPathApart)
{
    const Accepted& c = GetParam();
    TsqlBackupStatement statement = TsqlBackupReader::parse(std::string_view(c.batch));
    EXPECT_EQ(statement.database, c.database);
    EXPECT_EQ(statement.path, c.path);
    EXPECT_EQ(statement.options, c.options);
    EXPECT_EQ(statement.statsPercent, c.statsPercent);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, BackupReaderAccepts,
    ::testing::Values(
        Accepted{"BACKUP DATABASE [Sales] TO DISK = N'C:\\b\\s.bak' WITH FORMAT", "Sales", "C:\\b\\s.bak", {"FORMAT"}},
        Accepted{"backup Database sales to disk = 'x.bak'", "sales", "x.bak", {}},
        Accepted{"BACKUP\r\n\tDATABASE\n[a]\nTO\nDISK\n=\nN'p'\nWITH\nformat\n;", "a", "p", {"FORMAT"}},
        Accepted{"BACKUP DATABASE [we]]ird]]] TO DISK=N'p'", "we]ird]", "p", {}},
        Accepted{"BACKUP DATABASE [a] TO DISK = N'it''s ''here''.bak';", "a", "it's 'here'.bak", {}},
        Accepted{"BACKUP /* one /* nested */ still */ DATABASE -- line\n[d] TO DISK=N'p'", "d", "p", {}},
        Accepted{"BACKUP DATABASE \"x\"\"y\" TO DISK = N'p'", "x\"y", "p", {}},
        Accepted{"BACKUP DATABASE Città TO DISK = N'/tmp/è.bak'", "Città", "/tmp/è.bak", {}},
        Accepted{"BACKUP DATABASE [a; b' -- /*c] TO DISK = N'/tmp/x -- y]; z.bak'",
                 "a; b' -- /*c",
                 "/tmp/x -- y]; z.bak",
                 {}},
        Accepted{"BACKUP DATABASE [a] TO DISK = N'' WITH FORMAT, INIT, NAME = N'Full', STATS = 10, COPY_ONLY",
                 "a",
                 "",
                 {"FORMAT", "INIT", "NAME", "STATS", "COPY_ONLY"},
                 10},
        Accepted{"BACKUP DATABASE [a] TO DISK = N'p' WITH FORMAT, STATS = 5", "a", "p", {"FORMAT", "STATS"}, 5},
        // STATS alone reports every 10 percent, as on SQL Server.
        Accepted{"BACKUP DATABASE [a] TO DISK = N'p' WITH STATS", "a", "p", {"STATS"}, 10},
        Accepted{"BACKUP DATABASE _db#1 TO DISK = 'p' -- trailing comment", "_db#1", "p", {}},
        // A '...' path is varchar in code page 1252, as SQL Server converts it.
        Accepted{"BACKUP DATABASE [a] TO DISK = '/tmp/è €.bak'", "a", "/tmp/è €.bak", {}},
        Accepted{"BACKUP DATABASE [a] TO DISK = '/tmp/Ωμέγα 𝄞.bak'", "a", "/tmp/????? ??.bak", {}},
        Accepted{"BACKUP DATABASE [Ωμέγα] TO DISK = N'/tmp/Ωμέγα 𝄞.bak'", "Ωμέγα", "/tmp/Ωμέγα 𝄞.bak", {}}));

TEST(BackupReader, TellsTheKindOfBackupAndItsDevice)
{
    TsqlBackupStatement log = TsqlBackupReader::parse(std::string_view("backup log [v] to disk = N'v.trn' WITH STATS"));
    TsqlBackupStatement differential =
        TsqlBackupReader::parse(std::string_view("BACKUP DATABASE v TO DISK = 'v.bak' WITH DIFFERENTIAL, CHECKSUM"));
    TsqlBackupStatement device =
        TsqlBackupReader::parse(std::string_view("BACKUP DATABASE v TO VIRTUAL_DEVICE = N'VD1' WITH METADATA_ONLY"));

    EXPECT_EQ(std::string{log.type()} + differential.type() + device.type(), "LID");
    EXPECT_EQ(log.statementName(), "BACKUP LOG");
    EXPECT_EQ(differential.statementName(), "BACKUP DATABASE");
    EXPECT_EQ(log.path, "v.trn");
    EXPECT_FALSE(log.virtualDevice);
    EXPECT_TRUE(device.virtualDevice);
    EXPECT_EQ(device.path, "VD1");
}

struct Rejected {
    const char* batch;
    const char* token; // what error 102 names
    TsqlSyntaxError::Kind kind = TsqlSyntaxError::Kind::UnexpectedToken;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Rejected& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.batch)); }

class BackupReaderRejects : public ::testing::TestWithParam<Rejected> {};

TEST_P(BackupReaderRejects, NamesTheOffendingToken)
{
    const Rejected& c = GetParam();
    try {
        TsqlBackupReader::parse(std::string_view(c.batch));
        ADD_FAILURE() << "accepted: " << c.batch;
    } catch (const TsqlSyntaxError& error) {
        EXPECT_EQ(error.token(), c.token);
        EXPECT_EQ(error.kind(), c.kind);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statements, BackupReaderRejects,
    ::testing::Values(
        // A second statement smuggled in after a complete one.
        Rejected{"BACKUP DATABASE [a] TO DISK = N'p' WITH FORMAT; SELECT 1", "SELECT"},
        Rejected{"BACKUP DATABASE [a] TO DISK = N'p'; DROP TABLE t", "DROP"},
        Rejected{"BACKUP DATABASE [a] TO DISK = N'p' BACKUP DATABASE [b] TO DISK = N'q'", "BACKUP"},
        Rejected{"BACKUP DATABASE [a] TO DISK = 'p' -- c\n; x", "x"},
        Rejected{"BACKUP DATABASE [a] TO DISK = 'p' WITH FORMAT;;", ";"},
        // Malformed statements.
        Rejected{"BACKUP DATABASE a b TO DISK = 'p'", "b"}, Rejected{"BACKUP DATABASE select TO DISK = 'p'", "select"},
        Rejected{"BACKUP DATABASE @db TO DISK = 'p'", "@db"},
        Rejected{"BACKUP CERTIFICATE [a] TO FILE = 'p'", "CERTIFICATE"},
        Rejected{"BACKUP DATABASE [a] TO DISK", "DISK"}, Rejected{"BACKUP DATABASE [a] TO DISK = 'p', DISK = 'q'", ","},
        Rejected{"BACKUP DATABASE [a] TO DISK = 'p' WITH BOGUS", "BOGUS"},
        Rejected{"BACKUP DATABASE [a] TO DISK = [p]", "p"}, Rejected{"", ""},
        // The batch ends inside a quote or comment.
        Rejected{"BACKUP DATABASE [a] TO DISK = N'p", "p", TsqlSyntaxError::Kind::UnclosedQuote},
        Rejected{"BACKUP DATABASE [a TO DISK = 'p'", "a TO DISK = 'p'", TsqlSyntaxError::Kind::UnclosedQuote},
        Rejected{"BACKUP DATABASE [a] TO DISK = 'p' /* open /* */", "*/", TsqlSyntaxError::Kind::UnclosedComment}));

TEST(BackupReader, WithQuotedIdentifierOffDoubleQuotesMakeAStringNotAName)
{
    const char* batch = "BACKUP DATABASE [a] TO DISK = \"p.bak\"";
    EXPECT_EQ(TsqlBackupReader::parse(std::string_view(batch), false).path, "p.bak");
    EXPECT_THROW(TsqlBackupReader::parse(std::string_view("BACKUP DATABASE \"a\" TO DISK = 'p'"), false),
                 TsqlSyntaxError);
}

TEST(BackupReader, ReportsTheLineOfTheOffendingToken)
{
    try {
        TsqlBackupReader::parse(std::string_view("BACKUP DATABASE [a]\r\nTO DISK = 'p'\n/* x\ny */ WITH FORMAT\nGO"));
        FAIL() << "accepted";
    } catch (const TsqlSyntaxError& error) {
        EXPECT_EQ(error.token(), "GO");
        EXPECT_EQ(error.line(), 5);
    }
}

TEST(BackupReader, ReadsUcs2AsItReadsUtf8)
{
    TsqlBackupStatement statement =
        TsqlBackupReader::parse(std::u16string_view(u"BACKUP DATABASE [Ελλάδα] TO DISK = N'𝄞.bak'"));
    EXPECT_EQ(statement.database, "Ελλάδα");
    EXPECT_EQ(statement.path, "𝄞.bak");
}

} // namespace
} // namespace quorvane::test
