#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::test {

// A file's bytes, whole; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Replaces a file's bytes.
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// Path of a fixture table folder (tests/fixtures/list-srv/<name>).
std::filesystem::path fixtureDir(const std::string& name);
// Copies a fixture's files into `dir`, writable.
void copyFixture(const std::string& name, const std::filesystem::path& dir);
// The rows a fixture's expected.txt lists (comment lines dropped).
std::vector<std::string> expectedRows(const std::string& name);

// The independent dBase reader: `dbf-oracle <args...>`; its output lines.
struct OracleResult {
    int status = -1;
    std::vector<std::string> lines;
    std::string err;
};
OracleResult runOracle(const std::vector<std::string>& args);

} // namespace quorvane::test
