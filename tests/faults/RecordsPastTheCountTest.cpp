// Records that lie in list.srv past the count its header gives. The index
// lists them when another program damaged the count: they are rows, and
// are kept (a writer counts them again). An append that did not finish
// leaves part of a record or one whole record that no index lists: a writer
// drops it. Anything else past the count is damage: a writer refuses the
// table and changes nothing; a reader shows the counted rows, and says once
// what it left out when records there are no rows (no deletion flag, or not
// the key the index lists them under).

#include "SavedRows.h"
#include "TableChecks.h"

#include "Fixtures.h"
#include "Process.h"
#include "RawTable.h"
#include "TempDir.h"

#include "connections/SavedConnectionsTable.h"
#include "errors/DatabaseError.h"
#include "errors/ErrorText.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace quorvane;
using namespace quorvane::test;

namespace {

std::vector<TypedConnection> rowsOf(const std::string& letters)
{
    std::vector<TypedConnection> rows;
    for (char c : letters)
        rows.push_back({std::string(1, c), "host-" + std::string(1, c), 1433, "u", "p"});
    return rows;
}

std::string listSrv(const std::filesystem::path& dir) { return (dir / "list.srv").string(); }

void setCount(const std::filesystem::path& dir, uint32_t count)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(count >> (8 * i));
    writeAt(listSrv(dir), 4, bytes);
}

void oracle(const std::vector<std::string>& args)
{
    OracleResult r = runOracle(args);
    ASSERT_EQ(r.status, 0) << r.err;
}

// Rows D and E appended by dBase, then the index put back as it was before:
// it lists A to C only.
void appendBehindTheIndex(const std::filesystem::path& dir)
{
    std::string index = readFile(dir / "list.mdx");
    oracle({"add", dir.string(), rowsOf("D")[0].line(), rowsOf("E")[0].line()});
    writeFile(dir / "list.mdx", index);
}

// Records 3 to 5 overwritten behind a count lowered to 2, as a crafted file
// could hold them: one that starts with no deletion flag, one whose
// description holds a tab and a line break (and so is not the key the index
// lists it under) and whose port holds letters, one all zero bytes.
void craftRecordsPastTheCount(const std::filesystem::path& dir)
{
    setCount(dir, 2);
    const std::string path = listSrv(dir);
    const TableLayout layout = layoutOf(path);
    const auto recordAt = [&](std::size_t recno) { return layout.headerLength + (recno - 1) * layout.recordLength; };
    const auto padded = [](std::string text, std::size_t width) {
        text.resize(width, ' ');
        return text;
    };
    writeAt(path, recordAt(3), "X");
    const Column descr = layout.columns.at("DESCR");
    const Column port = layout.columns.at("PORT");
    writeAt(path, recordAt(4) + descr.offset, padded("D\tinjected\nrow", descr.width));
    writeAt(path, recordAt(4) + port.offset, padded("abc", port.width));
    writeAt(path, recordAt(5), std::string(layout.recordLength, '\0'));
}

struct TailCase {
    const char* name;
    std::string letters; // the rows dBase makes
    std::function<void(const std::filesystem::path&)> damage;
    std::string kept; // the rows presented afterwards
    const char* refusal; // a writer's message after the table's name; "" when it opens
    const char* leftOut = ""; // what a reader says it left out, after the table's name
};

// What `quorvane-list show` prints for a row.
std::string shownLine(const TypedConnection& row)
{
    return row.descr + "\t" + row.host + "\t" + std::to_string(row.port) + "\t" + row.user + "\n";
}

void PrintTo(const TailCase& c, std::ostream* out) { *out << c.name; }

