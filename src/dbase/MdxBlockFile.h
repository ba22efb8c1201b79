#pragma once

#include "dbase/MdxDurability.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

// One change to an index file: whole bytes of a block (or of the header page)
// and where they go.
struct MdxWrite {
    uint64_t offset = 0;
    std::string bytes;
};

// The open index file, read and written by position. Every failure is a
// DatabaseError whose message names the file; one this user may not open is
// an IndexAccessError.
class MdxBlockFile {
public:
    MdxBlockFile(std::string path, bool writable, MdxDurability durability = MdxDurability::PowerLoss);
    // Takes over `fd`, a regular file open for reading and writing (one just
    // created), so that it is read and written through the descriptor that
    // made it; closes it when done, also when this throws.
    MdxBlockFile(std::string path, int fd, MdxDurability durability);
    ~MdxBlockFile();
    MdxBlockFile(const MdxBlockFile&) = delete;
    MdxBlockFile& operator=(const MdxBlockFile&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    bool writable() const { return writable_; }
    uint64_t size() const;

    // Exactly `length` bytes from `offset`; a file that ends first is damaged.
    std::string read(uint64_t offset, std::size_t length) const;

    // Writes in the order given, each reaching the disk before the next one
    // starts when the durability is PowerLoss: the order is what keeps a
    // crash detectable (see MdxTree).
    void apply(const std::vector<MdxWrite>& writes);
    // Waits until everything written has reached the disk.
    void sync();

    // Throws `Damaged index "<path>": <what>.`
    [[noreturn]] void damaged(const std::string& what) const;

private:
    [[noreturn]] void refused(int error) const;
    void writeAll(const MdxWrite& write);
    void barrier();

    std::string path_;
    int fd_ = -1;
    bool writable_ = false;
    MdxDurability durability_;
};

} // namespace quorvane
