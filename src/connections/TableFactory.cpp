#include "connections/TableFactory.h"

#include "dbase/DbfFile.h"
#include "dbase/FileAccess.h"
#include "dbase/MdxFile.h"
#include "errors/GeneralError.h"

namespace quorvane {

void TableFactory::createEmpty(const std::string& dir)
{
    // Joined as UTF-8 text, which every platform's file calls here take.
    const std::string table = dir + "/list.srv";
    const std::string index = dir + "/list.mdx";
    if (FileAccess::exists(table))
        throw GeneralError({.kind = ErrorKind::AlreadyExists, .file = table});
    const std::vector<DbfField> fields = {
        {"DESCR", 'C', kDescrWidth, 0, 0},   {"HOST", 'C', kHostWidth, 0, 0}, {"PORT", 'N', kPortWidth, 0, 0},
        {"USER", 'C', kUserWidth, 0, 0},     {"PASS", 'C', kPassWidth, 0, 0}, {"DATABASE", 'C', kDatabaseWidth, 0, 0},
        {"DBTYPE", 'C', kDbtypeWidth, 0, 0},
    };
    constexpr uint8_t kWindowsAnsi = 0x57;
    // The index first: a table that announces an index must find it. Both
    // are made owner-only.
    FileAccess::remove(index);
    MdxFile::create(index, "list", "DESCR", "DESCR", kDescrWidth, kWindowsAnsi);
    DbfFile::create(table, fields, kWindowsAnsi, true);
    syncFolder(dir);
}

// The new names live in the folder: until it reaches the disk, a power cut
// may leave the folder without them.
void TableFactory::syncFolder(const std::string& dir)
{
    std::string path = dir.empty() ? std::string(".") : dir;
    if (int error = FileAccess::syncFolder(path); error != 0)
        throw GeneralError({.kind = ErrorKind::Io, .file = path, .step = FileStep::WriteFolder, .systemError = error});
}

} // namespace quorvane
