#include "connections/TableFactory.h"

#include "connections/SavedConnectionsSchema.h"
#include "dbase/DbfFile.h"
#include "dbase/MdxFile.h"
#include "errors/GeneralError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvane {
namespace {

// dBase writes column names in capitals.
std::string inCapitals(std::string_view name)
{
    std::string capitals(name);
    for (char& c : capitals)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return capitals;
}

} // namespace

void TableFactory::createEmpty(const std::string& dir)
{
    using Schema = SavedConnectionsSchema;
    std::filesystem::path table = std::filesystem::path(dir) / Schema::kFileName;
    std::filesystem::path index = std::filesystem::path(dir) / Schema::kIndexFileName;
    struct stat st {};
    if (lstat(table.c_str(), &st) == 0)
        throw GeneralError({.kind = ErrorKind::AlreadyExists, .file = table.string()});
    std::vector<DbfField> fields;
    for (const Schema::Column& column : Schema::kColumns)
        fields.push_back({inCapitals(column.name), column.type, column.width, 0, 0});
    constexpr uint8_t kWindowsAnsi = 0x57;
    // The index first: a table that announces an index must find it. Both
    // are made owner-only. Its tag keys the ordering column whole.
    const Schema::Column& ordering = Schema::column(Schema::kOrderingColumn);
    std::filesystem::remove(index);
    MdxFile::create(index.string(), table.stem().string(), std::string(Schema::kOrderingTag), inCapitals(ordering.name),
                    ordering.width, kWindowsAnsi);
    DbfFile::create(table.string(), fields, kWindowsAnsi, true);
    syncFolder(table.parent_path());
}

// The new names live in the folder: until it reaches the disk, a power cut
// may leave the folder without them.
void TableFactory::syncFolder(const std::filesystem::path& dir)
{
    std::string path = dir.empty() ? std::string(".") : dir.string();
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    while (fd >= 0 && error == 0 && ::fsync(fd) != 0)
        if (errno != EINTR)
            error = errno;
    if (fd >= 0)
        ::close(fd);
    if (error != 0)
        throw GeneralError({.kind = ErrorKind::Io, .file = path, .step = FileStep::WriteFolder, .systemError = error});
}

} // namespace quorvane
