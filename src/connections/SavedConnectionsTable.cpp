#include "connections/SavedConnectionsTable.h"

#include "dbase/DbfFile.h"
#include "connections/DescriptionMatch.h"
#include "dbase/KeyExpression.h"
#include "dbase/MdxFile.h"
#include "connections/PasswordKeyStore.h"
#include "connections/PasswordVault.h"
#include "connections/UnreadablePasswordError.h"
#include "dbase/RecordLock.h"
#include "dbase/TextCodec.h"
#include "errors/DatabaseError.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

// Columns every saved-connections table must have, in the order their absence
// is reported.
constexpr std::array<std::string_view, 7> kColumns = {"descr", "host", "port", "user",
                                                      "pass", "database", "dbtype"};
enum Column { Descr, Host, Port, User, Pass, Database, Dbtype };

// Byte ranges two copies of the program lock on list.srv. They lie far past
// any real table's end, so they never cover data another dBase program might
// lock, and the OS drops them when a process dies. The byte at kLockBase
// guards changes to the file's structure (appends, index updates); the byte
// at kLockBase + n is the lock of record n while it is edited.
constexpr uint64_t kLockBase = 0x40000000;

class TableLock {
public:
    TableLock(int fd, bool exclusive) : fd_(fd)
    {
        if (exclusive)
            RecordLock::lockExclusive(fd_, kLockBase, 1);
        else
            RecordLock::lockShared(fd_, kLockBase, 1);
    }
    ~TableLock()
    {
        try {
            RecordLock::unlock(fd_, kLockBase, 1);
        } catch (...) {
            // The lock goes with the descriptor at the latest.
        }
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    int fd_;
};

std::string fieldNotFound(std::string_view column)
{
    return "dbsrv : Field not found : \"" + std::string(column) + "\"";
}

std::string trimBlanks(std::string_view s)
{
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    std::size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

std::optional<std::pair<dev_t, ino_t>> fileIdentity(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}

// The rebuilt index gets the table's permissions (it holds the
// descriptions, and a new file would get the umask's) and reaches the disk
// before it takes the old one's place.
void settleRebuiltIndex(const std::string& fresh, int tableFd)
{
    int fd = ::open(fresh.c_str(), O_RDWR | O_CLOEXEC);
    struct stat table{};
    bool done = fd >= 0 && ::fstat(tableFd, &table) == 0 && ::fchmod(fd, table.st_mode & 07777) == 0 &&
                ::fsync(fd) == 0;
    int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!done)
        throw DatabaseError("Cannot rebuild the index \"" + fresh + "\": " + std::strerror(error) + ".");
}

std::string indexPathFor(const std::string& tablePath)
{
    return std::filesystem::path(tablePath).replace_extension(".mdx").string();
}

} // namespace

// A saved connection being edited or inserted: its record bytes as they will
// be stored, and the password in clear when it was set in this edit.
struct SavedConnectionsTable::Row {
    std::string bytes;
    std::optional<std::string> clearPassword;
};

struct SavedConnectionsTable::Impl {
    bool writable = false;
    std::unique_ptr<DbfFile> dbf;
    std::unique_ptr<MdxFile> mdx;
    // The index file we have open, to notice another process replacing it.
    std::optional<std::pair<dev_t, ino_t>> mdxIdentity;
    std::optional<MdxTag> tag;
    std::optional<KeyExpression> key;
    int keyColumn = -1; // the field `key` reads, by position
    std::unique_ptr<TextCodec> codec;
    mutable std::unique_ptr<PasswordVault> vault;
    std::array<int, kColumns.size()> columns{};
    std::string missingColumn;

    std::string records;        // every record of the file, as last read
    uint32_t recordCount = 0;   // records in `records`
    int live = 0;               // records not marked deleted
    std::vector<uint32_t> order; // presented records, in order
    std::optional<DescriptionMatch> narrowing;

    std::optional<Row> pending; // the row being edited or inserted
    int newRowPosition = -1;    // where a row being inserted is shown
    int currentBeforeInsert = -1;
    uint32_t lockedRecord = 0;

