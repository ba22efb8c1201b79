#include "BenchTables.h"

#include "connections/TableFactory.h"
#include "dbase/DbfFile.h"
#include "dbase/KeyExpression.h"
#include "dbase/MdxFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace quorvane::bench {
namespace {

constexpr uint32_t kScramble = 7919; // prime, so prime to every size we build

uint32_t numberOfRow(uint32_t recno, uint32_t rows) { return uint32_t(uint64_t(recno) * kScramble % rows); }

std::string field(const DbfFile& dbf, const char* name, std::string_view record)
{
    const DbfField& f = dbf.fields().at(static_cast<std::size_t>(dbf.fieldIndex(name)));
    return std::string(record.substr(f.offset, f.length));
}

void put(const DbfFile& dbf, std::string& record, const char* name, const std::string& text, bool right)
{
    const DbfField& f = dbf.fields().at(static_cast<std::size_t>(dbf.fieldIndex(name)));
    std::string value = text.substr(0, f.length);
    std::string pad(f.length - value.size(), ' ');
    record.replace(f.offset, f.length, right ? pad + value : value + pad);
}

void writeAllAt(int fd, const std::string& bytes, off_t offset)
{
    if (::pwrite(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot write the benchmark table");
}

// A copy still being written back would make the first change measured wait
// for all of it: the table's first fdatasync flushes the whole file.
void syncFile(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw std::runtime_error("cannot sync " + path.string());
}

} // namespace

BenchTables::BenchTables(const std::filesystem::path& parent)
{
    std::string pattern = (parent / "quorvane-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a folder under " + parent.string());
    root_ = pattern;
}

BenchTables::~BenchTables()
{
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string BenchTables::descriptionOf(uint32_t number)
{
    char text[32];
    std::snprintf(text, sizeof text, "Site %06u", number);
    return text;
}

std::string BenchTables::freshCopy(uint32_t rows)
{
    const std::filesystem::path& from = pristine(rows);
    std::filesystem::path to = root_ / ("copy-" + std::to_string(++copies_));
    std::filesystem::create_directory(to);
    for (const char* name : {"list.srv", "list.mdx"}) {
        std::filesystem::copy_file(from / name, to / name);
        syncFile(to / name);
    }
    return (to / "list.srv").string();
}

const std::filesystem::path& BenchTables::pristine(uint32_t rows)
{
    auto it = built_.find(rows);
    if (it != built_.end())
        return it->second;
    std::filesystem::path dir = root_ / ("rows-" + std::to_string(rows));
    std::filesystem::create_directory(dir);
    build(dir, rows);
    return built_.emplace(rows, dir).first->second;
}

void BenchTables::build(const std::filesystem::path& dir, uint32_t rows)
{
    TableFactory::createEmpty(dir.string());
    writeRecords((dir / "list.srv").string(), rows);
    writeIndex(dir, rows);
}

// In one write rather than one append each: appending waits for the disk
// once per record, which for 100,000 rows is minutes of set-up. The layout
// is dBase's: the records from the header length (bytes 8-9) on, the
// end-of-file mark after them, the count in bytes 4-7. Opening the table
// with DbfFile afterwards checks the result.
void BenchTables::writeRecords(const std::string& table, uint32_t rows)
{
    std::string records = recordsFor(table, rows);
    int fd = ::open(table.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + table);
    unsigned char h[12];
    bool ok = ::pread(fd, h, sizeof h, 0) == static_cast<ssize_t>(sizeof h);
    std::string count(4, '\0');
    for (std::size_t i = 0; i < 4; ++i)
        count[i] = static_cast<char>(rows >> (8 * i));
    if (ok) {
        writeAllAt(fd, records, h[8] | h[9] << 8);
        writeAllAt(fd, count, 4);
    }
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok)
        throw std::runtime_error("cannot write " + table);
    if (DbfFile(table, false).recordCount() != rows)
        throw std::runtime_error("the benchmark table " + table + " does not read back");
}

// Every row's record, then the end-of-file mark.
std::string BenchTables::recordsFor(const std::string& table, uint32_t rows)
{
    DbfFile dbf(table, false);
    std::string records;
    records.reserve(std::size_t(rows) * dbf.recordLength() + 1);
    for (uint32_t r = 1; r <= rows; ++r) {
        std::string rec = dbf.blankRecord();
        uint32_t n = numberOfRow(r, rows);
        put(dbf, rec, "DESCR", descriptionOf(n), false);
        put(dbf, rec, "HOST", "host" + std::to_string(n) + ".example,1433", false);
        put(dbf, rec, "PORT", "1433", true);
        put(dbf, rec, "USER", "backup", false);
        records += rec;
    }
    records.push_back(0x1A);
    return records;
}

// The index is grown entry by entry, as the program grows it, but without
// waiting for the disk between writes (a file nobody reads until it is
// complete), then synced once.
void BenchTables::writeIndex(const std::filesystem::path& dir, uint32_t rows)
{
    DbfFile dbf((dir / "list.srv").string(), false);
    MdxFile mdx((dir / "list.mdx").string(), true, MdxDurability::ProcessCrash);
    MdxTag tag = *mdx.findTag("DESCR");
    std::vector<std::string> names;
    for (const auto& f : dbf.fields())
        names.push_back(f.name);
    KeyExpression key = *KeyExpression::parse(tag.expression, names);
    std::string all = dbf.readAllRecords();
    for (uint32_t r = 1; r <= rows; ++r) {
        std::string_view rec = std::string_view(all).substr((r - 1) * dbf.recordLength(), dbf.recordLength());
        mdx.insertKey(tag, key.evaluate(field(dbf, "DESCR", rec), tag.keyLength), r);
    }
    mdx.sync();
}

std::filesystem::path takeTableDir(int& argc, char** argv)
{
    const std::optional<std::string> dir = takeFlag(argc, argv, "--table_dir=");
    return dir ? std::filesystem::path(*dir) : std::filesystem::temp_directory_path();
}

std::optional<std::string> takeFlag(int& argc, char** argv, const std::string& flag)
{
    std::optional<std::string> value;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag.c_str(), flag.size()) == 0)
            value = argv[i] + flag.size();
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return value;
}

} // namespace quorvane::bench
