#include "dbase/IndexedTable.h"

#include "dbase/DbfFile.h"
#include "dbase/FileAccess.h"
#include "dbase/IndexReplacement.h"
#include "dbase/RecordLock.h"
#include "dbase/SecureWipe.h"
#include "errors/DatabaseError.h"
#include "text/AsciiCase.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace quorvane {
namespace {

// A record's old bytes, kept while its change is under way. They may hold a
// password in clear (a table saved so by another program): wiped when done.
class HeldRecord {
public:
    explicit HeldRecord(std::string_view bytes) : bytes_(bytes) {}
    ~HeldRecord() { secureWipe(bytes_.data(), bytes_.size()); }
    HeldRecord(const HeldRecord&) = delete;
    HeldRecord& operator=(const HeldRecord&) = delete;
    std::string_view bytes() const { return bytes_; }

private:
    std::string bytes_;
};

std::string indexPathFor(const std::string& tablePath) { return FileAccess::withoutExtension(tablePath) + ".mdx"; }

} // namespace

IndexedTable::Lock::Lock(const IndexedTable& table, bool exclusive, std::chrono::milliseconds patience)
    : fd_(table.dbf_->fd()), byte_(table.lockByte_)
{
    bool taken = exclusive ? RecordLock::lockExclusiveWithin(fd_, byte_, 1, patience)
                           : RecordLock::lockSharedWithin(fd_, byte_, 1, patience);
    if (!taken)
        throw DatabaseError({.kind = ErrorKind::Busy, .file = table.dbf_->path()});
}

IndexedTable::Lock::~Lock()
{
    try {
        RecordLock::unlock(fd_, byte_, 1);
    } catch (...) {
        // The lock goes with the descriptor at the latest.
    }
}

IndexedTable::IndexedTable(const std::string& path, bool forWriting, std::uint64_t lockByte)
    : dbf_(std::make_unique<DbfFile>(path, forWriting)), lockByte_(lockByte)
{
}

IndexedTable::~IndexedTable() = default;

std::vector<uint32_t> IndexedTable::load(const OrderingTag& ordering, bool repair)
{
    writable_ = repair;
    try {
        readRecords();
        if (dbf_->fieldIndex(ordering.column) >= 0)
            openIndex(ordering);
        takeInListedRecords();
        if (writable_)
            putHeaderRight();
        std::vector<uint32_t> order = liveInIndexOrder();
        if (writable_)
            dbf_->dropUnfinishedAppend();
        return order;
    } catch (const std::bad_alloc&) {
        dbf_->tooLarge();
    }
}

std::vector<uint32_t> IndexedTable::reload()
{
    try {
        readRecords();
        // A writer holds the lock alone here: rows the index lists past the
        // header's count are counted at once, as opening counts them.
        if (writable_)
            dbf_->adoptRecords(recordCount_);
        return liveInIndexOrder();
    } catch (const std::bad_alloc&) {
        dbf_->tooLarge();
    }
}

// Everything opening found to put right in the table's header, written only
// once nothing is left that makes it refuse the table: a refused table is
// left exactly as it was.
void IndexedTable::putHeaderRight()
{
    dbf_->checkUncountedTail(recordCount_);
    dbf_->adoptRecords(recordCount_);
    if (disownIndex_)
        dbf_->dropProductionIndexFlag();
    disownIndex_ = false;
}

std::string_view IndexedTable::record(uint32_t recno) const
{
    return std::string_view(records_).substr((recno - 1) * dbf_->recordLength(), dbf_->recordLength());
}

std::string_view IndexedTable::keyField(std::string_view rec) const
{
    const DbfField& fd = dbf_->fields()[static_cast<std::size_t>(keyColumn_)];
    return rec.substr(fd.offset, fd.length);
}

std::string IndexedTable::keyOf(std::string_view rec) const { return key_->evaluate(keyField(rec), tag_->keyLength); }

