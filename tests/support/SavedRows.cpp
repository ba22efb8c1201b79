#include "SavedRows.h"

#include "connections/SavedConnectionsTable.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace quorvane::test {

std::ostream& operator<<(std::ostream& out, const TypedConnection& row) { return out << row.line(); }

std::vector<TypedConnection> presentedRows(SavedConnectionsTable& table)
{
    std::vector<TypedConnection> rows;
    for (int i = 0; i < table.presentedCount(); ++i) {
        table.moveTo(i);
        rows.push_back({table.fieldText("descr"), table.fieldText("host"), table.fieldInt("port"),
                        table.fieldText("user"), table.fieldText("pass")});
    }
    return rows;
}

std::vector<TypedConnection> inDescrOrder(std::vector<TypedConnection> rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TypedConnection& a, const TypedConnection& b) { return a.descr < b.descr; });
    return rows;
}

std::map<std::string, std::string> folderContents(const std::filesystem::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        files[entry.path().filename().string()] = bytes.str();
    }
    return files;
}

} // namespace quorvane::test
