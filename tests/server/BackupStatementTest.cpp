#include "server/BackupStatement.h"
#include "server/BackupHistory.h"
#include "server/BackupRequest.h"

#include "TsqlBackupReader.h"
#include "TsqlSyntaxError.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using test::TsqlBackupReader;

TEST(BackupStatementLines, DelimitsTheNameAndQuotesThePath)
{
    const std::vector<std::string> expected{
        "BACKUP DATABASE [a]]b]",
        "TO DISK = N'C:\\it''s.bak'",
        "WITH FORMAT;",
    };
    EXPECT_EQ(backupStatementLines("a]b", "C:\\it's.bak"), expected);
}

TEST(BackupStatementLines, AsksForProgressOnlyWhenGivenAStep)
{
    EXPECT_EQ(backupStatementLines("a", "p", 5).back(), "WITH FORMAT, STATS = 5;");
    EXPECT_EQ(backupStatementLines("a", "p", 0).back(), "WITH FORMAT;");
    EXPECT_EQ(statementAsSent(backupStatementLines("a", "p", 5)),
              "BACKUP DATABASE [a] TO DISK = N'p' WITH FORMAT, STATS = 5");
}

TEST(StatementAsSent, JoinsTheLinesIntoOneStatementWithoutTheSemicolon)
{
    EXPECT_EQ(statementAsSent(backupStatementLines("Sales", "D:\\b\\Sales.bak")),
              "BACKUP DATABASE [Sales] TO DISK = N'D:\\b\\Sales.bak' WITH FORMAT");
}

struct OptionsCase {
    BackupOptions options;
    int stats;
    std::string lastLine;
};

void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.lastLine; }

class BackupStatementOptions : public testing::TestWithParam<OptionsCase> {};

// Every combination of the options, with and without progress: only the
// last line changes, and an independent T-SQL reader finds each option once.
TEST_P(BackupStatementOptions, AddsEachOptionAfterFormatInItsPlace)
{
    const OptionsCase& c = GetParam();
    const std::vector<std::string> lines =
        backupStatementLines("Ven]dite", "D:\\it's.bak", BackupKind::Full, c.options, c.stats);
    const std::vector<std::string> expected{"BACKUP DATABASE [Ven]]dite]", "TO DISK = N'D:\\it''s.bak'", c.lastLine};
    EXPECT_EQ(lines, expected);
    const test::TsqlBackupStatement read = TsqlBackupReader::parse(std::string_view(statementAsSent(lines)));
    EXPECT_EQ(read.database, "Ven]dite");
    EXPECT_EQ(read.path, "D:\\it's.bak");
    std::vector<std::string> options{"FORMAT"};
    if (c.options.verify)
        options.push_back("CHECKSUM");
    if (c.options.copyOnly)
        options.push_back("COPY_ONLY");
    if (c.options.compress)
        options.push_back("COMPRESSION");
    if (c.stats > 0)
        options.push_back("STATS");
    EXPECT_EQ(read.options, options);
}

INSTANTIATE_TEST_SUITE_P(
    Combinations, BackupStatementOptions,
    testing::Values(OptionsCase{{}, 0, "WITH FORMAT;"}, OptionsCase{{}, 5, "WITH FORMAT, STATS = 5;"},
                    OptionsCase{{.verify = true}, 0, "WITH FORMAT, CHECKSUM;"},
                    OptionsCase{{.copyOnly = true}, 0, "WITH FORMAT, COPY_ONLY;"},
                    OptionsCase{{.compress = true}, 0, "WITH FORMAT, COMPRESSION;"},
                    OptionsCase{{.verify = true, .copyOnly = true}, 0, "WITH FORMAT, CHECKSUM, COPY_ONLY;"},
                    OptionsCase{{.verify = true, .compress = true}, 0, "WITH FORMAT, CHECKSUM, COMPRESSION;"},
                    OptionsCase{{.copyOnly = true, .compress = true}, 0, "WITH FORMAT, COPY_ONLY, COMPRESSION;"},
                    OptionsCase{{.verify = true, .copyOnly = true, .compress = true},
                                0,
                                "WITH FORMAT, CHECKSUM, COPY_ONLY, COMPRESSION;"},
                    OptionsCase{{.verify = true, .copyOnly = true, .compress = true},
                                5,
                                "WITH FORMAT, CHECKSUM, COPY_ONLY, COMPRESSION, STATS = 5;"}),
    [](const testing::TestParamInfo<OptionsCase>& param) { return "case" + std::to_string(param.index); });