std::string IndexedTable::rereadRecord(uint32_t recno)
{
    std::string fresh = dbf_->readRecord(recno);
    records_.replace((recno - 1) * dbf_->recordLength(), fresh.size(), fresh);
    return fresh;
}

bool IndexedTable::tryLockRecord(uint32_t recno) const
{
    return RecordLock::tryLockExclusive(dbf_->fd(), lockByte_ + recno, 1);
}

void IndexedTable::unlockRecord(uint32_t recno) const { RecordLock::unlock(dbf_->fd(), lockByte_ + recno, 1); }

uint32_t IndexedTable::append(const std::string& bytes)
{
    catchUp();
    // Record and count first, index after: a crash in between leaves a live
    // record the index lacks, which opening notices.
    uint32_t recno = dbf_->appendRecord(bytes);
    records_ += bytes;
    recordCount_ = recno;
    live_ += 1;
    try {
        updateIndex([&] { mdx_->insertKey(*tag_, keyOf(bytes), recno); });
    } catch (...) {
        // An add that reports failure must leave no row: a retry would
        // otherwise save it twice.
        dbf_->takeBackAppends(recno - 1);
        records_.resize((recno - 1) * dbf_->recordLength());
        recordCount_ = recno - 1;
        live_ -= 1;
        throw;
    }
    return recno;
}

// Puts back the record as it was before a change whose index update failed:
// the change is reported as failed, so it must not stay half made.
void IndexedTable::restoreRecord(uint32_t recno, std::string_view old)
{
    records_.replace((recno - 1) * dbf_->recordLength(), old.size(), old);
    try {
        dbf_->writeRecord(recno, record(recno));
    } catch (const DatabaseError&) {
        // Left as a crash between record and key would leave it, which the
        // next opening mends; the first failure is the one to report.
    }
}

void IndexedTable::rewrite(uint32_t recno, const std::string& bytes)
{
    catchUp();
    std::string oldKey = indexUsable() ? keyOf(record(recno)) : std::string();
    if (!indexUsable() || keyOf(bytes) == oldKey) {
        dbf_->writeRecord(recno, bytes);
        records_.replace((recno - 1) * dbf_->recordLength(), bytes.size(), bytes);
        return;
    }
    const HeldRecord old(record(recno));
    dbf_->writeRecord(recno, bytes);
    records_.replace((recno - 1) * dbf_->recordLength(), bytes.size(), bytes);
    try {
        updateIndex([&] { mdx_->replaceKey(*tag_, oldKey, keyOf(bytes), recno); });
    } catch (...) {
        restoreRecord(recno, old.bytes());
        throw;
    }
}

void IndexedTable::markDeleted(uint32_t recno)
{
    std::string oldKey = indexUsable() ? keyOf(record(recno)) : std::string();
    // Mark first, index after: a crash in between leaves a dead record in
    // the index, which opening notices.
    const char oldMark = record(recno)[0];
    dbf_->markDeleted(recno);
    records_[(recno - 1) * dbf_->recordLength()] = '*';
    live_ -= 1;
    try {
        updateIndex([&] { mdx_->removeKey(*tag_, oldKey, recno); });
    } catch (...) {
        restoreRecord(recno, std::string_view(&oldMark, 1));
        live_ += 1;
        throw;
    }
}

void IndexedTable::readRecords()
{
    dbf_->reloadHeader();
    // Room for the rows this run may add, so the first append does not copy
    // every record.
    records_ = dbf_->readAllRecords(64);
    recordCount_ = dbf_->recordCount();
    leftOut_.reset();
    takeInListedRecords();
}

// Records past the header's count that the index lists are rows: every
// writer counts a record before it indexes it, so only a header whose count
// another program damaged leaves them there. They are taken in, up to the
// last one listed (a deleted one between them is not listed, and is taken
// in too); a writer then counts them in the header (putHeaderRight,
// catchUp). What an unfinished append leaves is never listed. Runs under
// the table lock, so no append of ours is under way.
void IndexedTable::takeInListedRecords()
{
    uint32_t past = mdx_ && keyed() ? dbf_->wholeRecordsPastCount() : 0;
    if (past > 0)
        takeInRecordsPastCount(listedPastCount(past));
    live_ = 0;
    for (uint32_t r = 1; r <= recordCount_; ++r)
        live_ += deleted(r) ? 0 : 1;
}

