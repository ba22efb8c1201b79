// The columns of a saved connection, defined once: a new table made from
// them is laid out as the tables the program is given to read, and a row
// read as a value finds every column in its member.

#include "Fixtures.h"
#include "TempDir.h"

#include "connections/SavedConnection.h"
#include "connections/SavedConnectionsTable.h"
#include "connections/Secret.h"
#include "connections/TableFactory.h"
#include "dbase/DbfFile.h"
#include "dbase/MdxFile.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

TEST(SavedConnectionsSchema, ANewTableHasTheFieldsAndTagOfAShippedEmptyOne)
{
    TempDir dir;
    TableFactory::createEmpty(dir.path().string());
    const std::filesystem::path shipped = fixtureDir("empty");

    const DbfFile made(dir.file("list.srv"), false);
    const DbfFile expected((shipped / "list.srv").string(), false);
    ASSERT_EQ(made.fields().size(), expected.fields().size());
    for (std::size_t i = 0; i < made.fields().size(); ++i) {
        const DbfField& m = made.fields()[i];
        const DbfField& e = expected.fields()[i];
        EXPECT_EQ(m.name, e.name) << i;
        EXPECT_EQ(m.type, e.type) << e.name;
        EXPECT_EQ(m.length, e.length) << e.name;
        EXPECT_EQ(m.decimals, e.decimals) << e.name;
        EXPECT_EQ(m.offset, e.offset) << e.name;
    }
    EXPECT_EQ(made.languageDriver(), expected.languageDriver());
    EXPECT_TRUE(made.announcesProductionIndex());

    const MdxFile madeIndex(dir.file("list.mdx"), false);
    const MdxFile expectedIndex((shipped / "list.mdx").string(), false);
    const std::optional<MdxTag> madeTag = madeIndex.findTag("DESCR");
    const std::optional<MdxTag> expectedTag = expectedIndex.findTag("DESCR");
    ASSERT_TRUE(madeTag && expectedTag);
    EXPECT_EQ(madeTag->name, expectedTag->name);
    EXPECT_EQ(madeTag->expression, expectedTag->expression);
    EXPECT_EQ(madeTag->keyType, expectedTag->keyType);
    EXPECT_EQ(madeTag->keyLength, expectedTag->keyLength);
}

// Every column reaches its member of the saved connection, and back: what
// is written to a column is what the row read as a value holds.
TEST(SavedConnectionsSchema, EveryColumnOfANewTableReachesItsMember)
{
    TempDir dir;
    TableFactory::createEmpty(dir.path().string());
    SavedConnectionsTable t;
    t.setFileName(dir.file("list.srv"));
    t.open();
    t.append();
    t.setFieldText("descr", "Sede");
    t.setFieldText("host", "srv1\\SQLEXPRESS");
    t.setFieldInt("port", 1433);
    t.setFieldText("user", "backup");
    t.setFieldText("pass", "s3cret");
    t.setFieldText("database", "Archivio");
    t.setFieldText("dbtype", "MSSQL");
    t.post();

    const SavedConnection row = t.current();
    EXPECT_EQ(row.descr, "Sede");
    EXPECT_EQ(row.host, "srv1\\SQLEXPRESS");
    EXPECT_EQ(row.port, 1433);
    EXPECT_EQ(row.user, "backup");
    EXPECT_EQ(row.pass.view(), "s3cret");
    EXPECT_EQ(row.database, "Archivio");
    EXPECT_EQ(row.dbtype, "MSSQL");
    EXPECT_FALSE(row.unreadablePass);
}
