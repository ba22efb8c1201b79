#include "TsqlBatchReader.h"
#include "TsqlSyntaxError.h"
#include "Ucs2Text.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quorvane::test {
namespace {

using Kind = TsqlStatement::Kind;

std::vector<Kind> kinds(const std::string& batch)
{
    std::vector<Kind> out;
    for (const TsqlStatement& statement : TsqlBatchReader::read(utf8ToUcs2(batch), false))
        out.push_back(statement.kind);
    return out;
}

struct Batch {
    const char* text;
    std::vector<Kind> statements;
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
                      Batch{"BACKUP DATABASE [a] TO DISK = 'p'", {Kind::Backup}}, Batch{"  -- nothing\n", {}}));

TEST(BatchReader, TracksQuotedIdentifierChanges)
{
    auto statements = TsqlBatchReader::read(u"set textsize 2147483647 set quoted_identifier on", false);
    ASSERT_EQ(statements.size(), 2u);
    EXPECT_FALSE(statements[0].quotedIdentifier.has_value());
    EXPECT_EQ(statements[1].quotedIdentifier, true);
    EXPECT_EQ(TsqlBatchReader::read(u"SET QUOTED_IDENTIFIER OFF", true)[0].quotedIdentifier, false);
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
                                           BadBatch{"SET TRANSACTION ISOLATION LEVEL READ", "READ"}));

} // namespace
} // namespace quorvane::test
