#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quorvane::bench {

// Saved-connections tables (list.srv with its index list.mdx) of a given
// number of rows, built once per size under a folder of their own and handed
// out as fresh copies, so that a benchmark that changes its table never
// changes what the next one starts from.
//
// Row r (1-based) is described as descriptionOf(p) where p = (r * 7919) mod
// rows: every number below `rows` once, so the rows' stored order is not
// their key order, and an index built by appending them is shaped as one
// grown by random inserts.
class BenchTables {
public:
    // Makes a new folder under `parent` (on the file system to measure).
    explicit BenchTables(const std::filesystem::path& parent);
    ~BenchTables();
    BenchTables(const BenchTables&) = delete;
    BenchTables& operator=(const BenchTables&) = delete;

    // The list.srv of a new copy of the table of `rows` rows.
    std::string freshCopy(uint32_t rows);

    static std::string descriptionOf(uint32_t number);

    // Writes such a table of `rows` rows, list.srv with list.mdx, into the
    // folder `dir`, which holds no table yet.
    static void build(const std::filesystem::path& dir, uint32_t rows);

private:
    const std::filesystem::path& pristine(uint32_t rows);
    static void writeRecords(const std::string& table, uint32_t rows);
    static std::string recordsFor(const std::string& table, uint32_t rows);
    static void writeIndex(const std::filesystem::path& dir, uint32_t rows);

    std::filesystem::path root_;
    std::map<uint32_t, std::filesystem::path> built_;
    unsigned copies_ = 0;
};

// Takes --table_dir=DIR (where the large tables are built and kept) out of
// the arguments, before Google Benchmark reads the rest.
std::filesystem::path takeTableDir(int& argc, char** argv);
// Takes the value of a flag of ours (`flag` is "--name=") out of the
// arguments; none when it is not given.
std::optional<std::string> takeFlag(int& argc, char** argv, const std::string& flag);

} // namespace quorvane::bench