// The keys the index lists the first `past` records after the counted ones
// under, by record; none when the index cannot be read as one.
std::multimap<uint32_t, std::string> IndexedTable::listedPastCount(uint32_t past)
{
    std::multimap<uint32_t, std::string> listed;
    try {
        // Another process may have changed the index since we read its
        // header.
        mdx_->reload();
        MdxEntries entries = mdx_->entriesInKeyOrder(*tag_);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            uint32_t r = entries.records[i];
            if (r > recordCount_ && r - recordCount_ <= past)
                listed.emplace(r, entries.key(i));
        }
    } catch (const DatabaseError& error) {
        // An index we cannot read lists nothing.
        if (error.kind() != ErrorKind::DamagedIndex)
            throw;
    }
    return listed;
}

// Takes in the records up to the last one `listed`. Any of them that is no
// row (isRowPastCount) was never written as one, by us or by dBase: a
// crafted or damaged file. A writer refuses the table then, changing
// nothing, rather than count such records for good; a reader leaves them
// out, holding them as deleted (it never writes them back), and says so
// (leftOut).
void IndexedTable::takeInRecordsPastCount(const std::multimap<uint32_t, std::string>& listed)
{
    if (listed.empty())
        return;
    const uint32_t last = listed.rbegin()->first;
    const std::size_t length = dbf_->recordLength();
    std::string more = dbf_->readRecordsPastCount(last - recordCount_);
    std::size_t damaged = 0;
    for (uint32_t r = recordCount_ + 1; r <= last; ++r) {
        const std::size_t at = (r - recordCount_ - 1) * length;
        if (isRowPastCount(std::string_view(more).substr(at, length), listed.equal_range(r)))
            continue;
        more[at] = '*';
        damaged += 1;
    }
    if (damaged > 0) {
        Failure failure{.kind = ErrorKind::DamagedTable,
                        .file = dbf_->path(),
                        .problem = writable_ ? Problem::DamagedPastCount : Problem::DamagedPastCountLeftOut,
                        .number = recordCount_,
                        .limit = damaged};
        if (writable_)
            throw DatabaseError(std::move(failure));
        leftOut_ = std::move(failure);
    }
    records_ += more;
    recordCount_ = last;
}

// A record past the count is a row when it starts with a deletion flag and,
// unless deleted, the index lists it under the key it gives.
bool IndexedTable::isRowPastCount(std::string_view rec, std::pair<Listed, Listed> entries) const
{
    if (!DbfFile::hasDeletionFlag(rec))
        return false;
    if (rec[0] == '*')
        return true;
    for (Listed e = entries.first; e != entries.second; ++e)
        if (key_->gives(keyField(rec), e->second))
            return true;
    return false;
}

// Another process may have appended since we read the file: take in the new
// records before we add ours after them. Records we hold that the header no
// longer counts (a count another program damaged since) are counted again,
// so that ours never lands on them.
void IndexedTable::catchUp()
{
    dbf_->reloadHeader();
    dbf_->adoptRecords(recordCount_);
    if (dbf_->recordCount() <= recordCount_)
        return;
    std::string more = dbf_->readRecordsFrom(recordCount_ + 1);
    records_ += more;
    uint32_t first = recordCount_ + 1;
    recordCount_ = dbf_->recordCount();
    for (uint32_t r = first; r <= recordCount_; ++r)
        live_ += deleted(r) ? 0 : 1;
}

