#pragma once

#include "dbase/BytePattern.h"
#include "dbase/MdxDurability.h"
#include "dbase/MdxEntries.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// One tag of a production index, as its tag header describes it.
struct MdxTag {
    std::string name; // as stored, e.g. "DESCR"
    std::string expression; // the key expression as stored, e.g. "DESCR" or "UPPER(DESCR)"
    char keyType = 'C'; // 'C' character, 'N' numeric, 'D' date
    uint16_t keyLength = 0; // bytes of one key
    uint32_t headerPage = 0; // page of the tag header inside the file
};

// A dBase IV multiple-index file (.mdx): its header, its tag table and the
// B-trees of its tags. Keys are compared as the raw bytes of the key (for
// character keys: the field's bytes, blank-padded to the key length).
//
// Every structural problem (a truncated file, a block outside the file, a loop
// between blocks, a key length that does not fit a block) is a DatabaseError
// of kind DamagedIndex naming the file; nothing is written when reading
// failed.
class MdxFile {
public:
    // Opens an existing index for reading and writing (reading only when
    // `writable` is false). Reads and checks the header and the tag table.
    // `durability` says whether each change's writes wait for the disk.
    MdxFile(const std::string& path, bool writable, MdxDurability durability = MdxDurability::PowerLoss);
    ~MdxFile();
    MdxFile(const MdxFile&) = delete;
    MdxFile& operator=(const MdxFile&) = delete;

    const std::string& path() const;

    // The tag of that name, compared without regard to case.
    std::optional<MdxTag> findTag(std::string_view name) const;

    // The tag's entries (1-based record numbers and their stored keys),
    // walked in key order. Reads and checks every block of the tag: O(n).
    MdxEntries entriesInKeyOrder(const MdxTag& tag) const;
    std::vector<uint32_t> recordsInKeyOrder(const MdxTag& tag) const { return entriesInKeyOrder(tag).records; }
    // Visits, in key order, the tag's entries whose keys `keys` admits
    // (keys of tag.keyLength bytes), until `visit` answers true; answers
    // whether it did. Reads and checks the header and the blocks on the way
    // down to those keys only: O(log n) for the entries of one key.
    bool visitEntries(const MdxTag& tag, const BytePattern& keys, const MdxEntryVisit& visit) const;

    // Adds or removes one entry; `key` is exactly tag.keyLength bytes.
    // Removing an entry that is not there is a DatabaseError. Each reads and
    // checks the header and the blocks on the entry's way down from the root
    // (and the siblings a merge leans on): O(log n). Damage elsewhere in the
    // tree is not looked for; the next recordsInKeyOrder finds it.
    void insertKey(const MdxTag& tag, std::string_view key, uint32_t recno);
    void removeKey(const MdxTag& tag, std::string_view key, uint32_t recno);
    // Moves the record's entry from `oldKey` to `newKey` as one change: when
    // a write fails, the index is left with neither half of it.
    void replaceKey(const MdxTag& tag, std::string_view oldKey, std::string_view newKey, uint32_t recno);

    // Waits until every change made so far has reached the disk.
    void sync();

    // Re-reads the header and tag table after another process may have
    // changed the file.
    void reload();

    // Writes a new index holding one empty character tag, readable and
    // writable by its owner only; fails if the file exists.
    static void create(const std::string& path, const std::string& tableFileName, const std::string& tagName,
                       const std::string& expression, uint16_t keyLength, uint8_t languageDriver);
    // The same through `fd`, a new, empty file open for reading and writing
    // that `path` names, and opens the index through that descriptor, which
    // the returned index owns from now on (it is closed also on failure).
    // Nothing reopens the file by its name in between.
    static std::unique_ptr<MdxFile> createThrough(int fd, const std::string& path, const std::string& tableFileName,
                                                  const std::string& tagName, const std::string& expression,
                                                  uint16_t keyLength, uint8_t languageDriver, MdxDurability durability);

private:
    struct Impl;
    MdxFile(const std::string& path, int fd, MdxDurability durability);
    std::unique_ptr<Impl> d;
};

} // namespace quorvane
