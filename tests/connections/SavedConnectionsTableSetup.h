#pragma once

#include <string>
#include <vector>

namespace quorvane {
class SavedConnectionsTable;
}

namespace quorvane::test {

class TempDir;

// A list.srv with its index in `dir`, written by the independent dBase
// writer: rows as "descr|host|port|user|pass", then its own options.
void createTable(const TempDir& dir, const std::vector<std::string>& rows, std::vector<std::string> options = {});

// The descriptions of the presented rows, in the order presented.
std::vector<std::string> descriptions(const SavedConnectionsTable& t);

// As the main window binds it: a new row gets port 0 and so counts as changed.
void bindNewRowDefaults(SavedConnectionsTable& t);

} // namespace quorvane::test