void IndexedTable::openIndex(const OrderingTag& ordering)
{
    dropIndex();
    if (!dbf_->announcesProductionIndex())
        return;
    std::string path = indexPathFor(dbf_->path());
    if (!FileAccess::exists(path)) {
        // Later openings should not look for it again.
        disownIndex_ = writable_;
        return;
    }
    try {
        openIndexFile(path);
    } catch (const DatabaseError& error) {
        // Its header cannot be read, and with it its tags: the rows are
        // ordered as a new table's index orders them, and a writer rebuilds
        // the index so (see liveInIndexOrder).
        if (!mayOrderWithout(error))
            throw;
        orderWithoutIndexFile(ordering);
        return;
    }
    // A tag we cannot keep right is one no reader may trust.
    if (!adoptTag(mdx_->findTag(ordering.name)))
        disownIndex();
}

// Whether the rows may be ordered without the index file that failed so: a
// damaged one, always. One this user may not open is ordered around the same
// way by a reader; a writer could not keep it right, nor put another in its
// place without taking it from its owner, and says so.
bool IndexedTable::mayOrderWithout(const DatabaseError& error) const
{
    return error.kind() == ErrorKind::DamagedIndex || (error.kind() == ErrorKind::AccessDenied && !writable_);
}

// The rows are ordered as a new table's index orders them, by the ordering
// tag on its column.
void IndexedTable::orderWithoutIndexFile(const OrderingTag& ordering)
{
    mdx_.reset();
    mdxIdentity_.reset();
    std::optional<MdxTag> fallback = tagOnColumn(ordering);
    if (!fallback || !adoptTag(fallback))
        disownIndex();
}

// Forgets the index and, for a writer, tells later openings not to use it
// (see putHeaderRight).
void IndexedTable::disownIndex()
{
    dropIndex();
    disownIndex_ = writable_;
}

// Takes the tag when its key is one we evaluate; false for a tag we cannot
// keep, true also when there is no such tag at all (then rows keep their
// stored order and the index is left alone).
bool IndexedTable::adoptTag(std::optional<MdxTag> found)
{
    tag_ = std::move(found);
    key_.reset();
    if (!tag_)
        return true;
    key_ = usableKey(*tag_);
    if (!key_)
        return false;
    keyColumn_ = dbf_->fieldIndex(key_->fieldName());
    return true;
}

// The tag's key, when it is one we evaluate: of characters, on a field.
std::optional<KeyExpression> IndexedTable::usableKey(const MdxTag& tag) const
{
    std::vector<std::string> names;
    for (const auto& f : dbf_->fields())
        names.push_back(f.name);
    std::optional<KeyExpression> key = KeyExpression::parse(tag.expression, names);
    if (tag.keyType != 'C')
        return std::nullopt;
    return key;
}

std::optional<IndexedTable::Sought> IndexedTable::seek(const OrderingTag& ordering, const BytePattern& values,
                                                       const std::function<bool(std::string_view)>& wanted)
{
    try {
        // Another process may have appended since the file was opened.
        dbf_->reloadHeader();
        const int column = dbf_->fieldIndex(ordering.column);
        if (column < 0 || !dbf_->announcesProductionIndex() ||
            values.length() != dbf_->fields()[static_cast<std::size_t>(column)].length)
            return std::nullopt;
        const MdxFile mdx(indexPathFor(dbf_->path()), false);
        const std::optional<MdxTag> tag = mdx.findTag(ordering.name);
        const std::optional<KeyExpression> key = tag ? usableKey(*tag) : std::nullopt;
        if (!key || dbf_->fieldIndex(key->fieldName()) != column)
            return std::nullopt;
        return seekThrough(mdx, *tag, *key, values, wanted);
    } catch (const DatabaseError&) {
        // Left to a whole reading: it orders the rows without an index it
        // cannot read, and reports what it finds wrong with the table.
        return std::nullopt;
    }
}

