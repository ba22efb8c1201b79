#include "Fixtures.h"

#include "Process.h"

#include <fstream>
#include <sstream>

namespace quorvane::test {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::filesystem::path fixtureDir(const std::string& name)
{
    return std::filesystem::path(QUORVANE_FIXTURES) / "list-srv" / name;
}

void copyFixture(const std::string& name, const std::filesystem::path& dir)
{
    for (const auto& entry : std::filesystem::directory_iterator(fixtureDir(name))) {
        if (entry.path().filename() == "expected.txt")
            continue;
        auto target = dir / entry.path().filename();
        std::filesystem::copy_file(entry.path(), target, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

static std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> expectedRows(const std::string& name)
{
    std::ifstream in(fixtureDir(name) / "expected.txt", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> rows;
    for (auto& line : splitLines(all.str()))
        if (!line.empty() && line[0] != '#')
            rows.push_back(line);
    return rows;
}

OracleResult runOracle(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{DBF_ORACLE};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult r = runProcess(argv);
    return {r.status, splitLines(r.out), r.err};
}

} // namespace quorvane::test
