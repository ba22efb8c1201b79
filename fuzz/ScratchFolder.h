#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace quorvane::fuzz {

// Every file of a folder by name, with its bytes.
using Files = std::map<std::string, std::string>;

// The folder fuzz_table writes its inputs to: one per process, under $TMPDIR,
// else /dev/shm (tmpfs, where the index's fsync calls cost nothing), else
// /tmp; emptied before each input and removed when the process ends.
class ScratchFolder {
public:
    static ScratchFolder& instance();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    void empty() const;
    void write(const std::string& name, const std::string& bytes) const;
    Files snapshot() const;

private:
    ScratchFolder();
    ~ScratchFolder();

    std::filesystem::path dir_;
};

// What differs between two snapshots, and both, for a failure message.
std::string changes(const Files& before, const Files& after);

// Fails the run when the folder changed; `when` says during what.
void expectUnchanged(const Files& before, const Files& after, const std::string& when);

} // namespace quorvane::fuzz