// Each record the index lists under a key sought must be a live row that
// gives that key, as opening checks every entry: anything else means an
// index that does not match the table, which load() would not follow.
std::optional<IndexedTable::Sought> IndexedTable::seekThrough(const MdxFile& mdx, const MdxTag& tag,
                                                              const KeyExpression& key, const BytePattern& values,
                                                              const std::function<bool(std::string_view)>& wanted) const
{
    const DbfField& field = dbf_->fields()[static_cast<std::size_t>(dbf_->fieldIndex(key.fieldName()))];
    std::optional<Sought> found;
    bool agrees = true;
    mdx.visitEntries(tag, key.keys(values, tag.keyLength), [&](uint32_t recno, std::string_view listed) {
        if (recno > dbf_->recordCount()) {
            agrees = false;
            return true;
        }
        std::string rec = dbf_->readRecord(recno);
        if (rec[0] == '*' || !key.gives(std::string_view(rec).substr(field.offset, field.length), listed))
            agrees = false;
        else if (wanted(rec))
            found = Sought{recno, std::move(rec)};
        secureWipe(rec.data(), rec.size());
        return found || !agrees;
    });
    if (!agrees)
        return std::nullopt;
    return found;
}

void IndexedTable::openIndexFile(const std::string& path)
{
    mdx_.reset();
    mdxIdentity_.reset();
    mdx_ = std::make_unique<MdxFile>(path, writable_);
    mdxIdentity_ = FileAccess::identity(path);
}

// Another process that rebuilt the index put a new file in the old one's
// place; ours would then be read and written where nobody looks. Runs under
// the table lock, as every rebuild does.
void IndexedTable::followReplacedIndex()
{
    if (!mdx_ || FileAccess::identity(mdx_->path()) == mdxIdentity_)
        return;
    std::string path = mdx_->path();
    openIndexFile(path);
    if (tag_)
        adoptTag(mdx_->findTag(tag_->name));
}

// The ordering tag on its column, as a new table's index makes it; none when
// that column cannot be a key.
std::optional<MdxTag> IndexedTable::tagOnColumn(const OrderingTag& ordering) const
{
    constexpr std::size_t kLongestKey = 100;
    const DbfField& f = dbf_->fields()[static_cast<std::size_t>(dbf_->fieldIndex(ordering.column))];
    if (f.type != 'C' || f.length > kLongestKey)
        return std::nullopt;
    MdxTag t;
    t.name = std::string(ordering.name);
    t.expression = inAsciiCapitals(ordering.column);
    t.keyType = 'C';
    t.keyLength = f.length;
    return t;
}

// The live records in the order of the index as the file holds it now, when
// the index agrees with the table. None when it disagrees or cannot be read
// as an index at all: it is derived from the table, so either way the caller
// orders the rows itself (and a writer rebuilds it).
std::optional<std::vector<uint32_t>> IndexedTable::agreeingIndexOrder()
{
    try {
        followReplacedIndex();
        if (!mdx_ || !keyed())
            return std::nullopt;
        mdx_->reload();
        MdxEntries walked = mdx_->entriesInKeyOrder(*tag_);
        if (indexAgrees(walked))
            return std::move(walked.records);
    } catch (const DatabaseError& error) {
        // Another user's process may have put an index we may not open in
        // its place.
        if (!mayOrderWithout(error))
            throw;
    }
    return std::nullopt;
}

void IndexedTable::dropIndex()
{
    mdx_.reset();
    mdxIdentity_.reset();
    tag_.reset();
    key_.reset();
}

std::vector<uint32_t> IndexedTable::sortedByKey() const
{
    std::vector<uint32_t> out;
    std::vector<std::string> keys(recordCount_ + 1);
    for (uint32_t r = 1; r <= recordCount_; ++r)
        if (!deleted(r)) {
            out.push_back(r);
            keys[r] = keyOf(record(r));
        }
    std::stable_sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    return out;
}

