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

// A saved connection as the fault tests compare it: what a user typed.
using SavedRow = SavedConnection;

std::ostream& operator<<(std::ostream& out, const SavedRow& row);

// Every row the table presents, in its order, passwords in clear.
std::vector<SavedRow> presentedRows(SavedConnectionsTable& table);

// The rows sorted as the index DESCR orders them (descriptions as bytes).
std::vector<SavedRow> inDescrOrder(std::vector<SavedRow> rows);

// Every file of a folder with its bytes, to tell that nothing changed.
std::map<std::string, std::string> folderContents(const std::filesystem::path& dir);

} // namespace quorvane::test