    std::string_view record(uint32_t recno) const
    {
        return std::string_view(records).substr((recno - 1) * dbf->recordLength(), dbf->recordLength());
    }
    bool deleted(uint32_t recno) const { return record(recno)[0] == '*'; }
    std::string_view field(std::string_view rec, int column) const
    {
        const DbfField& f = dbf->fields()[static_cast<std::size_t>(columns[static_cast<std::size_t>(column)])];
        return rec.substr(f.offset, f.length);
    }
    // The description without a copy where none is needed (see TextCodec).
    std::string_view description(std::string_view rec, std::string& storage) const
    {
        return columns[Descr] < 0 ? std::string_view() : codec->decode(field(rec, Descr), storage);
    }
    std::string description(std::string_view rec) const
    {
        std::string storage;
        return std::string(description(rec, storage));
    }
    bool indexUsable() const { return mdx && tag && key; }
    std::string_view keyField(std::string_view rec) const
    {
        const DbfField& fd = dbf->fields()[static_cast<std::size_t>(keyColumn)];
        return rec.substr(fd.offset, fd.length);
    }
    std::string keyOf(std::string_view rec) const { return key->evaluate(keyField(rec), tag->keyLength); }
    bool admitted(std::string_view rec) const
    {
        std::string storage;
        return !narrowing || narrowing->admits(description(rec, storage));
    }
    const PasswordVault& passwordVault() const
    {
        if (!vault)
            vault = std::make_unique<PasswordVault>(PasswordKeyStore::forThisUser().key());
        return *vault;
    }
    // The host and user a stored password is bound to.
    PasswordVault::Owner passwordOwner(std::string_view rec) const
    {
        const auto text = [&](Column c) { return columns[c] < 0 ? std::string() : codec->decode(field(rec, c)); };
        return {text(Host), text(User)};
    }
    // The record as the file holds it: while a row is edited, the password
    // still belongs to the host and user it was saved with.
    std::string_view storedRecord(std::string_view rec) const
    {
        return pending && lockedRecord != 0 ? record(lockedRecord) : rec;
    }

    void readRecords();
    void catchUp();
    void openIndex();
    bool adoptTag(std::optional<MdxTag> found);
    void openIndexFile(const std::string& path);
    void followReplacedIndex();
    MdxEntries walkIndex();
    void dropIndex();
    std::vector<uint32_t> liveInIndexOrder();
    std::vector<uint32_t> sortedByKey() const;
    void keepAdmitted();
    bool indexAgrees(const MdxEntries& walked) const;
    void rebuildIndex(const std::vector<uint32_t>& sorted);
    void updateIndex(const std::function<void()>& change);
    int orderPosition(uint32_t recno) const;
    int insertPosition(uint32_t recno) const;
};

void SavedConnectionsTable::Impl::readRecords()
{
    dbf->reloadHeader();
    // Room for the rows this run may add, so the first append does not copy
    // every record.
    records = dbf->readAllRecords(64);
    recordCount = dbf->recordCount();
    live = 0;
    for (uint32_t r = 1; r <= recordCount; ++r)
        live += deleted(r) ? 0 : 1;
}

// Another copy of the program may have appended since we read the file:
// take in the new records before we add ours after them.
void SavedConnectionsTable::Impl::catchUp()
{
    dbf->reloadHeader();
    if (dbf->recordCount() <= recordCount)
        return;
    std::string more = dbf->readRecordsFrom(recordCount + 1);
    records += more;
    uint32_t first = recordCount + 1;
    recordCount = dbf->recordCount();
    for (uint32_t r = first; r <= recordCount; ++r)
        live += deleted(r) ? 0 : 1;
}

void SavedConnectionsTable::Impl::openIndex()
{
    dropIndex();
    if (!dbf->announcesProductionIndex())
        return;
    std::string path = indexPathFor(dbf->path());
    if (!std::filesystem::exists(path)) {
        // Later openings should not look for it again.
        if (writable)
            dbf->dropProductionIndexFlag();
        return;
    }
    openIndexFile(path);
    if (!adoptTag(mdx->findTag("DESCR"))) {
        // We cannot keep this tag's entries right, so no reader may trust it.
        dropIndex();
        if (writable)
            dbf->dropProductionIndexFlag();
    }
}

