#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane {
class SavedConnectionsTable;
}

namespace quorvane::test {

// A saved connection as a test types it, password in plain text: test data
// that tables of cases copy freely, which the program's own SavedConnection,
// its password a move-only Secret, is made never to allow.
struct TypedConnection {
    std::string descr;
    std::string host;
    int port = 0;
    std::string user;
    std::string pass;

    bool operator==(const TypedConnection&) const = default;
    // descr|host|port|user|pass, as dbf-oracle writes rows.
    std::string line() const;
};

// Opens the list.srv in `dir` (with its index, when it has one).
void openTableIn(SavedConnectionsTable& table, const std::filesystem::path& dir);

// Sets the row being inserted or edited to `row`'s values.
void setSavedConnection(SavedConnectionsTable& table, const TypedConnection& row);

// Makes the presented row with that description current; throws when there
// is none.
void moveToDescription(SavedConnectionsTable& table, const std::string& descr);

// A new list.srv with its index in `dir`, holding these saved connections,
// written by the program's own table code.
void writeSavedConnections(const std::filesystem::path& dir, const std::vector<TypedConnection>& rows);

} // namespace quorvane::test
