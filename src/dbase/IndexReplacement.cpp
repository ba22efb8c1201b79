#include "dbase/IndexReplacement.h"

#include "dbase/DbfFile.h"
#include "errors/DatabaseError.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

[[noreturn]] void cannotRebuild(const std::string& index, int error)
{
    throw DatabaseError({.kind = ErrorKind::Io, .file = index, .step = FileStep::RebuildIndex, .systemError = error});
}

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

// The folder that holds the index, open for the calls that name files in it
// relative to it: the new index is made, renamed and made durable there.
class IndexReplacement::Folder {
public:
    explicit Folder(const std::filesystem::path& index)
        : index_(index.string()), name_(index.filename().string()), fresh_(name_ + ".rebuild")
    {
        std::string dir = index.parent_path().empty() ? "." : index.parent_path().string();
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            cannotRebuild(index_, errno);
    }
    ~Folder() { ::close(fd_); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string freshPath() const { return index_ + ".rebuild"; }

    // A new, empty file beside the index, the owner's only (it is to hold
    // the keys); one a crashed rebuild left there goes first.
    int createFresh() const
    {
        dropFresh();
        int fd = ::openat(fd_, fresh_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            cannotRebuild(index_, errno);
        return fd;
    }
    void dropFresh() const { ::unlinkat(fd_, fresh_.c_str(), 0); }

    // Puts the file open as `freshFd` in the index's place, provided the
    // fresh name still stands for it, and makes the new name durable.
    void replaceIndexWith(int freshFd) const
    {
        struct stat mine {};
        struct stat named {};
        if (::fstat(freshFd, &mine) != 0 || ::fstatat(fd_, fresh_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
            cannotRebuild(index_, errno);
        if (mine.st_dev != named.st_dev || mine.st_ino != named.st_ino)
            cannotRebuild(index_, EEXIST);
        if (::renameat(fd_, fresh_.c_str(), fd_, name_.c_str()) != 0)
            cannotRebuild(index_, errno);
        // The rename lives in the folder: without this a power cut may bring
        // back the old index, or none.
        while (::fsync(fd_) != 0)
            if (errno != EINTR)
                cannotRebuild(index_, errno);
    }

private:
    std::string index_;
    std::string name_;
    std::string fresh_;
    int fd_ = -1;
};

IndexReplacement::IndexReplacement(const DbfFile& table, const std::string& indexPath, const MdxTag& definition)
    : indexPath_(indexPath), folder_(std::make_unique<Folder>(indexPath))
{
    fd_ = folder_->createFresh();
    try {
        protect(fd_, table);
        // The whole file is synced before it replaces the old one, so its
        // single writes need not wait for the disk.
        std::string tableName = std::filesystem::path(table.path()).stem().string();
        fresh_ = MdxFile::createThrough(fd_, folder_->freshPath(), tableName, definition.name, definition.expression,
                                        definition.keyLength, table.languageDriver(), MdxDurability::ProcessCrash);
        tag_ = *fresh_->findTag(definition.name);
    } catch (...) {
        folder_->dropFresh();
        throw;
    }
}

IndexReplacement::~IndexReplacement()
{
    if (!placed_)
        folder_->dropFresh();
}

// The replaced index's owner and group, where this process may set them: an
// administrator's rebuild must not take the index from the table's user, who
// could then no longer read it. Then the table's permissions (the keys are
// its data; the table's owner chose who may read them), before any key is
// written. On failure the descriptor is closed: nothing owns it yet.
void IndexReplacement::protect(int fd, const DbfFile& table) const
{
    struct stat tableStat {};
    if (::fstat(table.fd(), &tableStat) != 0 || !keepOwner(fd, indexPath_, tableStat) ||
        ::fchmod(fd, tableStat.st_mode & 07777) != 0) {
        int error = errno;
        ::close(fd);
        cannotRebuild(indexPath_, error);
    }
}

void IndexReplacement::putInPlace()
{
    fresh_->sync();
    folder_->replaceIndexWith(fd_);
    placed_ = true;
}

} // namespace quorvane
