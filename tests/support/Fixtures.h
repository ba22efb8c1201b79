#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::test {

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
