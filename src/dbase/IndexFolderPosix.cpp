#include "dbase/IndexFolder.h"

#include "errors/DatabaseError.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

// Gives the new index `fd` the owner and group of the index at `path` (of
// the table, when there is none). False only when that fails for another
// reason than lacking the right to do it.
bool keepOwner(int fd, const std::string& path, const struct stat& table)
{
    struct stat old {};
    if (::stat(path.c_str(), &old) != 0)
        old = table;
    struct stat mine {};
    if (::fstat(fd, &mine) != 0)
        return false;
    if (mine.st_uid == old.st_uid && mine.st_gid == old.st_gid)
        return true;
    return ::fchown(fd, old.st_uid, old.st_gid) == 0 || errno == EPERM;
}

} // namespace

// The folder stays open for the calls that name files relative to it: the
// rebuilt index is made, renamed and made durable there.
IndexFolder::IndexFolder(const std::string& indexPath) : index_(indexPath)
{
    const std::filesystem::path index(indexPath);
    name_ = index.filename().string();
    fresh_ = name_ + ".rebuild";
    std::string dir = index.parent_path().empty() ? "." : index.parent_path().string();
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        cannotRebuild(errno);
}

IndexFolder::~IndexFolder() { ::close(fd_); }

void IndexFolder::cannotRebuild(int error) const
{
    throw DatabaseError({.kind = ErrorKind::Io, .file = index_, .step = FileStep::RebuildIndex, .systemError = error});
}

int IndexFolder::createFresh() const
{
    dropFresh();
    int fd = ::openat(fd_, fresh_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        cannotRebuild(errno);
    return fd;
}

void IndexFolder::dropFresh() const noexcept { ::unlinkat(fd_, fresh_.c_str(), 0); }

// The replaced index's owner and group, where this process may set them: an
// administrator's rebuild must not take the index from the table's user, who
// could then no longer read it. Then the table's permissions (the keys are
// its data; the table's owner chose who may read them).
void IndexFolder::protectLikeIndex(int freshFd, int tableFd) const
{
    struct stat table {};
    if (::fstat(tableFd, &table) != 0 || !keepOwner(freshFd, index_, table) ||
        ::fchmod(freshFd, table.st_mode & 07777) != 0)
        cannotRebuild(errno);
}

void IndexFolder::replaceIndexWith(int freshFd) const
{
    struct stat mine {};
    struct stat named {};
    if (::fstat(freshFd, &mine) != 0 || ::fstatat(fd_, fresh_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        cannotRebuild(errno);
    if (mine.st_dev != named.st_dev || mine.st_ino != named.st_ino)
        cannotRebuild(EEXIST);
    if (::renameat(fd_, fresh_.c_str(), fd_, name_.c_str()) != 0)
        cannotRebuild(errno);
    // The rename lives in the folder: without this a power cut may bring
    // back the old index, or none.
    while (::fsync(fd_) != 0)
        if (errno != EINTR)
            cannotRebuild(errno);
}

} // namespace quorvane
