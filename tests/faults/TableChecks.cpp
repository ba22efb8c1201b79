#include "TableChecks.h"

#include "Fixtures.h"

#include "connections/SavedConnectionsTable.h"
#include "dbase/DbfFile.h"
#include "dbase/MdxFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quorvane::test {
namespace {

// The first four columns of each row dbf-oracle dumps (its passwords are
// the stored, protected ones).
std::vector<std::string> oracleRows(const std::filesystem::path& dir)
{
    OracleResult dump = runOracle({"dump", dir.string()});
    std::vector<std::string> rows;
    for (const std::string& line : dump.lines) {
        std::size_t cut = line.find('|');
        for (int bars = 1; bars < 4 && cut != std::string::npos; ++bars)
            cut = line.find('|', cut + 1);
        rows.push_back(line.substr(0, cut));
    }
    return rows;
}

std::string oracleLine(const TypedConnection& r)
{
    return r.descr + "|" + r.host + "|" + std::to_string(r.port) + "|" + r.user;
}

unsigned permissions(const std::filesystem::path& file)
{
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// The independent reader's check compares the records' order, not the keys
// stored beside them; a key left behind by an interrupted change would send
// a dBase program's seek for that row's description elsewhere.
void expectStoredKeysMatchRecords(const std::filesystem::path& dir)
{
    DbfFile table((dir / "list.srv").string(), false);
    MdxFile index((dir / "list.mdx").string(), false);
    MdxEntries entries = index.entriesInKeyOrder(*index.findTag("DESCR"));
    const DbfField& descr = table.fields().at(static_cast<std::size_t>(table.fieldIndex("DESCR")));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string record = table.readRecord(entries.records[i]);
        EXPECT_EQ(entries.key(i), std::string_view(record).substr(descr.offset, descr.length))
            << "record " << entries.records[i];
    }
}

} // namespace

void createOwnerOnlyTable(const std::filesystem::path& dir, const std::vector<TypedConnection>& rows)
{
    std::vector<std::string> args{"create", dir.string()};
    for (const TypedConnection& r : rows)
        args.push_back(r.line());
    OracleResult created = runOracle(args);
    ASSERT_EQ(created.status, 0) << created.err;
    for (const char* name : {"list.srv", "list.mdx"})
        std::filesystem::permissions(dir / name,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void expectReadableAndRepaired(const std::filesystem::path& dir, const std::vector<TypedConnection>& before,
                               const std::vector<TypedConnection>& after)
{
    auto files = folderContents(dir);
    std::vector<TypedConnection> seen;
    {
        SavedConnectionsTable reader;
        reader.setFileName((dir / "list.srv").string());
        reader.setReadOnly(true);
        ASSERT_NO_THROW(reader.open());
        seen = presentedRows(reader);
    }
    EXPECT_TRUE(seen == before || seen == after) << "rows seen:\n" << testing::PrintToString(seen);
    EXPECT_EQ(folderContents(dir), files) << "a read-only opening changed the files";

    {
        SavedConnectionsTable writer;
        writer.setFileName((dir / "list.srv").string());
        ASSERT_NO_THROW(writer.open());
        EXPECT_EQ(presentedRows(writer), seen);
    }
    OracleResult check = runOracle({"check", dir.string()});
    EXPECT_EQ(check.status, 0) << testing::PrintToString(check.lines) << check.err;
    std::vector<std::string> expected;
    for (const TypedConnection& r : seen)
        expected.push_back(oracleLine(r));
    EXPECT_EQ(oracleRows(dir), expected);
    expectStoredKeysMatchRecords(dir);
    EXPECT_EQ(permissions(dir / "list.mdx"), 0600u);
    EXPECT_FALSE(std::filesystem::exists(dir / "list.mdx.rebuild"));
}

} // namespace quorvane::test