struct KindCase {
    BackupKind kind;
    BackupOptions options;
    int stats;
    std::vector<std::string> lines;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.lines.front() << " " << c.lines.back(); }

class BackupStatementKinds : public testing::TestWithParam<KindCase> {};

// Each kind with the options: the kind says what is backed up and opens the
// WITH, the options follow in their one order.
TEST_P(BackupStatementKinds, NamesWhatIsBackedUpAndPutsTheKindBeforeTheOptions)
{
    const KindCase& c = GetParam();
    EXPECT_EQ(backupStatementLines("Ven]dite", "D:\\it's.bak", c.kind, c.options, c.stats), c.lines);
}

const std::string kDisk = "TO DISK = N'D:\\it''s.bak'";

INSTANTIATE_TEST_SUITE_P(
    KindsAndOptions, BackupStatementKinds,
    testing::Values(
        KindCase{BackupKind::Full, {}, 0, {"BACKUP DATABASE [Ven]]dite]", kDisk, "WITH FORMAT;"}},
        KindCase{BackupKind::Full,
                 {.verify = true, .copyOnly = true, .compress = true},
                 5,
                 {"BACKUP DATABASE [Ven]]dite]", kDisk, "WITH FORMAT, CHECKSUM, COPY_ONLY, COMPRESSION, STATS = 5;"}},
        KindCase{BackupKind::Differential, {}, 0, {"BACKUP DATABASE [Ven]]dite]", kDisk, "WITH DIFFERENTIAL, FORMAT;"}},
        KindCase{BackupKind::Differential,
                 {.verify = true},
                 5,
                 {"BACKUP DATABASE [Ven]]dite]", kDisk, "WITH DIFFERENTIAL, FORMAT, CHECKSUM, STATS = 5;"}},
        KindCase{BackupKind::Differential,
                 {.compress = true},
                 0,
                 {"BACKUP DATABASE [Ven]]dite]", kDisk, "WITH DIFFERENTIAL, FORMAT, COMPRESSION;"}},
        KindCase{BackupKind::Log, {}, 0, {"BACKUP LOG [Ven]]dite]", kDisk, "WITH FORMAT;"}},
        KindCase{BackupKind::Log,
                 {.verify = true, .copyOnly = true},
                 0,
                 {"BACKUP LOG [Ven]]dite]", kDisk, "WITH FORMAT, CHECKSUM, COPY_ONLY;"}},
        KindCase{BackupKind::Log,
                 {.compress = true},
                 5,
                 {"BACKUP LOG [Ven]]dite]", kDisk, "WITH FORMAT, COMPRESSION, STATS = 5;"}}),
    [](const testing::TestParamInfo<KindCase>& param) { return "case" + std::to_string(param.index); });

TEST(BackupStatementLines, WithoutOptionsIsThePlainStatementByteForByte)
{
    for (int stats : {0, 5})
        EXPECT_EQ(backupStatementLines("a]b", "C:\\it's.bak", BackupKind::Full, BackupOptions{}, stats),
                  backupStatementLines("a]b", "C:\\it's.bak", stats));
}

TEST(VerifyStatementLines, ReadsTheFileBackWithChecksums)
{
    const std::vector<std::string> expected{"RESTORE VERIFYONLY", "FROM DISK = N'D:\\it''s.bak'", "WITH CHECKSUM;"};
    EXPECT_EQ(verifyStatementLines("D:\\it's.bak"), expected);
    EXPECT_EQ(statementAsSent(expected), "RESTORE VERIFYONLY FROM DISK = N'D:\\it''s.bak' WITH CHECKSUM");
}

