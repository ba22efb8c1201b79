#include "dbase/MdxBlockFile.h"

#include "errors/DatabaseError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvane {
namespace {

// "user:group", by name where the system knows them, else by number.
std::string ownerName(uid_t uid, gid_t gid)
{
    std::vector<char> buffer(16384);
    std::string userName = std::to_string(uid);
    std::string groupName = std::to_string(gid);
    struct passwd pw {};
    struct passwd* foundUser = nullptr;
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &foundUser) == 0 && foundUser)
        userName = foundUser->pw_name;
    struct group gr {};
    struct group* foundGroup = nullptr;
    if (::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &foundGroup) == 0 && foundGroup)
        groupName = foundGroup->gr_name;
    return userName + ":" + groupName;
}

} // namespace

MdxBlockFile::MdxBlockFile(std::string path, bool writable, MdxDurability durability)
    : path_(std::move(path)), writable_(writable), durability_(durability)
{
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer, for
    // ever. For a regular file it changes nothing, and it is cleared below.
    fd_ = ::open(path_.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0 && (errno == EACCES || errno == EPERM))
        refused(errno);
    if (fd_ < 0)
        throw DatabaseError({.kind = ErrorKind::Io, .file = path_, .step = FileStep::OpenIndex, .systemError = errno});
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw DatabaseError(
            {.kind = ErrorKind::Io, .file = path_, .step = FileStep::OpenIndex, .problem = Problem::NotAFile});
    }
    int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
}

// Says whose the file is and its mode: what the user (or an administrator)
// needs to know to give access to it, or to see that another user made it.
void MdxBlockFile::refused(int error) const
{
    std::string whose;
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        whose = "it belongs to " + ownerName(st.st_uid, st.st_gid) + ", mode " + mode;
    }
    throw DatabaseError({.kind = ErrorKind::AccessDenied,
                         .file = path_,
                         .step = writable_ ? FileStep::WriteIndex : FileStep::OpenIndex,
                         .systemError = error,
                         .detail = whose});
}

MdxBlockFile::MdxBlockFile(std::string path, int fd, MdxDurability durability)
    : path_(std::move(path)), fd_(fd), writable_(true), durability_(durability)
{
}

MdxBlockFile::~MdxBlockFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void MdxBlockFile::damaged(const std::string& what) const
{
    throw DatabaseError({.kind = ErrorKind::DamagedIndex, .file = path_, .detail = what});
}

uint64_t MdxBlockFile::size() const
{
    struct stat st {};
    if (fstat(fd_, &st) != 0)
        damaged(std::string("its size cannot be read (") + std::strerror(errno) + ")");
    return static_cast<uint64_t>(st.st_size);
}

std::string MdxBlockFile::read(uint64_t offset, std::size_t length) const
{
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        ssize_t got = ::pread(fd_, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            damaged(std::string("reading it failed (") + std::strerror(errno) + ")");
        if (got == 0)
            damaged("the file is cut short at byte " + std::to_string(offset + done));
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

void MdxBlockFile::apply(const std::vector<MdxWrite>& writes)
{
    if (!writable_)
        throw DatabaseError({.kind = ErrorKind::ReadOnly, .file = path_, .step = FileStep::WriteIndex});
    const uint64_t sizeNow = size();
    std::vector<MdxWrite> replaced = journal_ ? std::move(journal_->replaced) : std::vector<MdxWrite>();
    const uint64_t oldSize = journal_ ? journal_->oldSize : sizeNow;
    for (const MdxWrite& write : writes)
        replaced.push_back(bytesUnder(write, sizeNow));
    std::size_t started = 0;
    try {
        for (; started < writes.size(); ++started) {
            writeAll(writes[started]);
            if (started + 1 < writes.size() && durability_ == MdxDurability::PowerLoss)
                barrier();
        }
    } catch (const DatabaseError&) {
        // Those never started have nothing to put back.
        replaced.resize(replaced.size() - (writes.size() - std::min(started + 1, writes.size())));
        undo(replaced, oldSize);
        if (journal_)
            journal_->replaced.clear();
        throw;
    }
    if (journal_)
        journal_->replaced = std::move(replaced);
}

void MdxBlockFile::beginChange() { journal_ = Journal{size(), {}}; }

void MdxBlockFile::endChange() noexcept { journal_.reset(); }

// The bytes of the file that `write` covers now, up to the file's end (a
// block past the end has nothing to put back: the file is cut instead).
MdxWrite MdxBlockFile::bytesUnder(const MdxWrite& write, uint64_t fileSize) const
{
    if (write.offset >= fileSize)
        return {write.offset, {}};
    const auto length = static_cast<std::size_t>(std::min<uint64_t>(write.bytes.size(), fileSize - write.offset));
    return {write.offset, read(write.offset, length)};
}

// Walks back through the writes up to the one that failed (it may have put
// part of its bytes), newest first: every state on the way is one the writes
// passed through, so a crash meanwhile reads as it would have then. Putting
// back bytes in place needs no new room on the disk; should it fail anyway,
// the index is left in one of those states, which the table code notices.
void MdxBlockFile::undo(const std::vector<MdxWrite>& replaced, uint64_t oldSize) noexcept
{
    try {
        for (std::size_t i = replaced.size(); i-- > 0;) {
            writeAll(replaced[i]);
            if (durability_ == MdxDurability::PowerLoss)
                barrier();
        }
        if (size() > oldSize && ::ftruncate(fd_, static_cast<off_t>(oldSize)) == 0 &&
            durability_ == MdxDurability::PowerLoss)
            barrier();
    } catch (...) {
    }
}

void MdxBlockFile::writeAll(const MdxWrite& write)
{
    std::size_t done = 0;
    while (done < write.bytes.size()) {
        ssize_t put = ::pwrite(fd_, write.bytes.data() + done, write.bytes.size() - done,
                               static_cast<off_t>(write.offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            writeFailed(put < 0 ? errno : EIO);
        done += static_cast<std::size_t>(put);
    }
}

void MdxBlockFile::writeFailed(int error) const
{
    throw DatabaseError({.kind = ErrorKind::Io, .file = path_, .step = FileStep::WriteIndex, .systemError = error});
}

void MdxBlockFile::sync() { barrier(); }

// Without this the kernel may put later blocks on the disk before earlier
// ones, and a power cut could then leave a state the write order was meant to
// rule out. A process that dies needs none of it: what it wrote is in the
// kernel's cache, in order, and reaches the disk from there.
void MdxBlockFile::barrier()
{
    while (::fdatasync(fd_) != 0) {
        if (errno != EINTR)
            writeFailed(errno);
    }
}

} // namespace quorvane