// Takes the tag when its key is one we evaluate; false for a tag we cannot
// keep, true also when there is no tag DESCR at all (then rows keep their
// stored order and the index is left alone).
bool SavedConnectionsTable::Impl::adoptTag(std::optional<MdxTag> found)
{
    tag = std::move(found);
    key.reset();
    if (!tag)
        return true;
    std::vector<std::string> names;
    for (const auto& f : dbf->fields())
        names.push_back(f.name);
    key = KeyExpression::parse(tag->expression, names);
    if (!key || tag->keyType != 'C') {
        key.reset();
        return false;
    }
    keyColumn = dbf->fieldIndex(key->fieldName());
    return true;
}

void SavedConnectionsTable::Impl::openIndexFile(const std::string& path)
{
    mdx.reset();
    mdxIdentity.reset();
    mdx = std::make_unique<MdxFile>(path, writable);
    mdxIdentity = fileIdentity(path);
}

// Another copy of the program that rebuilt the index put a new file in the
// old one's place; ours would then be read and written where nobody looks.
// Runs under the table lock, as every rebuild does.
void SavedConnectionsTable::Impl::followReplacedIndex()
{
    if (!mdx || fileIdentity(mdx->path()) == mdxIdentity)
        return;
    std::string path = mdx->path();
    openIndexFile(path);
    if (tag)
        adoptTag(mdx->findTag(tag->name));
}

// The tag's entries in its order as the index file holds them now. An
// index that cannot be read as one is refused by name: it is not ours to
// guess at.
MdxEntries SavedConnectionsTable::Impl::walkIndex()
{
    followReplacedIndex();
    mdx->reload();
    return mdx->entriesInKeyOrder(*tag);
}

void SavedConnectionsTable::Impl::dropIndex()
{
    mdx.reset();
    mdxIdentity.reset();
    tag.reset();
    key.reset();
}