std::vector<TailCase> tailCases()
{
    return {
        {"CountLoweredByHand", "ABCDE", [](const auto& dir) { setCount(dir, 2); }, "ABCDE", ""},
        {"CountLoweredPastADeletedRow", "ABCDE",
         [](const auto& dir) {
             oracle({"delete", dir.string(), "C"});
             setCount(dir, 2);
         },
         "ABDE", ""},
        {"CountLoweredToZero", "ABCDE", [](const auto& dir) { setCount(dir, 0); }, "ABCDE", ""},
        // What an append killed before it counted its record leaves.
        {"OneRecordTheIndexLacks", "ABC",
         [](const auto& dir) {
             appendBehindTheIndex(dir);
             setCount(dir, 4);
         },
         "ABCD", ""},
        {"PartOfARecord", "ABC",
         [](const auto& dir) {
             TableLayout layout = layoutOf(listSrv(dir));
             std::string half(layout.recordLength / 2, 'x');
             half[0] = ' ';
             writeAt(listSrv(dir), layout.headerLength + layout.count * layout.recordLength, half);
         },
         "ABC", ""},
        {"TwoRecordsTheIndexLacks", "ABC",
         [](const auto& dir) {
             appendBehindTheIndex(dir);
             setCount(dir, 3);
         },
         "ABC", "its header counts 3 records, but 2 more follow that its index does not list; nothing was changed."},
        {"RecordsPastTheCountThatAreNoRows", "ABCDE", craftRecordsPastTheCount, "AB",
         "its header counts 2 records, but 3 more follow that are damaged; nothing was changed.",
         "its header counts 2 records, but 3 more follow that are damaged; they are left out."},
    };
}

class RecordsPastTheCount : public testing::TestWithParam<TailCase> {};

} // namespace

TEST_P(RecordsPastTheCount, AreKeptDroppedOrRefusedAsTheIndexTells)
{
    const TailCase& c = GetParam();
    TempDir dir;
    createOwnerOnlyTable(dir.path(), rowsOf(c.letters));
    c.damage(dir.path());
    std::vector<TypedConnection> kept = rowsOf(c.kept);
    const std::string damagedTable = "Damaged table \"" + listSrv(dir.path()) + "\": ";
    {
        SavedConnectionsTable reader;
        reader.setFileName(listSrv(dir.path()));
        reader.setReadOnly(true);
        ASSERT_NO_THROW(reader.open());
        std::optional<Failure> leftOut = reader.recordsLeftOut();
        EXPECT_EQ(leftOut ? errorText(*leftOut) : "", *c.leftOut ? damagedTable + c.leftOut : "");
    }

    if (*c.refusal == '\0') {
        expectReadableAndRepaired(dir.path(), kept, kept);
        // The next change keeps every row, and dBase agrees.
        {
            SavedConnectionsTable writer;
            openTableIn(writer, dir.path());
            writer.append();
            setSavedConnection(writer, rowsOf("F")[0]);
            writer.post();
        }
        std::vector<TypedConnection> withF = rowsOf(c.kept + "F");
        expectReadableAndRepaired(dir.path(), withF, withF);
        return;
    }

    auto before = folderContents(dir.path());
    SavedConnectionsTable reader;
    reader.setFileName(listSrv(dir.path()));
    reader.setReadOnly(true);
    ASSERT_NO_THROW(reader.open());
    EXPECT_EQ(presentedRows(reader), kept);
    SavedConnectionsTable writer;
    writer.setFileName(listSrv(dir.path()));
    try {
        writer.open();
        ADD_FAILURE() << "a writer opened the table";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), damagedTable + c.refusal);
    }
    if (*c.leftOut) {
        // show lists the rows, says once what it left out, and fails.
        ProcessResult shown =
            runProcess({std::string(QUORVANE_BIN_DIR) + "/quorvane-list", "show", "--dir", dir.path().string()});
        EXPECT_EQ(shown.status, 1);
        std::string lines;
        for (const TypedConnection& row : kept)
            lines += shownLine(row);
        EXPECT_EQ(shown.out, lines);
        EXPECT_EQ(shown.err, "quorvane-list: " + damagedTable + c.leftOut + "\n");
    }
    EXPECT_TRUE(folderContents(dir.path()) == before) << "a refused table was changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordsPastTheCount, testing::ValuesIn(tailCases()),
                         [](const testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

// The count is lowered while a writer has the table open: its refresh still
// shows every row, and its next row goes after them, not over them.
TEST(RecordsPastTheCountWhileOpen, AWriterCountsThemAgainBeforeItAdds)
{
    TempDir dir;
    createOwnerOnlyTable(dir.path(), rowsOf("ABCDE"));
    SavedConnectionsTable writer;
    openTableIn(writer, dir.path());
    setCount(dir.path(), 2);
    writer.refresh();
    EXPECT_EQ(presentedRows(writer), rowsOf("ABCDE"));
    EXPECT_EQ(layoutOf(listSrv(dir.path())).count, 5u);

    setCount(dir.path(), 2);
    writer.append();
    setSavedConnection(writer, rowsOf("F")[0]);
    writer.post();
    writer.close();
    expectReadableAndRepaired(dir.path(), rowsOf("ABCDEF"), rowsOf("ABCDEF"));
}
