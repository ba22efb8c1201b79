#include "ScratchFolder.h"

#include "FuzzSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

namespace quorvane::fuzz {
namespace {

namespace fs = std::filesystem;

fs::path scratchBase()
{
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && *tmp)
        return tmp;
    return fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::path("/tmp");
}

std::string describeFiles(const Files& files)
{
    std::string text;
    for (const auto& [name, bytes] : files)
        text += " " + name + " (" + std::to_string(bytes.size()) + " bytes)";
    return text.empty() ? " (none)" : text;
}

} // namespace

ScratchFolder& ScratchFolder::instance()
{
    static ScratchFolder folder;
    return folder;
}

ScratchFolder::ScratchFolder()
{
    const fs::path base = scratchBase();
    std::string pattern = (base / "quorvane-fuzz-table-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        fail("cannot make a scratch folder under " + base.string());
    dir_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

void ScratchFolder::empty() const
{
    for (const auto& entry : fs::directory_iterator(dir_))
        fs::remove_all(entry.path());
}

void ScratchFolder::write(const std::string& name, const std::string& bytes) const
{
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        fail("cannot write the scratch file " + (dir_ / name).string());
}

Files ScratchFolder::snapshot() const
{
    Files files;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

std::string changes(const Files& before, const Files& after)
{
    std::string changed;
    for (const auto& [name, bytes] : after) {
        auto it = before.find(name);
        if (it == before.end())
            changed += " " + name + " appeared;";
        else if (it->second != bytes)
            changed += " " + name + " changed;";
    }
    for (const auto& [name, bytes] : before)
        if (!after.count(name))
            changed += " " + name + " went;";
    return changed + " before:" + describeFiles(before) + ", after:" + describeFiles(after);
}

void expectUnchanged(const Files& before, const Files& after, const std::string& when)
{
    if (before != after)
        fail(when + " wrote to the folder:" + changes(before, after));
}

} // namespace quorvane::fuzz
