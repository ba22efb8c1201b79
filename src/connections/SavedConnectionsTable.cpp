#include "connections/SavedConnectionsTable.h"

#include "dbase/DamagedIndexError.h"
#include "dbase/DbfFile.h"
#include "connections/DescriptionMatch.h"
#include "dbase/KeyExpression.h"
#include "dbase/MdxFile.h"
#include "connections/PasswordKeyStore.h"
#include "connections/PasswordVault.h"
#include "connections/Wipe.h"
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
#include <sodium.h>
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
constexpr uint64_t kLockBase = SavedConnectionsTable::kTableLockByte;

// The table's structure lock, waited for a bounded time: a copy of the
// program that hangs while holding it, or a network file system that stalls,
// must not stall every later save for ever.
class TableLock {
public:
    TableLock(const DbfFile& dbf, bool exclusive, std::chrono::milliseconds patience) : fd_(dbf.fd())
    {
        bool taken = exclusive ? RecordLock::lockExclusiveWithin(fd_, kLockBase, 1, patience)
                               : RecordLock::lockSharedWithin(fd_, kLockBase, 1, patience);
        if (!taken)
            throw DatabaseError("The table \"" + dbf.path() +
                                "\" is busy: another program is using it. Nothing was changed; try again.");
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

[[noreturn]] void cannotRebuild(const std::string& index, int error)
{
    throw DatabaseError("Cannot rebuild the index \"" + index + "\": " + std::strerror(error) + ".");
}

// The folder that holds the index, open for the calls that name files in it
// relative to it: the rebuilt index is made, renamed and made durable there.
class IndexFolder {
public:
    IndexFolder(const std::filesystem::path& index)
        : index_(index.string()), name_(index.filename().string()), fresh_(name_ + ".rebuild")
    {
        std::string dir = index.parent_path().empty() ? "." : index.parent_path().string();
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            cannotRebuild(index_, errno);
    }
    ~IndexFolder() { ::close(fd_); }
    IndexFolder(const IndexFolder&) = delete;
    IndexFolder& operator=(const IndexFolder&) = delete;

    std::string freshPath() const { return index_ + ".rebuild"; }

    // A new, empty file beside the index, the owner's only (it is to hold
    // the descriptions); one a crashed rebuild left there goes first.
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
        struct stat mine{};
        struct stat named{};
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

    explicit Row(std::string recordBytes) : bytes(std::move(recordBytes)) {}
    Row(const Row& other) = default;
    Row& operator=(const Row&) = delete;
    ~Row()
    {
        dropClearPassword();
        // A password stored in clear (see post) is in the record's bytes.
        wipe(bytes);
    }
    void setClearPassword(const std::string& value)
    {
        dropClearPassword();
        clearPassword = value;
    }
    void dropClearPassword()
    {
        if (clearPassword)
            wipe(*clearPassword);
        clearPassword.reset();
    }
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
    // Rows are ordered by the tag's key (the index itself may be damaged,
    // and a reader then orders them in memory).
    bool keyed() const { return tag && key; }
    // Changes can be written to the index.
    bool indexUsable() const { return mdx && keyed(); }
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
    std::optional<MdxTag> tagOnDescrColumn() const;
    std::optional<std::vector<uint32_t>> agreeingIndexOrder();
    void dropIndex();
    std::vector<uint32_t> storedOrder() const;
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
    try {
        openIndexFile(path);
    } catch (const DamagedIndexError&) {
        // Its header cannot be read, and with it its tags: the rows are
        // ordered as a new table's index orders them, and a writer rebuilds
        // the index so (see liveInIndexOrder).
        mdx.reset();
        mdxIdentity.reset();
        std::optional<MdxTag> fallback = tagOnDescrColumn();
        if (!fallback || !adoptTag(fallback)) {
            dropIndex();
            if (writable)
                dbf->dropProductionIndexFlag();
        }
        return;
    }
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

// The tag DESCR on the column DESCR, as TableFactory and dBase make it for a
// new table; none when that column cannot be a key.
std::optional<MdxTag> SavedConnectionsTable::Impl::tagOnDescrColumn() const
{
    constexpr std::size_t kLongestKey = 100;
    const DbfField& f = dbf->fields()[static_cast<std::size_t>(columns[Descr])];
    if (f.type != 'C' || f.length > kLongestKey)
        return std::nullopt;
    MdxTag t;
    t.name = "DESCR";
    t.expression = "DESCR";
    t.keyType = 'C';
    t.keyLength = f.length;
    return t;
}

// The live records in the order of the index as the file holds it now, when
// the index agrees with the table. None when it disagrees or cannot be read
// as an index at all: it is derived from list.srv, so either way the caller
// orders the rows itself (and a writer rebuilds it).
std::optional<std::vector<uint32_t>> SavedConnectionsTable::Impl::agreeingIndexOrder()
{
    try {
        followReplacedIndex();
        if (!mdx || !keyed())
            return std::nullopt;
        mdx->reload();
        MdxEntries walked = mdx->entriesInKeyOrder(*tag);
        if (indexAgrees(walked))
            return std::move(walked.records);
    } catch (const DamagedIndexError&) {
    }
    return std::nullopt;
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
// The new file is made exclusively, given the table's permissions and
// written through the one descriptor that made it, and renamed only while its
// name still stands for that file: nothing can slip another file in.
void SavedConnectionsTable::Impl::rebuildIndex(const std::vector<uint32_t>& sorted)
{
    std::string path = indexPathFor(dbf->path());
    MdxTag definition = *tag;
    std::string tableName = std::filesystem::path(dbf->path()).stem().string();
    IndexFolder folder(path);
    int fd = folder.createFresh();
    try {
        // The table's permissions (it holds the descriptions; the table's
        // owner chose who may read them) before any key is written.
        struct stat table{};
        if (::fstat(dbf->fd(), &table) != 0 || ::fchmod(fd, table.st_mode & 07777) != 0) {
            int error = errno;
            ::close(fd);
            cannotRebuild(path, error);
        }
        // The whole file is synced before it replaces the old one, so its
        // single writes need not wait for the disk.
        std::unique_ptr<MdxFile> rebuilt =
            MdxFile::createThrough(fd, folder.freshPath(), tableName, definition.name, definition.expression,
                                   definition.keyLength, dbf->languageDriver(), MdxDurability::ProcessCrash);
        MdxTag t = *rebuilt->findTag(definition.name);
        for (uint32_t r : sorted)
            rebuilt->insertKey(t, keyOf(record(r)), r);
        rebuilt->sync();
        folder.replaceIndexWith(fd);
    } catch (...) {
        folder.dropFresh();
        throw;
    }
    openIndexFile(path);
    tag = mdx->findTag(definition.name);
}

std::vector<uint32_t> SavedConnectionsTable::Impl::storedOrder() const
{
    std::vector<uint32_t> stored;
    for (uint32_t r = 1; r <= recordCount; ++r)
        if (!deleted(r))
            stored.push_back(r);
    return stored;
}

std::vector<uint32_t> SavedConnectionsTable::Impl::liveInIndexOrder()
{
    if (mdx && keyed())
        if (auto agreed = agreeingIndexOrder())
            return std::move(*agreed);
    // Following a replaced index may have found it without the tag.
    if (!keyed())
        return storedOrder();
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

// Where a saved record belongs among the presented ones: by its key, and
// among equal keys by record number, as the index orders its entries.
int SavedConnectionsTable::Impl::insertPosition(uint32_t recno) const
{
    if (!keyed())
        return static_cast<int>(std::upper_bound(order.begin(), order.end(), recno) - order.begin());
    std::string k = keyOf(record(recno));
    auto it = std::lower_bound(order.begin(), order.end(), recno, [&](uint32_t r, uint32_t) {
        std::string other = keyOf(record(r));
        return other < k || (other == k && r < recno);
    });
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

bool SavedConnectionsTable::indexed() const { return d->keyed(); }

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
        TableLock lock(*d->dbf, !readOnly_, lockPatience_);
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

// The record shown at `index` now, a pending new row taking a place of its
// own; 0 for the new row itself and for no row.
uint32_t SavedConnectionsTable::presentedRecord(int index) const
{
    if (index < 0 || index >= presentedCount())
        return 0;
    if (state_ == State::Insert) {
        if (index == d->newRowPosition)
            return 0;
        if (index > d->newRowPosition)
            --index;
    }
    return d->order[static_cast<std::size_t>(index)];
}

// Saving a pending change may move rows (the saved one goes where its key
// puts it): a move that saves first goes to the row that was asked for, found
// by its record after the save.
void SavedConnectionsTable::scrollTo(uint32_t recno)
{
    int at = d->orderPosition(recno);
    if (at >= 0) {
        current_ = at;
        bof_ = eof_ = false;
    }
    scrolled();
}

void SavedConnectionsTable::prior()
{
    requireBrowsing("move");
    uint32_t target = presentedRecord(current_ - 1);
    leaveRow();
    if (target)
        return scrollTo(target);
    bof_ = true;
    scrolled();
}

void SavedConnectionsTable::next()
{
    requireBrowsing("move");
    uint32_t target = presentedRecord(current_ + 1);
    leaveRow();
    if (target)
        return scrollTo(target);
    eof_ = true;
    scrolled();
}

void SavedConnectionsTable::moveTo(int index)
{
    requireBrowsing("move");
    // The row already current stays as it is, a change to it pending.
    if (index == current_)
        return;
    uint32_t target = presentedRecord(index);
    leaveRow();
    if (!target)
        return notify();
    scrollTo(target);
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
    d->pending.emplace(d->dbf->blankRecord());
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
        // It may hold a password stored in clear.
        wipe(fresh);
    } catch (...) {
        RecordLock::unlock(d->dbf->fd(), kLockBase + recno, 1);
        d->lockedRecord = 0;
        throw;
    }
    d->pending.emplace(std::string(d->record(recno)));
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
        const bool storedInClear = !stored.empty() && !PasswordVault::isProtected(stored);
        const std::string* clear = row.clearPassword ? &*row.clearPassword : storedInClear ? &stored : nullptr;
        // A password that opens for the row's old host and user follows the
        // row to its new ones; one that does not stays as it is, unusable.
        const PasswordVault::Owner owner = d->passwordOwner(bytes);
        const PasswordVault::Owner before = d->passwordOwner(d->storedRecord(bytes));
        std::string revealed;
        if (!clear && !stored.empty() && owner != before) {
            try {
                revealed = d->passwordVault().reveal(stored, d->description(bytes), before);
                clear = &revealed;
            } catch (const UnreadablePasswordError&) {
            }
        }
        std::string protectedText;
        if (clear)
            protectedText = clear->empty() ? std::string() : d->passwordVault().protect(*clear, owner);
        if (storedInClear)
            wipe(stored);
        wipe(revealed);
        if (clear) {
            const DbfField& f = d->dbf->fields()[static_cast<std::size_t>(d->columns[Pass])];
            if (protectedText.size() > f.length)
                throw DatabaseError("The protected password does not fit the column \"pass\" (" +
                                    std::to_string(f.length) + " bytes): the password is too long.");
            bytes.replace(f.offset, f.length, d->codec->encode(protectedText, f.length, "pass"));
        }
    }
    bool inserting = state_ == State::Insert;
    uint32_t recno = 0;
    {
        TableLock lock(*d->dbf, true, lockPatience_);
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
    if (AfterPost)
        AfterPost(*this);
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
        TableLock lock(*d->dbf, true, lockPatience_);
        std::string oldKey = d->indexUsable() ? d->keyOf(d->record(recno)) : std::string();
        // Mark first, index after: a crash in between leaves a dead record in
        // the index, which opening notices.
        d->dbf->markDeleted(recno);
        d->records[(recno - 1) * d->dbf->recordLength()] = '*';
        d->live -= 1;
        d->updateIndex([&] { d->mdx->removeKey(*d->tag, oldKey, recno); });
    } catch (...) {
        // An edit in progress keeps its row locked; a lock taken here goes.
        if (!ownLock)
            RecordLock::unlock(d->dbf->fd(), kLockBase + recno, 1);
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
        TableLock lock(*d->dbf, canModify(), lockPatience_);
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
        row.setClearPassword(value);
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
