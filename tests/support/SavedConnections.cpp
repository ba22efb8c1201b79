#include "SavedConnections.h"

#include "connections/Dbsrv.h"
#include "connections/TableFactory.h"

namespace quorvane::test {

void writeSavedConnections(const std::filesystem::path& dir, const std::vector<SavedConnection>& rows)
{
    TableFactory::createEmpty(dir.string());
    Dbsrv table;
    table.setFileName((dir / "list.srv").string());
    table.open();
    for (const auto& row : rows) {
        table.append();
        table.setFieldText("descr", row.descr);
        table.setFieldText("host", row.host);
        table.setFieldInt("port", row.port);
        table.setFieldText("user", row.user);
        table.setFieldText("pass", row.pass);
        table.post();
    }
}

} // namespace quorvane::test