std::vector<uint32_t> SavedConnectionsTable::Impl::sortedByKey() const
{
    std::vector<uint32_t> out;
    std::vector<std::string> keys(recordCount + 1);
    for (uint32_t r = 1; r <= recordCount; ++r)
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
// under its old description, which would place it wrongly and hide it from a
// later change of that row's key.
//
// The records are visited in the order they lie in the file, not in the
// index's: on a large table that order reads memory front to back instead
// of jumping across it once per entry.
bool SavedConnectionsTable::Impl::indexAgrees(const MdxEntries& walked) const
{
    if (walked.size() != static_cast<std::size_t>(live))
        return false;
    for (std::size_t i = 1; i < walked.size(); ++i)
        if (walked.key(i) < walked.key(i - 1))
            return false;
    constexpr uint32_t kNotListed = UINT32_MAX;
    std::vector<uint32_t> entryOf(recordCount + 1, kNotListed);
    for (std::size_t i = 0; i < walked.size(); ++i) {
        uint32_t r = walked.records[i];
        if (r == 0 || r > recordCount || entryOf[r] != kNotListed)
            return false;
        entryOf[r] = static_cast<uint32_t>(i);
    }
    for (uint32_t r = 1; r <= recordCount; ++r) {
        bool listed = entryOf[r] != kNotListed;
        if (deleted(r) ? listed : !listed || !key->gives(keyField(record(r)), walked.key(entryOf[r])))
            return false;
    }
    return true;
}

// Writes a new index beside the old one and puts it in its place with one
// rename, so that a crash leaves either index whole, never a part of one.
void SavedConnectionsTable::Impl::rebuildIndex(const std::vector<uint32_t>& sorted)
{
    std::string path = indexPathFor(dbf->path());
    MdxTag definition = *tag;
    std::string tableName = std::filesystem::path(dbf->path()).stem().string();
    std::string fresh = path + ".rebuild";
    std::filesystem::remove(fresh);
    MdxFile::create(fresh, tableName, definition.name, definition.expression, definition.keyLength,
                    dbf->languageDriver());
    {
        // The whole file is synced before it replaces the old one, so its
        // single writes need not wait for the disk.
        MdxFile rebuilt(fresh, true, MdxDurability::ProcessCrash);
        MdxTag t = *rebuilt.findTag(definition.name);
        for (uint32_t r : sorted)
            rebuilt.insertKey(t, keyOf(record(r)), r);
        rebuilt.sync();
    }
    settleRebuiltIndex(fresh, dbf->fd());
    std::filesystem::rename(fresh, path);
    openIndexFile(path);
    tag = mdx->findTag(definition.name);
}

std::vector<uint32_t> SavedConnectionsTable::Impl::liveInIndexOrder()
{
    if (!indexUsable()) {
        std::vector<uint32_t> stored;
        for (uint32_t r = 1; r <= recordCount; ++r)
            if (!deleted(r))
                stored.push_back(r);
        return stored;
    }
    MdxEntries walked = walkIndex();
    if (indexAgrees(walked))
        return std::move(walked.records);
    // A reader only sorts; a writer also puts the index right.
    std::vector<uint32_t> sorted = sortedByKey();
    if (writable)
        rebuildIndex(sorted);
    return sorted;
}

// Runs an index change; an index that turns out not to match the table
// (another program's crash, say) is rebuilt from the records as the file
// holds them now, other copies' changes included.
void SavedConnectionsTable::Impl::updateIndex(const std::function<void()>& change)
{
    if (!indexUsable())
        return;
    try {
        followReplacedIndex();
        mdx->reload();
        tag = mdx->findTag(tag->name);
        if (!tag)
            throw DatabaseError("the tag is gone");
        change();
    } catch (const DatabaseError&) {
        if (!tag)
            return dropIndex();
        readRecords();
        rebuildIndex(sortedByKey());
    }
}

// Decides for each record in file order (see indexAgrees), then keeps the
// presented rows whose record passed.
void SavedConnectionsTable::Impl::keepAdmitted()
{
    std::vector<bool> passes(recordCount + 1, false);
    for (uint32_t r = 1; r <= recordCount; ++r)
        passes[r] = !deleted(r) && admitted(record(r));
    std::erase_if(order, [&](uint32_t r) { return !passes[r]; });
}

int SavedConnectionsTable::Impl::orderPosition(uint32_t recno) const
{
    auto it = std::find(order.begin(), order.end(), recno);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

// Where a saved record belongs among the presented ones: after the records
// with the same key, as the index places a new entry.
int SavedConnectionsTable::Impl::insertPosition(uint32_t recno) const
{
    if (!indexUsable())
        return static_cast<int>(std::upper_bound(order.begin(), order.end(), recno) - order.begin());
    std::string k = keyOf(record(recno));
    auto it = std::upper_bound(order.begin(), order.end(), k,
                               [&](const std::string& value, uint32_t r) { return value < keyOf(record(r)); });
    return static_cast<int>(it - order.begin());
}

// ---------------------------------------------------------------------------

SavedConnectionsTable::SavedConnectionsTable() : d(std::make_unique<Impl>()) {}

SavedConnectionsTable::~SavedConnectionsTable()
{
    if (d->lockedRecord && d->dbf)
        RecordLock::unlock(d->dbf->fd(), kLockBase + d->lockedRecord, 1);
}

void SavedConnectionsTable::setFileName(std::string path)
{
    close();
    fileName_ = std::move(path);
}

bool SavedConnectionsTable::indexed() const { return d->indexUsable(); }

void SavedConnectionsTable::open()
{
    close();
    d->dbf = std::make_unique<DbfFile>(fileName_, !readOnly_);
    d->codec = std::make_unique<TextCodec>(d->dbf->languageDriver());
    d->missingColumn.clear();
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        d->columns[i] = d->dbf->fieldIndex(kColumns[i]);
        if (d->columns[i] < 0 && d->missingColumn.empty())
            d->missingColumn = kColumns[i];
    }
    // Opening puts the files right (a crash's uncounted tail, an index we
    // cannot keep) only when it succeeds: a table it refuses, a missing
    // column included, is left exactly as it was.
    d->writable = !readOnly_ && d->missingColumn.empty();
    try {
        TableLock lock(d->dbf->fd(), !readOnly_);
        d->readRecords();
        if (d->columns[Descr] >= 0)
            d->openIndex();
        d->order = d->liveInIndexOrder();
        if (d->writable)
            d->dbf->dropUncountedTail();
    } catch (...) {
        d->dbf.reset();
        d->mdx.reset();
        throw;
    }
    state_ = State::Browse;
    current_ = d->order.empty() ? -1 : 0;
    bof_ = true;
    eof_ = d->order.empty();
    // A table that lacks a column stays open, but nothing may read its rows
    // as saved connections: report it before the first row is applied.
    if (!d->missingColumn.empty()) {
        notify();
        throw DatabaseError(fieldNotFound(d->missingColumn));
    }
    scrolled();
}

void SavedConnectionsTable::close()
{
    if (d->lockedRecord && d->dbf)
        RecordLock::unlock(d->dbf->fd(), kLockBase + d->lockedRecord, 1);
    d = std::make_unique<Impl>();
    state_ = State::Inactive;
    current_ = -1;
    bof_ = eof_ = true;
    modified_ = false;
    notify();
}

int SavedConnectionsTable::presentedCount() const
{
    return static_cast<int>(d->order.size()) + (state_ == State::Insert ? 1 : 0);
}

std::string SavedConnectionsTable::descriptionAt(int index) const
{
    if (!active() || index < 0 || index >= presentedCount())
        return {};
    if (state_ == State::Insert) {
        if (index == d->newRowPosition)
            return d->description(d->pending->bytes);
        if (index > d->newRowPosition)
            --index;
    }
    if (state_ == State::Edit && index == current_)
        return d->description(d->pending->bytes);
    return d->description(d->record(d->order[static_cast<std::size_t>(index)]));
}

void SavedConnectionsTable::requireActive(std::string_view column) const
{
    if (!active())
        throw DatabaseError(fieldNotFound(column));
}

void SavedConnectionsTable::requireBrowsing(const char* what) const
{
    if (!active())
        throw DatabaseError(std::string("Cannot ") + what + ": the table dbsrv is not open.");
}

void SavedConnectionsTable::notify()
{
    if (DataChanged)
        DataChanged();
}

void SavedConnectionsTable::scrolled()
{
    notify();
    if (current_ >= 0 && AfterScroll)
        AfterScroll(*this);
}

// Moving on from a row saves it when it was changed and drops an untouched
// edit or new row.
void SavedConnectionsTable::leaveRow()
{
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    if (modified_)
        post();
    else
        cancel();
}

void SavedConnectionsTable::first()
{
    requireBrowsing("move");
    leaveRow();
    current_ = d->order.empty() ? -1 : 0;
    bof_ = true;
    eof_ = d->order.empty();
    scrolled();
}

void SavedConnectionsTable::last()
{
    requireBrowsing("move");
    leaveRow();
    current_ = static_cast<int>(d->order.size()) - 1;
    eof_ = true;
    bof_ = d->order.empty();
    scrolled();
}

void SavedConnectionsTable::prior()
{
    requireBrowsing("move");
    leaveRow();
    if (current_ > 0) {
        --current_;
        bof_ = eof_ = false;
    } else {
        bof_ = true;
    }
    scrolled();
}

void SavedConnectionsTable::next()
{
    requireBrowsing("move");
    leaveRow();
    if (current_ + 1 < static_cast<int>(d->order.size())) {
        ++current_;
        bof_ = eof_ = false;
    } else {
        eof_ = true;
    }
    scrolled();
}

void SavedConnectionsTable::moveTo(int index)
{
    requireBrowsing("move");
    if (index == current_ && state_ == State::Browse)
        return;
    leaveRow();
    if (index < 0 || index >= static_cast<int>(d->order.size()))
        return notify();
    current_ = index;
    bof_ = eof_ = false;
    scrolled();
}

bool SavedConnectionsTable::canModify() const { return active() && !readOnly_; }

void SavedConnectionsTable::beginNewRow(bool atEnd)
{
    requireBrowsing("insert");
    if (!canModify())
        throw DatabaseError("The table dbsrv is open for reading only.");
    leaveRow();
    d->currentBeforeInsert = current_;
    d->newRowPosition = atEnd || current_ < 0 ? static_cast<int>(d->order.size()) : current_;
    d->pending = Row{d->dbf->blankRecord(), std::nullopt};
    state_ = State::Insert;
    current_ = d->newRowPosition;
    modified_ = false;
    bof_ = eof_ = false;
    notify();
    if (AfterInsert)
        AfterInsert(*this);
    scrolled();
}

void SavedConnectionsTable::insert() { beginNewRow(false); }
void SavedConnectionsTable::append() { beginNewRow(true); }

void SavedConnectionsTable::edit()
{
    requireBrowsing("edit");
    if (state_ == State::Edit || state_ == State::Insert)
        return;
    if (current_ < 0)
        return append();
    if (!canModify())
        throw DatabaseError("The table dbsrv is open for reading only.");
    uint32_t recno = d->order[static_cast<std::size_t>(current_)];
    if (!RecordLock::tryLockExclusive(d->dbf->fd(), kLockBase + recno, 1))
        throw DatabaseError("Record locked.");
    d->lockedRecord = recno;
    try {
        // Edit what is in the file now, not what we read at opening.
        std::string fresh = d->dbf->readRecord(recno);
        d->records.replace((recno - 1) * d->dbf->recordLength(), fresh.size(), fresh);
    } catch (...) {
        RecordLock::unlock(d->dbf->fd(), kLockBase + recno, 1);
        d->lockedRecord = 0;
        throw;
    }
    d->pending = Row{std::string(d->record(recno)), std::nullopt};
    state_ = State::Edit;
    modified_ = false;
    notify();
}

void SavedConnectionsTable::post()
{
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    Row& row = *d->pending;
    std::string bytes = row.bytes;
    // The password is stored protected; a clear one read from the file is
    // protected now, an unreadable protected one stays as it is.
    if (d->columns[Pass] >= 0) {
        std::string stored = d->codec->decode(d->field(bytes, Pass));
        std::optional<std::string> clear = row.clearPassword;
        if (!clear && !stored.empty() && !PasswordVault::isProtected(stored))
            clear = stored;
        // A password that opens for the row's old host and user follows the
        // row to its new ones; one that does not stays as it is, unusable.
        const PasswordVault::Owner owner = d->passwordOwner(bytes);
        const PasswordVault::Owner before = d->passwordOwner(d->storedRecord(bytes));
        if (!clear && PasswordVault::isProtected(stored) && owner != before) {
            try {
                clear = d->passwordVault().reveal(stored, d->description(bytes), before);
            } catch (const UnreadablePasswordError&) {
            }
        }
        if (clear) {
            const DbfField& f = d->dbf->fields()[static_cast<std::size_t>(d->columns[Pass])];
            std::string protectedText = clear->empty() ? std::string() : d->passwordVault().protect(*clear, owner);
            if (protectedText.size() > f.length)
                throw DatabaseError("The protected password does not fit the column \"pass\" (" +
                                    std::to_string(f.length) + " bytes): the password is too long.");
            bytes.replace(f.offset, f.length, d->codec->encode(protectedText, f.length, "pass"));
        }
    }
    bool inserting = state_ == State::Insert;
    uint32_t recno = 0;
    {
        TableLock lock(d->dbf->fd(), true);
        d->catchUp();
        if (inserting) {
            // Record and count first, index after: a crash in between leaves
            // a live record the index lacks, which opening notices.
            recno = d->dbf->appendRecord(bytes);
            d->records += bytes;
            d->recordCount = recno;
            d->live += 1;
            d->updateIndex([&] { d->mdx->insertKey(*d->tag, d->keyOf(bytes), recno); });
        } else {
            recno = d->lockedRecord;
            std::string oldKey = d->indexUsable() ? d->keyOf(d->record(recno)) : std::string();
            d->dbf->writeRecord(recno, bytes);
            d->records.replace((recno - 1) * d->dbf->recordLength(), bytes.size(), bytes);
            if (d->indexUsable() && d->keyOf(bytes) != oldKey)
                d->updateIndex([&] {
                    d->mdx->removeKey(*d->tag, oldKey, recno);
                    d->mdx->insertKey(*d->tag, d->keyOf(bytes), recno);
                });
        }
    }
    if (!inserting) {
        RecordLock::unlock(d->dbf->fd(), kLockBase + recno, 1);
        d->lockedRecord = 0;
        d->order.erase(d->order.begin() + current_);
    }
    d->pending.reset();
    state_ = State::Browse;
    modified_ = false;
    // The saved row stays current where the order puts it; a row the
    // narrowing does not admit leaves the view.
    if (d->admitted(d->record(recno))) {
        int at = d->insertPosition(recno);
        d->order.insert(d->order.begin() + at, recno);
        current_ = at;
    } else {
        current_ = std::min(current_, static_cast<int>(d->order.size()) - 1);
    }
    bof_ = eof_ = false;
    notify();
}

void SavedConnectionsTable::cancel()
{
    if (state_ == State::Edit) {
        RecordLock::unlock(d->dbf->fd(), kLockBase + d->lockedRecord, 1);
        d->lockedRecord = 0;
    } else if (state_ == State::Insert) {
        current_ = d->currentBeforeInsert;
    } else {
        return;
    }
    d->pending.reset();
    state_ = State::Browse;
    modified_ = false;
    notify();
}

void SavedConnectionsTable::remove()
{
    requireBrowsing("delete");
    if (state_ == State::Insert)
        return cancel();
    if (current_ < 0)
        return;
    if (!canModify())
        throw DatabaseError("The table dbsrv is open for reading only.");
    uint32_t recno = d->order[static_cast<std::size_t>(current_)];
    bool ownLock = d->lockedRecord == recno;
    if (!ownLock && !RecordLock::tryLockExclusive(d->dbf->fd(), kLockBase + recno, 1))
        throw DatabaseError("Record locked.");
    try {
        TableLock lock(d->dbf->fd(), true);
        std::string oldKey = d->indexUsable() ? d->keyOf(d->record(recno)) : std::string();
        // Mark first, index after: a crash in between leaves a dead record in
        // the index, which opening notices.
        d->dbf->markDeleted(recno);
        d->records[(recno - 1) * d->dbf->recordLength()] = '*';
        d->live -= 1;
        d->updateIndex([&] { d->mdx->removeKey(*d->tag, oldKey, recno); });
    } catch (...) {
        RecordLock::unlock(d->dbf->fd(), kLockBase + recno, 1);
        d->lockedRecord = 0;
        throw;
    }
    RecordLock::unlock(d->dbf->fd(), kLockBase + recno, 1);
    d->lockedRecord = 0;
    d->pending.reset();
    state_ = State::Browse;
    modified_ = false;
    d->order.erase(d->order.begin() + current_);
    current_ = std::min(current_, static_cast<int>(d->order.size()) - 1);
    bof_ = current_ <= 0;
    eof_ = d->order.empty();
    notify();
    // Given for the row that is current now, also when none remains.
    if (AfterScroll)
        AfterScroll(*this);
}

void SavedConnectionsTable::refresh()
{
    requireBrowsing("refresh");
    leaveRow();
    uint32_t currentRecord = current_ >= 0 ? d->order[static_cast<std::size_t>(current_)] : 0;
    rebuildOrder();
    int at = currentRecord ? d->orderPosition(currentRecord) : -1;
    if (at < 0)
        at = std::min(std::max(current_, 0), static_cast<int>(d->order.size()) - 1);
    current_ = at;
    notify();
}

void SavedConnectionsTable::rebuildOrder()
{
    {
        TableLock lock(d->dbf->fd(), canModify());
        d->readRecords();
        d->order = d->liveInIndexOrder();
    }
    if (d->narrowing)
        d->keepAdmitted();
}

std::size_t SavedConnectionsTable::columnIndex(std::string_view column) const
{
    requireActive(column);
    int i = d->dbf->fieldIndex(column);
    if (i < 0)
        throw DatabaseError(fieldNotFound(column));
    return static_cast<std::size_t>(i);
}

std::string SavedConnectionsTable::fieldText(std::string_view column) const
{
    std::size_t i = columnIndex(column);
    if (current_ < 0)
        return {};
    const DbfField& f = d->dbf->fields()[i];
    std::string_view rec = d->pending ? std::string_view(d->pending->bytes)
                                      : d->record(d->order[static_cast<std::size_t>(current_)]);
    bool isPass = static_cast<int>(i) == d->columns[Pass];
    if (isPass && d->pending && d->pending->clearPassword)
        return *d->pending->clearPassword;
    std::string text = d->codec->decode(rec.substr(f.offset, f.length));
    if (f.type == 'N' || f.type == 'F')
        return trimBlanks(text);
    if (isPass && PasswordVault::isProtected(text))
        return d->passwordVault().reveal(text, d->description(rec), d->passwordOwner(d->storedRecord(rec)));
    return text;
}

int32_t SavedConnectionsTable::fieldInt(std::string_view column) const
{
    std::string text = trimBlanks(fieldText(column));
    if (text.empty())
        return 0;
    std::string digits = text;
    // A numeric column with decimals may hold "12.00".
    if (auto dot = digits.find('.'); dot != std::string::npos &&
        digits.find_first_not_of('0', dot + 1) == std::string::npos)
        digits.resize(dot);
    long long value = 0;
    const char* begin = digits.data() + (digits[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(begin, digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range ||
        (ec == std::errc() && (value < std::numeric_limits<int32_t>::min() ||
                               value > std::numeric_limits<int32_t>::max())))
        throw DatabaseError("The value \"" + text + "\" of the column \"" + std::string(column) +
                            "\" is out of range for a 32-bit integer.");
    if (ec != std::errc() || end != digits.data() + digits.size())
        throw DatabaseError("\"" + text + "\" is not a valid integer");
    return static_cast<int32_t>(value);
}

void SavedConnectionsTable::setFieldText(std::string_view column, const std::string& value)
{
    std::size_t i = columnIndex(column);
    if (state_ != State::Edit && state_ != State::Insert)
        throw DatabaseError("Operation not allowed, dataset \"dbsrv\" is not in an edit or insert state.");
    const DbfField& f = d->dbf->fields()[i];
    Row& row = *d->pending;
    if (static_cast<int>(i) == d->columns[Pass]) {
        // Kept in clear until the row is saved, then stored protected.
        row.clearPassword = value;
    } else if (f.type == 'N' || f.type == 'F') {
        std::string trimmed = trimBlanks(value);
        if (trimmed.empty()) {
            row.bytes.replace(f.offset, f.length, std::string(f.length, ' '));
        } else {
            int32_t v = 0;
            auto [end, ec] = std::from_chars(trimmed.data() + (trimmed[0] == '+' ? 1 : 0),
                                             trimmed.data() + trimmed.size(), v);
            if (ec != std::errc() || end != trimmed.data() + trimmed.size())
                throw DatabaseError("\"" + value + "\" is not a valid integer");
            return setFieldInt(column, v);
        }
    } else {
        row.bytes.replace(f.offset, f.length, d->codec->encode(value, f.length, column));
    }
    modified_ = true;
    notify();
}

void SavedConnectionsTable::setFieldInt(std::string_view column, int32_t value)
{
    std::size_t i = columnIndex(column);
    const DbfField& f = d->dbf->fields()[i];
    if (f.type != 'N' && f.type != 'F')
        return setFieldText(column, std::to_string(value));
    if (state_ != State::Edit && state_ != State::Insert)
        throw DatabaseError("Operation not allowed, dataset \"dbsrv\" is not in an edit or insert state.");
    std::string text = std::to_string(value);
    if (f.decimals > 0)
        text += "." + std::string(f.decimals, '0');
    if (text.size() > f.length)
        throw DatabaseError("The value " + std::to_string(value) + " does not fit the column \"" +
                            std::string(column) + "\" (" + std::to_string(f.length) + " digits).");
    d->pending->bytes.replace(f.offset, f.length, std::string(f.length - text.size(), ' ') + text);
    modified_ = true;
    notify();
}

int SavedConnectionsTable::fieldWidth(std::string_view column) const
{
    return d->dbf->fields()[columnIndex(column)].length;
}

int SavedConnectionsTable::recordCount() const { return active() ? d->live : 0; }

bool SavedConnectionsTable::lookupByDescription(const std::string& text)
{
    requireBrowsing("search");
    leaveRow();
    // The rows presented are the table as just read; a second lookup starts
    // again from all of them.
    if (d->narrowing) {
        d->narrowing.reset();
        rebuildOrder();
    }
    d->narrowing.emplace(text);
    d->keepAdmitted();
    current_ = d->order.empty() ? -1 : 0;
    bof_ = true;
    eof_ = d->order.empty();
    notify();
    return current_ >= 0 && DescriptionMatch::sameIgnoringAsciiCase(
                                d->description(d->record(d->order[0])), text);
}

} // namespace quorvane
