#include "connections/TableFactory.h"

#include "dbase/DbfFile.h"
#include "dbase/MdxFile.h"
#include "errors/GeneralError.h"

#include <filesystem>
#include <sys/stat.h>

namespace quorvane {

void TableFactory::createEmpty(const std::string& dir)
{
    std::filesystem::path table = std::filesystem::path(dir) / "list.srv";
    std::filesystem::path index = std::filesystem::path(dir) / "list.mdx";
    struct stat st{};
    if (lstat(table.c_str(), &st) == 0)
        throw GeneralError("The table \"" + table.string() + "\" already exists; it is left as it is.");
    const std::vector<DbfField> fields = {
        {"DESCR", 'C', kDescrWidth, 0, 0},   {"HOST", 'C', kHostWidth, 0, 0},
        {"PORT", 'N', kPortWidth, 0, 0},     {"USER", 'C', kUserWidth, 0, 0},
        {"PASS", 'C', kPassWidth, 0, 0},     {"DATABASE", 'C', kDatabaseWidth, 0, 0},
        {"DBTYPE", 'C', kDbtypeWidth, 0, 0},
    };
    constexpr uint8_t kWindowsAnsi = 0x57;
    // The index first: a table that announces an index must find it.
    std::filesystem::remove(index);
    MdxFile::create(index.string(), "list", "DESCR", "DESCR", kDescrWidth, kWindowsAnsi);
    chmod(index.c_str(), 0600);
    DbfFile::create(table.string(), fields, kWindowsAnsi, true);
}

} // namespace quorvane