// The index must list every live record once, no other, in key order, each
// under the key its record gives now. A crash between writing a record and
// its key leaves it otherwise: a record missing or listed twice, or listed
// under its old key, which would place it wrongly and hide it from a later
// change of that row's key.
//
// The records are visited in the order they lie in the file, not in the
// index's: on a large table that order reads memory front to back instead
// of jumping across it once per entry.
bool IndexedTable::indexAgrees(const MdxEntries& walked) const
{
    if (walked.size() != static_cast<std::size_t>(live_))
        return false;
    for (std::size_t i = 1; i < walked.size(); ++i)
        if (walked.key(i) < walked.key(i - 1))
            return false;
    constexpr uint32_t kNotListed = UINT32_MAX;
    std::vector<uint32_t> entryOf(recordCount_ + 1, kNotListed);
    for (std::size_t i = 0; i < walked.size(); ++i) {
        uint32_t r = walked.records[i];
        if (r == 0 || r > recordCount_ || entryOf[r] != kNotListed)
            return false;
        entryOf[r] = static_cast<uint32_t>(i);
    }
    for (uint32_t r = 1; r <= recordCount_; ++r) {
        bool listed = entryOf[r] != kNotListed;
        if (deleted(r) ? listed : !listed || !key_->gives(keyField(record(r)), walked.key(entryOf[r])))
            return false;
    }
    return true;
}

// Writes a new index from the records as held now and puts it in the old
// one's place (see IndexReplacement), then follows it.
void IndexedTable::rebuildIndex(const std::vector<uint32_t>& sorted)
{
    std::string path = indexPathFor(dbf_->path());
    std::string tagName = tag_->name;
    {
        IndexReplacement replacement(*dbf_, path, *tag_);
        for (uint32_t r : sorted)
            replacement.index().insertKey(replacement.tag(), keyOf(record(r)), r);
        placeRebuiltIndex(replacement, path);
    }
    openIndexFile(path);
    tag_ = mdx_->findTag(tagName);
}

// Where a rename cannot replace a file that is open (Windows without POSIX
// semantics on the volume), our own handle of the old index would stop it:
// it is closed first, and opened again when the new index cannot take its
// place after all.
void IndexedTable::placeRebuiltIndex(IndexReplacement& replacement, const std::string& path)
{
    const bool hadIndex = mdx_ != nullptr;
    mdx_.reset();
    mdxIdentity_.reset();
    try {
        replacement.putInPlace();
    } catch (...) {
        if (hadIndex)
            openIndexFile(path);
        throw;
    }
}

std::vector<uint32_t> IndexedTable::storedOrder() const
{
    std::vector<uint32_t> stored;
    for (uint32_t r = 1; r <= recordCount_; ++r)
        if (!deleted(r))
            stored.push_back(r);
    return stored;
}

std::vector<uint32_t> IndexedTable::liveInIndexOrder()
{
    if (mdx_ && keyed())
        if (auto agreed = agreeingIndexOrder())
            return std::move(*agreed);
    // Following a replaced index may have found it without the tag.
    if (!keyed())
        return storedOrder();
    // A reader only sorts; a writer also puts the index right.
    std::vector<uint32_t> sorted = sortedByKey();
    if (writable_)
        rebuildIndex(sorted);
    return sorted;
}

// Runs an index change; an index that turns out not to match the table
// (another program's crash, say) is rebuilt from the records as the file
// holds them now, other processes' changes included. A write that failed (a
// full disk, an I/O error) is no sign of that: the index is left as it was
// (MdxBlockFile::apply) and the failure goes to the caller, who takes the
// change back; a rebuild would only fail the same way after more writes.
void IndexedTable::updateIndex(const std::function<void()>& change)
{
    if (!indexUsable())
        return;
    try {
        followReplacedIndex();
        if (!tag_)
            return dropIndex();
        mdx_->reload();
        tag_ = mdx_->findTag(tag_->name);
        if (!tag_)
            return dropIndex();
        change();
    } catch (const DatabaseError& error) {
        if (error.kind() == ErrorKind::Io)
            throw;
        if (!tag_)
            return dropIndex();
        readRecords();
        rebuildIndex(sortedByKey());
    }
}

} // namespace quorvane
