#pragma once

#include "SavedConnections.h"

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace quorvane {
class SavedConnectionsTable;
}

namespace quorvane::test {

std::ostream& operator<<(std::ostream& out, const TypedConnection& row);

// Every row the table presents, in its order, passwords in clear.
std::vector<TypedConnection> presentedRows(SavedConnectionsTable& table);

// The rows sorted as the index DESCR orders them (descriptions as bytes).
std::vector<TypedConnection> inDescrOrder(std::vector<TypedConnection> rows);

// Every file of a folder with its bytes, to tell that nothing changed.
std::map<std::string, std::string> folderContents(const std::filesystem::path& dir);

} // namespace quorvane::test
