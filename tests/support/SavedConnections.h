#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::test {

struct SavedConnection {
    std::string descr;
    std::string host;
    int port = 0;
    std::string user;
    std::string pass;
};

// A new list.srv with its index in `dir`, holding these saved connections,
// written by the program's own table code.
void writeSavedConnections(const std::filesystem::path& dir, const std::vector<SavedConnection>& rows);

} // namespace quorvane::test