// A request gives the statement as it goes over the wire and the server's
// message that says it is done; a read-back follows only when asked for.
TEST(BackupRequest, SaysWhatToSendAndWhichMessageMeansItIsDone)
{
    const BackupTarget target("Ven]dite", "D:\\it's.bak");
    const ServerStatement plain = BackupRequest(target).statement();
    EXPECT_EQ(plain.text, "BACKUP DATABASE [Ven]]dite] TO DISK = N'D:\\it''s.bak' WITH FORMAT");
    EXPECT_EQ(plain.finishedMessage, 3014);
    EXPECT_FALSE(BackupRequest(target).verification().has_value());

    const BackupRequest verified(target, BackupKind::Log, {.verify = true}, kProgressStep);
    EXPECT_EQ(verified.statement().text,
              "BACKUP LOG [Ven]]dite] TO DISK = N'D:\\it''s.bak' WITH FORMAT, CHECKSUM, STATS = 5");
    ASSERT_TRUE(verified.verification().has_value());
    const ServerStatement readBack = verified.verification()->statement();
    EXPECT_EQ(readBack.text, "RESTORE VERIFYONLY FROM DISK = N'D:\\it''s.bak' WITH CHECKSUM");
    EXPECT_EQ(readBack.finishedMessage, 3262);
    EXPECT_EQ(verified.verification()->target().database(), "Ven]dite");
}

// The history's latest backup of a kind that left a file to restore from
// (no snapshot, no virtual device), whether it was copy-only, the other kinds
// by their own letter of backupset.type.
TEST(LastBackupQuery, AsksForTheLatestBackupOfThatKindOfThatDatabase)
{
    const std::string full = "SELECT TOP (1) b.backup_finish_date, f.physical_device_name, b.is_copy_only "
                             "FROM msdb.dbo.backupset AS b "
                             "JOIN msdb.dbo.backupmediafamily AS f ON f.media_set_id = b.media_set_id "
                             "WHERE b.database_name = N'it''s' AND b.type = 'D' AND b.is_snapshot = 0 AND "
                             "f.device_type <> 7 ORDER BY b.backup_finish_date DESC";
    EXPECT_EQ(lastBackupQuery("it's", BackupKind::Full), full);
    for (const auto& [kind, letter] : {std::pair{BackupKind::Differential, 'I'}, std::pair{BackupKind::Log, 'L'}}) {
        std::string expected = full;
        expected.replace(expected.find("'D'"), 3, std::string{'\'', letter, '\''});
        EXPECT_EQ(lastBackupQuery("it's", kind), expected) << letter;
    }
}

struct CollapseCase {
    const char* what;
    std::vector<std::string> lines;
    std::string sent;
};

void PrintTo(const CollapseCase& c, std::ostream* os) { *os << c.what; }

class StatementAsSentCollapse : public testing::TestWithParam<CollapseCase> {};

