#include "connections/TableFactory.h"

#include "dbase/DbfFile.h"
#include "dbase/MdxFile.h"
#include "errors/GeneralError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

void TableFactory::createEmpty(const std::string& dir)
{
    std::filesystem::path table = std::filesystem::path(dir) / "list.srv";
    std::filesystem::path index = std::filesystem::path(dir) / "list.mdx";
    struct stat st {};
    if (lstat(table.c_str(), &st) == 0)
        throw GeneralError({.kind = ErrorKind::AlreadyExists, .file = table.string()});
    const std::vector<DbfField> fields = {
        {"DESCR", 'C', kDescrWidth, 0, 0},   {"HOST", 'C', kHostWidth, 0, 0}, {"PORT", 'N', kPortWidth, 0, 0},
        {"USER", 'C', kUserWidth, 0, 0},     {"PASS", 'C', kPassWidth, 0, 0}, {"DATABASE", 'C', kDatabaseWidth, 0, 0},
        {"DBTYPE", 'C', kDbtypeWidth, 0, 0},
    };
    constexpr uint8_t kWindowsAnsi = 0x57;
    // The index first: a table that announces an index must find it. Both
    // are made owner-only.
    std::filesystem::remove(index);
    MdxFile::create(index.string(), "list", "DESCR", "DESCR", kDescrWidth, kWindowsAnsi);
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
