#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace quorvane {
class Dbsrv;
}

namespace quorvane::test {

// A saved connection as the fault tests compare it: what a user typed.
struct SavedRow {
    std::string descr;
    std::string host;
    int port = 0;
    std::string user;
    std::string pass;

    bool operator==(const SavedRow&) const = default;
    // descr|host|port|user|pass, as dbf-oracle writes rows.
    std::string line() const;
};

std::ostream& operator<<(std::ostream& out, const SavedRow& row);

// Every row the table presents, in its order, passwords in clear.
std::vector<SavedRow> presentedRows(Dbsrv& table);

// The rows sorted as the index DESCR orders them (descriptions as bytes).
std::vector<SavedRow> inDescrOrder(std::vector<SavedRow> rows);

// Every file of a folder with its bytes, to tell that nothing changed.
std::map<std::string, std::string> folderContents(const std::filesystem::path& dir);

} // namespace quorvane::test
