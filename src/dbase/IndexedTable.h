#pragma once

#include "dbase/BytePattern.h"
#include "dbase/FileAccess.h"
#include "dbase/KeyExpression.h"
#include "dbase/MdxFile.h"
#include "errors/Failure.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane {

class DbfFile;
class DatabaseError;
class IndexReplacement;

// A dBase table file and its production index, kept in agreement with each
// other and with what other processes write to them: the records as last
// read, the rows in the order of one tag of the index (put right, or sorted
// around, when the index does not match the records), and the changes that
// write a record and its key in an order a crash cannot turn into a lie.
//
// Every process that shares the file locks bytes of it that lie far past any
// real table's end, so they never cover data another dBase program might
// lock, and the OS drops them when a process dies: the byte `lockByte` while
// it changes the file's structure (appends, index updates) or reads it
// whole, the byte `lockByte + n` while record n is edited.
class IndexedTable {
public:
    // The tag that orders the rows, and the column a new table's index keys
    // that tag on (used when the index's header cannot be read).
    struct OrderingTag {
        std::string_view name;
        std::string_view column;
    };

    // The table's structure lock, waited for a bounded time: a process that
    // hangs while holding it, or a network file system that stalls, must not
    // stall every later change for ever.
    class Lock {
    public:
        Lock(const IndexedTable& table, bool exclusive, std::chrono::milliseconds patience);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        int fd_;
        std::uint64_t byte_;
    };

    IndexedTable(const std::string& path, bool forWriting, std::uint64_t lockByte);
    ~IndexedTable();
    IndexedTable(const IndexedTable&) = delete;
    IndexedTable& operator=(const IndexedTable&) = delete;

    const DbfFile& file() const { return *dbf_; }

    // Reads the records and opens the index on `ordering` (none when its
    // column is missing), and answers the live records in its order. Only
    // when `repair` is set are the files put right: an index we cannot keep
    // disowned, one that disagrees rebuilt, a crash's uncounted tail dropped.
    // The caller holds the lock.
    std::vector<uint32_t> load(const OrderingTag& ordering, bool repair);
    // Reads every record again and answers the live ones in index order,
    // under the caller's lock.
    std::vector<uint32_t> reload();

    // A record found through the index alone, and its bytes as read: they
    // may be secret to the caller, who disposes of them.
    struct Sought {
        uint32_t recno = 0;
        std::string bytes;
    };
    // The first record, in the order of the ordering tag, that the index
    // lists under a key of a value `values` holds (values of the ordering
    // column) and that `wanted` takes, as load() would order it: reads the
    // header, the index's blocks on the way to those keys and the records
    // they list, each checked as load() checks it, and nothing else. None
    // whenever the index cannot answer for the whole table: no index, or
    // none load() would use; a damaged block on the way; an entry whose
    // record is deleted, past the count or gives another key; no record
    // wanted. Writes nothing; the caller holds the lock.
    std::optional<Sought> seek(const OrderingTag& ordering, const BytePattern& values,
                               const std::function<bool(std::string_view record)>& wanted);

    // What the last reading of a reader left out as damage, once for all of
    // it; none when it left nothing out. A writer refuses such a table.
    const std::optional<Failure>& leftOut() const { return leftOut_; }

    uint32_t recordCount() const { return recordCount_; }
    int liveCount() const { return live_; }
    std::string_view record(uint32_t recno) const;
    bool deleted(uint32_t recno) const { return record(recno)[0] == '*'; }
    // Reads record `recno` from the file again (before it is edited) into
    // the records as last read, and answers it as read: its bytes may be
    // secret to the caller, who disposes of them.
    std::string rereadRecord(uint32_t recno);

    // Rows are ordered by the tag's key (the index itself may be damaged,
    // and a reader then orders them in memory).
    bool keyed() const { return tag_ && key_; }
    std::string keyOf(std::string_view rec) const;

    // The changes, each under the caller's exclusive lock.
    uint32_t append(const std::string& bytes);
    void rewrite(uint32_t recno, const std::string& bytes);
    void markDeleted(uint32_t recno);

    // The lock of one record while it is edited.
    bool tryLockRecord(uint32_t recno) const;
    void unlockRecord(uint32_t recno) const;

private:
    void readRecords();
    using Listed = std::multimap<uint32_t, std::string>::const_iterator;
    void takeInListedRecords();
    std::multimap<uint32_t, std::string> listedPastCount(uint32_t past);
    void takeInRecordsPastCount(const std::multimap<uint32_t, std::string>& listed);
    bool isRowPastCount(std::string_view rec, std::pair<Listed, Listed> entries) const;
    void putHeaderRight();
    void catchUp();
    void openIndex(const OrderingTag& ordering);
    bool adoptTag(std::optional<MdxTag> found);
    std::optional<KeyExpression> usableKey(const MdxTag& tag) const;
    std::optional<Sought> seekThrough(const MdxFile& mdx, const MdxTag& tag, const KeyExpression& key,
                                      const BytePattern& values,
                                      const std::function<bool(std::string_view)>& wanted) const;
    void openIndexFile(const std::string& path);
    void followReplacedIndex();
    std::optional<MdxTag> tagOnColumn(const OrderingTag& ordering) const;
    std::optional<std::vector<uint32_t>> agreeingIndexOrder();
    void dropIndex();
    void orderWithoutIndexFile(const OrderingTag& ordering);
    bool mayOrderWithout(const DatabaseError& error) const;
    void disownIndex();
    std::vector<uint32_t> storedOrder() const;
    std::vector<uint32_t> liveInIndexOrder();
    std::vector<uint32_t> sortedByKey() const;
    bool indexAgrees(const MdxEntries& walked) const;
    void rebuildIndex(const std::vector<uint32_t>& sorted);
    void placeRebuiltIndex(IndexReplacement& replacement, const std::string& path);
    void updateIndex(const std::function<void()>& change);
    // Puts `old` back at the start of the record, in memory and in the file.
    void restoreRecord(uint32_t recno, std::string_view old);
    // Changes can be written to the index.
    bool indexUsable() const { return mdx_ && keyed(); }
    std::string_view keyField(std::string_view rec) const;

    std::unique_ptr<DbfFile> dbf_;
    std::uint64_t lockByte_;
    bool writable_ = false; // the files may be put right
    bool disownIndex_ = false; // the header is to stop announcing the index
    std::unique_ptr<MdxFile> mdx_;
    // The index file we have open, to notice another process replacing it.
    std::optional<FileAccess::Identity> mdxIdentity_;
    std::optional<MdxTag> tag_;
    std::optional<KeyExpression> key_;
    int keyColumn_ = -1; // the field `key_` reads, by position

    std::string records_; // every record of the file, as last read
    uint32_t recordCount_ = 0; // records in `records_`
    int live_ = 0; // records not marked deleted
    std::optional<Failure> leftOut_; // records past the count that a reader left out
};

} // namespace quorvane
