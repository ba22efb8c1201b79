#include "SavedConnections.h"

#include "connections/SavedConnectionsTable.h"
#include "connections/TableFactory.h"

#include <stdexcept>

namespace quorvane::test {

std::string TypedConnection::line() const
{
    return descr + "|" + host + "|" + std::to_string(port) + "|" + user + "|" + pass;
}

void setSavedConnection(SavedConnectionsTable& table, const TypedConnection& row)
{
    table.setFieldText("descr", row.descr);
    table.setFieldText("host", row.host);
    table.setFieldInt("port", row.port);
    table.setFieldText("user", row.user);
    table.setFieldText("pass", row.pass);
}

void moveToDescription(SavedConnectionsTable& table, const std::string& descr)
{
    for (int i = 0; i < table.presentedCount(); ++i)
        if (table.descriptionAt(i) == descr)
            return table.moveTo(i);
    throw std::runtime_error("no row " + descr);
}

void openTableIn(SavedConnectionsTable& table, const std::filesystem::path& dir)
{
    table.setFileName((dir / "list.srv").string());
    table.open();
}

void writeSavedConnections(const std::filesystem::path& dir, const std::vector<TypedConnection>& rows)
{
    TableFactory::createEmpty(dir.string());
    SavedConnectionsTable table;
    openTableIn(table, dir);
    for (const auto& row : rows) {
        table.append();
        setSavedConnection(table, row);
        table.post();
    }
}

} // namespace quorvane::test
