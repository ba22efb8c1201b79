#include "connections/TableFactory.h"

#include "connections/SavedConnectionsSchema.h"
#include "dbase/DbfFile.h"
#include "dbase/FileAccess.h"
#include "dbase/MdxFile.h"
#include "errors/GeneralError.h"
#include "text/AsciiCase.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

void TableFactory::createEmpty(const std::string& dir)
{
    using Schema = SavedConnectionsSchema;
    // Joined as UTF-8 text, which every platform's file calls here take.
    const std::string table = dir + "/" + std::string(Schema::kFileName);
    const std::string index = dir + "/" + std::string(Schema::kIndexFileName);
    if (FileAccess::exists(table))
        throw GeneralError({.kind = ErrorKind::AlreadyExists, .file = table});
    std::vector<DbfField> fields;
    for (const Schema::Column& column : Schema::kColumns)
        fields.push_back({inAsciiCapitals(column.name), column.type, column.width, 0, 0});
    constexpr uint8_t kWindowsAnsi = 0x57;
    // The index first: a table that announces an index must find it. Both
    // are made owner-only. Its tag keys the ordering column whole.
    const Schema::Column& ordering = Schema::column(Schema::kOrderingColumn);
    FileAccess::remove(index);
    MdxFile::create(index, FileAccess::withoutExtension(FileAccess::fileName(table)), std::string(Schema::kOrderingTag),
                    inAsciiCapitals(ordering.name), ordering.width, kWindowsAnsi);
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
