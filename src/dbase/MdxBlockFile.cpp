#include "dbase/MdxBlockFile.h"

#include "dbase/FileAccess.h"
#include "errors/DatabaseError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorvane {

MdxBlockFile::MdxBlockFile(std::string path, bool writable, MdxDurability durability)
    : path_(std::move(path)), writable_(writable), durability_(durability)
{
    const FileAccess::Opened opened = FileAccess::openRegular(path_, writable);
    if (opened.notAFile)
        throw DatabaseError(
            {.kind = ErrorKind::Io, .file = path_, .step = FileStep::OpenIndex, .problem = Problem::NotAFile});
    if (opened.fd < 0 && (opened.error == EACCES || opened.error == EPERM))
        refused(opened.error);
    if (opened.fd < 0)
        throw DatabaseError(
            {.kind = ErrorKind::Io, .file = path_, .step = FileStep::OpenIndex, .systemError = opened.error});
    fd_ = opened.fd;
}

// Says whose the file is and its mode: what the user (or an administrator)
// needs to know to give access to it, or to see that another user made it.
void MdxBlockFile::refused(int error) const
{
    throw DatabaseError({.kind = ErrorKind::AccessDenied,
                         .file = path_,
                         .step = writable_ ? FileStep::WriteIndex : FileStep::OpenIndex,
                         .systemError = error,
                         .detail = FileAccess::ownership(path_)});
}

MdxBlockFile::MdxBlockFile(std::string path, int fd, MdxDurability durability)
    : path_(std::move(path)), fd_(fd), writable_(true), durability_(durability)
{
}

MdxBlockFile::~MdxBlockFile()
{
    if (fd_ >= 0)
        FileAccess::close(fd_);
}

void MdxBlockFile::damaged(const std::string& what) const
{
    throw DatabaseError({.kind = ErrorKind::DamagedIndex, .file = path_, .detail = what});
}

uint64_t MdxBlockFile::size() const
{
    const std::optional<uint64_t> size = FileAccess::size(fd_);
    if (!size)
        damaged(std::string("its size cannot be read (") + std::strerror(errno) + ")");
    return *size;
}

std::string MdxBlockFile::read(uint64_t offset, std::size_t length) const
{
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        long long got = FileAccess::readAt(fd_, bytes.data() + done, length - done, offset + done);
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
        if (size() > oldSize && FileAccess::truncate(fd_, oldSize) == 0 && durability_ == MdxDurability::PowerLoss)
            barrier();
    } catch (...) {
    }
}

void MdxBlockFile::writeAll(const MdxWrite& write)
{
    if (int error = FileAccess::writeAllAt(fd_, write.bytes.data(), write.bytes.size(), write.offset); error != 0)
        writeFailed(error);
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
    if (int error = FileAccess::syncData(fd_); error != 0)
        writeFailed(error);
}

} // namespace quorvane
