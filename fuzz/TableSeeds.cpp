// Writes seed inputs for fuzz_table into a folder:
//
//   fuzz-table-seeds OUTDIR [TABLEDIR...]
//
// Tables the program itself makes (empty, a few rows, and narrow tables whose
// index splits after three keys, so that a few rows already give a tree of
// several levels), plus each TABLEDIR's list.srv and list.mdx (for instance
// the fixtures written by an independent dBase implementation) packed as they
// are. Each table is written in the four ways of opening it (with and without
// its index file, for writing and for reading only).
#include "TableInput.h"

#include "connections/SavedConnectionsTable.h"
#include "connections/TableFactory.h"
#include "dbase/DbfFile.h"
#include "dbase/MdxFile.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quorvane::fuzz::TableInput;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// The table in `dir` as seed inputs, one per way of opening it.
void pack(const fs::path& dir, const fs::path& out, const std::string& name)
{
    TableInput input;
    input.table = readFile(dir / "list.srv");
    const bool hasIndex = fs::exists(dir / "list.mdx");
    input.index = hasIndex ? readFile(dir / "list.mdx") : std::string();
    for (unsigned way = 0; way < 4; ++way) {
        input.withIndex = (way & 1) == 0 && hasIndex;
        input.readOnly = (way & 2) != 0;
        input.lookupForm = way;
        input.rowPick = way * 5;
        if (!hasIndex && (way & 1) != 0)
            continue;
        writeFile(out / (name + "-" + std::to_string(way)), input.encode());
    }
}

void addRows(const fs::path& dir, const std::vector<std::string>& descriptions, bool withPassword)
{
    quorvane::SavedConnectionsTable t;
    t.setFileName((dir / "list.srv").string());
    t.open();
    for (const auto& d : descriptions) {
        t.append();
        t.setFieldText("descr", d);
        t.setFieldText("host", "h");
        t.setFieldInt("port", 1433);
        t.setFieldText("user", "u");
        if (withPassword)
            t.setFieldText("pass", "secret");
        t.post();
    }
}

void removeRows(const fs::path& dir, const std::vector<std::string>& descriptions)
{
    quorvane::SavedConnectionsTable t;
    t.setFileName((dir / "list.srv").string());
    t.open();
    for (const auto& d : descriptions)
        if (t.lookupByDescription(d))
            t.remove();
}

// A table of one-byte columns but for the description, with an index of
// 512-byte blocks that hold three keys: small files with deep trees.
void makeNarrowTable(const fs::path& dir, const std::string& expression)
{
    using quorvane::DbfField;
    const std::vector<DbfField> fields = {
        {"DESCR", 'C', 6, 0, 0}, {"HOST", 'C', 2, 0, 0},     {"PORT", 'N', 4, 0, 0},   {"USER", 'C', 1, 0, 0},
        {"PASS", 'C', 1, 0, 0},  {"DATABASE", 'C', 1, 0, 0}, {"DBTYPE", 'C', 1, 0, 0},
    };
    quorvane::MdxFile::create((dir / "list.mdx").string(), "list", "DESCR", expression, 6, 0x57);
    std::string index = readFile(dir / "list.mdx");
    index[20] = 1; // pages per block
    index[21] = 0;
    index[22] = 0; // bytes per block: 512
    index[23] = 2;
    index[4 * 512 + 14] = 3; // keys per block
    index[4 * 512 + 15] = 0;
    writeFile(dir / "list.mdx", index);
    quorvane::DbfFile::create((dir / "list.srv").string(), fields, 0x57, true);
}

void makeSeeds(const fs::path& out, const fs::path& work)
{
    auto fresh = [&](const std::string& name) {
        fs::path dir = work / name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        return dir;
    };

    fs::path empty = fresh("empty");
    quorvane::TableFactory::createEmpty(empty.string());
    pack(empty, out, "made-empty");

    fs::path few = fresh("few");
    quorvane::TableFactory::createEmpty(few.string());
    addRows(few, {"Sede", "prod", "Città", "*star"}, true);
    pack(few, out, "made-few");

    fs::path deep = fresh("deep");
    makeNarrowTable(deep, "DESCR");
    addRows(deep, {"k07", "k03", "k11", "k01", "k09", "k05", "k02", "k10", "k04", "k08", "k06", "k03"}, false);
    pack(deep, out, "made-deep");
    removeRows(deep, {"k05", "k06", "k07"});
    pack(deep, out, "made-deep-removed");

    fs::path upper = fresh("upper");
    makeNarrowTable(upper, "UPPER(DESCR)");
    addRows(upper, {"b", "A", "a", "B", "c", "C", "d"}, false);
    pack(upper, out, "made-upper");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR [TABLEDIR...]\n", argv[0]);
        return 2;
    }
    try {
        fs::path out = argv[1];
        fs::create_directories(out);
        fs::path work = fs::temp_directory_path() / "quorvane-fuzz-seeds";
        makeSeeds(out, work);
        for (int i = 2; i < argc; ++i)
            pack(argv[i], out, "table-" + fs::path(argv[i]).filename().string());
        fs::remove_all(work);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz-table-seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