TEST_P(StatementAsSentCollapse, CollapsesWhiteSpaceOnlyOutsideQuotedText)
{
    EXPECT_EQ(statementAsSent(GetParam().lines), GetParam().sent) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatementAsSentCollapse,
    testing::Values(CollapseCase{"runs of blanks, tabs and line breaks", {"A \t B", "", "  C\r\n\tD;"}, "A B C D"},
                    CollapseCase{"literal keeps its blanks", {"X 'a  \r\n b'  Y;"}, "X 'a  \r\n b' Y"},
                    CollapseCase{"bracket name keeps its blanks", {"X [a \n\n b]   Y"}, "X [a \n\n b] Y"},
                    CollapseCase{"double-quoted name keeps its blanks", {"X \"a \t b\"  Y"}, "X \"a \t b\" Y"},
                    CollapseCase{"doubled quote does not end the literal", {"X 'it''s  a'  Y"}, "X 'it''s  a' Y"},
                    CollapseCase{"doubled bracket does not end the name", {"X [a]]  b]  Y"}, "X [a]]  b] Y"},
                    CollapseCase{
                        "doubled double quote does not end the name", {"X \"a\"\"  b\"  Y"}, "X \"a\"\"  b\" Y"},
                    CollapseCase{"other quotes inside a literal are plain", {"X '[ \"  ' Y"}, "X '[ \"  ' Y"},
                    CollapseCase{"semicolon inside a literal stays", {"X 'a;'"}, "X 'a;'"},
                    CollapseCase{"semicolon inside a name stays", {"X [a;]"}, "X [a;]"},
                    CollapseCase{"trailing semicolon and blanks around it", {"X ;  ", " "}, "X"},
                    CollapseCase{"only the last semicolon goes", {"X;;"}, "X;"},
                    CollapseCase{"leading white space", {"  \n X"}, "X"},
                    CollapseCase{"unclosed literal runs to the end", {"X 'a  "}, "X 'a  "},
                    CollapseCase{"nothing", {}, ""}),
    [](const testing::TestParamInfo<CollapseCase>& param) { return "case" + std::to_string(param.index); });

struct NamePath {
    std::string database;
    std::string path;
};

// Names and paths that would break a statement built carelessly: each must
// come back from an independent T-SQL reader as exactly that name and path.
std::vector<NamePath> awkwardNamesAndPaths()
{
    return {
        {"plain", "C:\\backup\\plain.bak"},
        {"close]bracket", "C:\\b\\x.bak"},
        {"]]", "C:\\b\\x.bak"},
        {"[open", "C:\\b\\x.bak"},
        {"it's", "C:\\b\\it's.bak"},
        {"''", "''"},
        {"two  blanks", "C:\\my  backups\\a b.bak"},
        {" leading and trailing ", " C:\\p "},
        {"semi;colon", "C:\\a;b.bak"},
        {"co:lon", "C:\\a:b.bak"},
        {"line\nbreak", "C:\\a\r\nb.bak"},
        {"tab\there", "C:\\a\tb.bak"},
        {"dash--dash", "C:\\a--b.bak"},
        {"slash/*star", "C:\\a/*b.bak"},
        {"star*/slash", "C:\\a*/b.bak"},
        {"quote\"d", "C:\\a\"b.bak"},
        {"Città", "C:\\backup\\perché è così.bak"},
        {"Ωμέγα 数据库", "/var/opt/mssql/backup/Ωμέγα.bak"},
        {"GO", "GO"},
        {"BACKUP DATABASE [x] TO DISK = N'y' WITH FORMAT;", "; BACKUP DATABASE [z]"},
    };
}

void PrintTo(const NamePath& c, std::ostream* os)
{
    *os << testing::PrintToString(c.database) << " to " << testing::PrintToString(c.path);
}

class StatementRoundTrip : public testing::TestWithParam<NamePath> {};

TEST_P(StatementRoundTrip, ReadsBackAsExactlyThatNameAndPath)
{
    const std::string sent = statementAsSent(backupStatementLines(GetParam().database, GetParam().path));
    try {
        const test::TsqlBackupStatement read = TsqlBackupReader::parse(std::string_view(sent));
        EXPECT_EQ(read.database, GetParam().database);
        EXPECT_EQ(read.path, GetParam().path);
        EXPECT_EQ(read.options, std::vector<std::string>{"FORMAT"});
    } catch (const test::TsqlSyntaxError& e) {
        ADD_FAILURE() << "not one BACKUP statement: " << sent << " (near '" << e.token() << "')";
    }
}

INSTANTIATE_TEST_SUITE_P(Awkward, StatementRoundTrip, testing::ValuesIn(awkwardNamesAndPaths()),
                         [](const testing::TestParamInfo<NamePath>& param) {
                             return "case" + std::to_string(param.index);
                         });

} // namespace
} // namespace quorvane
