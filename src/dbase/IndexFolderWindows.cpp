#include "dbase/IndexFolder.h"

#include "dbase/FileAccess.h"
#include "errors/DatabaseError.h"
#include "text/Utf16.h"

#include <cerrno>
#include <filesystem>
#include <io.h>
#include <windows.h>

namespace quorvane {

namespace {

std::wstring widePath(const std::string& path)
{
    const std::u16string wide = utf16FromUtf8(path);
    return std::wstring(wide.begin(), wide.end());
}

bool sameFile(int fd, const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION mine{};
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mine))
        return false;
    const std::optional<FileAccess::Identity> named = FileAccess::identity(path);
    return named && named->volume == mine.dwVolumeSerialNumber &&
           named->file == ((static_cast<std::uint64_t>(mine.nFileIndexHigh) << 32) | mine.nFileIndexLow);
}

} // namespace

// Windows names files by their full paths: nothing is kept open here.
IndexFolder::IndexFolder(const std::string& indexPath) : index_(indexPath), fresh_(indexPath + ".rebuild") {}

IndexFolder::~IndexFolder() = default;

void IndexFolder::cannotRebuild(int error) const
{
    throw DatabaseError({.kind = ErrorKind::Io, .file = index_, .step = FileStep::RebuildIndex, .systemError = error});
}

int IndexFolder::createFresh() const
{
    dropFresh();
    int fd = FileAccess::createExclusive(fresh_);
    if (fd < 0)
        cannotRebuild(errno);
    return fd;
}

void IndexFolder::dropFresh() const noexcept { FileAccess::remove(fresh_); }

// A new file takes the access rules its folder passes on, as the table did
// when it was made there: nothing to copy.
void IndexFolder::protectLikeIndex(int, int) const {}

// MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk.
void IndexFolder::replaceIndexWith(int freshFd) const
{
    if (!sameFile(freshFd, fresh_))
        cannotRebuild(EEXIST);
    if (!MoveFileExW(widePath(fresh_).c_str(), widePath(index_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        cannotRebuild(GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO);
}

} // namespace quorvane
