#include "connections/SavedConnectionsTable.h"

#include "connections/DescriptionMatch.h"
#include "connections/PasswordVault.h"
#include "connections/SavedConnection.h"
#include "connections/SavedConnectionsSchema.h"
#include "connections/SavedConnectionsStore.h"
#include "connections/Secret.h"
#include "connections/Wipe.h"
#include "dbase/DbfFile.h"
#include "errors/DatabaseError.h"

#include <algorithm>

namespace quorvane {
namespace {

using Schema = SavedConnectionsSchema;

// The alias the table goes by in what it reports about itself.
constexpr const char* kAlias = SavedConnectionsStore::kAlias;

DatabaseError fieldNotFound(std::string_view column) { return SavedConnectionsStore::fieldNotFound(column); }

// The first column logging in needs, which a closed table fails on.
constexpr std::string_view kFirstNeeded = [] {
    for (const Schema::Column& column : Schema::kColumns)
        if (column.neededToLogIn)
            return column.name;
    return std::string_view();
}();

} // namespace

// A saved connection being edited or inserted: its record bytes as they will
// be stored, and the password in clear when it was set in this edit.
struct SavedConnectionsTable::Row {
    std::string bytes;
    std::optional<Secret> clearPassword;

    explicit Row(std::string recordBytes) : bytes(std::move(recordBytes)) {}
    Row(const Row& other) = delete;
    Row& operator=(const Row&) = delete;
    ~Row()
    {
        // A password stored in clear (see post) is in the record's bytes.
        wipe(bytes);
    }
};

struct SavedConnectionsTable::Impl {
    std::unique_ptr<SavedConnectionsStore> store;

    std::vector<uint32_t> order; // presented records, in order
    std::optional<DescriptionMatch> narrowing;

    std::optional<Row> pending; // the row being edited or inserted
    int newRowPosition = -1; // where a row being inserted is shown
    int currentBeforeInsert = -1;
    uint32_t lockedRecord = 0;

    std::string_view record(uint32_t recno) const { return store->record(recno); }
    // The record of the saved row presented at `position` (a pending new
    // row not counted).
    uint32_t recordAt(int position) const { return order[static_cast<std::size_t>(position)]; }
    std::string description(std::string_view rec) const { return store->description(rec); }
    bool admitted(std::string_view rec) const
    {
        std::string storage;
        return !narrowing || narrowing->admits(store->description(rec, storage));
    }
    // The record as the file holds it: while a row is edited, the password
    // still belongs to the host and user it was saved with.
    std::string_view storedRecord(std::string_view rec) const
    {
        return pending && lockedRecord != 0 ? record(lockedRecord) : rec;
    }

    void keepAdmitted();
    int orderPosition(uint32_t recno) const;
    int orderPositionNear(uint32_t recno, int expected) const;
    int insertPosition(uint32_t recno) const;
};

// Decides for each record in file order (as the index check does), then
// keeps the presented rows whose record passed.
void SavedConnectionsTable::Impl::keepAdmitted()
{
    std::vector<bool> passes(store->recordCount() + 1, false);
    for (uint32_t r = 1; r <= store->recordCount(); ++r)
        passes[r] = !store->deleted(r) && admitted(record(r));
    std::erase_if(order, [&](uint32_t r) { return !passes[r]; });
}

int SavedConnectionsTable::Impl::orderPosition(uint32_t recno) const
{
    auto it = std::find(order.begin(), order.end(), recno);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

// A move knows where its row was before the pending change was saved: it is
// there still, or one place before or after it (the saved row left its place
// and took another). Only what a save's listeners did meanwhile could move it
// further, and then the whole order is searched.
int SavedConnectionsTable::Impl::orderPositionNear(uint32_t recno, int expected) const
{
    const int size = static_cast<int>(order.size());
    for (int at : {expected, expected - 1, expected + 1})
        if (at >= 0 && at < size && order[static_cast<std::size_t>(at)] == recno)
            return at;
    return orderPosition(recno);
}

// Where a saved record belongs among the presented ones: by its key, and
// among equal keys by record number, as the index orders its entries.
int SavedConnectionsTable::Impl::insertPosition(uint32_t recno) const
{
    if (!store->keyed())
        return static_cast<int>(std::upper_bound(order.begin(), order.end(), recno) - order.begin());
    std::string k = store->keyOf(record(recno));
    auto it = std::lower_bound(order.begin(), order.end(), recno, [&](uint32_t r, uint32_t) {
        std::string other = store->keyOf(record(r));
        return other < k || (other == k && r < recno);
    });
    return static_cast<int>(it - order.begin());
}

// ---------------------------------------------------------------------------

SavedConnectionsTable::SavedConnectionsTable() : d(std::make_unique<Impl>()) {}

SavedConnectionsTable::~SavedConnectionsTable()
{
    if (d->lockedRecord && d->store)
        d->store->unlockRecord(d->lockedRecord);
}

void SavedConnectionsTable::setFileName(std::string path)
{
    close();
    fileName_ = std::move(path);
}

void SavedConnectionsTable::setLockPatience(std::chrono::milliseconds patience)
{
    lockPatience_ = patience;
    if (d->store)
        d->store->setLockPatience(patience);
}

bool SavedConnectionsTable::indexed() const { return d->store && d->store->keyed(); }

std::optional<Failure> SavedConnectionsTable::recordsLeftOut() const
{
    return d->store ? d->store->recordsLeftOut() : std::nullopt;
}

void SavedConnectionsTable::open()
{
    close();
    auto store = std::make_unique<SavedConnectionsStore>(fileName_, readOnly_, kTableLockByte, lockPatience_);
    d->order = store->load();
    d->store = std::move(store);
    state_ = State::Browse;
    current_ = d->order.empty() ? -1 : 0;
    bof_ = true;
    eof_ = d->order.empty();
    // A table that lacks a column stays open, but nothing may read its rows
    // as saved connections: report it before the first row is applied.
    if (!d->store->missingColumn().empty()) {
        notify();
        throw fieldNotFound(d->store->missingColumn());
    }
    scrolled();
}

void SavedConnectionsTable::close()
{
    if (d->lockedRecord && d->store)
        d->store->unlockRecord(d->lockedRecord);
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
    return d->description(d->record(d->recordAt(index)));
}

void SavedConnectionsTable::requireActive(std::string_view column) const
{
    if (!active())
        throw fieldNotFound(column);
}

void SavedConnectionsTable::requireBrowsing(const char* what) const
{
    if (!active())
        throw DatabaseError(
            {.kind = ErrorKind::NotAllowed, .name = what, .problem = Problem::TableNotOpen, .table = kAlias});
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

// The saved row shown at `index` now, a pending new row taking a place of
// its own: its record and its place among the saved rows. Record 0 for the
// new row itself and for no row.
SavedConnectionsTable::Target SavedConnectionsTable::presentedRecord(int index) const
{
    if (index < 0 || index >= presentedCount())
        return {};
    if (state_ == State::Insert) {
        if (index == d->newRowPosition)
            return {};
        if (index > d->newRowPosition)
            --index;
    }
    return {d->recordAt(index), index};
}

// Saving a pending change may move rows (the saved one goes where its key
// puts it): a move that saves first goes to the row that was asked for, found
// by its record after the save, near where it was.
void SavedConnectionsTable::scrollTo(Target target)
{
    int at = d->orderPositionNear(target.recno, target.position);
    if (at >= 0) {
        current_ = at;
        bof_ = eof_ = false;
    }
    scrolled();
}

void SavedConnectionsTable::prior()
{
    requireBrowsing("move");
    Target target = presentedRecord(current_ - 1);
    leaveRow();
    if (target.recno)
        return scrollTo(target);
    bof_ = true;
    scrolled();
}

void SavedConnectionsTable::next()
{
    requireBrowsing("move");
    Target target = presentedRecord(current_ + 1);
    leaveRow();
    if (target.recno)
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
    Target target = presentedRecord(index);
    leaveRow();
    if (!target.recno)
        return notify();
    scrollTo(target);
}

bool SavedConnectionsTable::canModify() const { return active() && !readOnly_; }

void SavedConnectionsTable::beginNewRow(bool atEnd)
{
    requireBrowsing("insert");
    if (!canModify())
        throw DatabaseError({.kind = ErrorKind::ReadOnly, .step = FileStep::WriteTable, .name = kAlias});
    leaveRow();
    d->currentBeforeInsert = current_;
    d->newRowPosition = atEnd || current_ < 0 ? static_cast<int>(d->order.size()) : current_;
    d->pending.emplace(d->store->blankRecord());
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
        throw DatabaseError({.kind = ErrorKind::ReadOnly, .step = FileStep::WriteTable, .name = kAlias});
    uint32_t recno = d->recordAt(current_);
    lockCurrentRow();
    d->lockedRecord = recno;
    d->pending.emplace(std::string(d->record(recno)));
    state_ = State::Edit;
    modified_ = false;
    notify();
}

void SavedConnectionsTable::post()
{
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    const Row& row = *d->pending;
    bool inserting = state_ == State::Insert;
    const Secret* clearPassword = row.clearPassword ? &*row.clearPassword : nullptr;
    uint32_t recno = d->store->save(row.bytes, clearPassword, inserting ? 0 : d->lockedRecord);
    if (!inserting) {
        d->store->unlockRecord(recno);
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
        d->store->unlockRecord(d->lockedRecord);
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
    if (AfterCancel)
        AfterCancel(*this);
}

void SavedConnectionsTable::remove()
{
    requireBrowsing("delete");
    if (state_ == State::Insert)
        return cancel();
    if (current_ < 0)
        return;
    if (!canModify())
        throw DatabaseError({.kind = ErrorKind::ReadOnly, .step = FileStep::WriteTable, .name = kAlias});
    uint32_t recno = d->recordAt(current_);
    // A row being edited was checked when its lock was taken.
    bool ownLock = d->lockedRecord == recno;
    if (!ownLock)
        lockCurrentRow();
    try {
        d->store->remove(recno);
    } catch (...) {
        // An edit in progress keeps its row locked; a lock taken here goes.
        if (!ownLock)
            d->store->unlockRecord(recno);
        throw;
    }
    d->store->unlockRecord(recno);
    d->lockedRecord = 0;
    d->pending.reset();
    state_ = State::Browse;
    modified_ = false;
    dropCurrentRow();
}

// A row another program deleted cannot be edited or deleted here: the
// refusal goes to the caller, and the row leaves the view at once, so that
// nobody goes on choosing a row that is gone. The row that takes its place
// becomes current, as after a delete made here.
void SavedConnectionsTable::lockCurrentRow()
{
    try {
        d->store->lockRowFound(d->recordAt(current_));
    } catch (const DatabaseError& error) {
        if (error.kind() == ErrorKind::RowDeletedMeanwhile)
            dropCurrentRow();
        throw;
    }
}

// AfterScroll is given for the row that is current now, also when none
// remains.
void SavedConnectionsTable::dropCurrentRow()
{
    d->order.erase(d->order.begin() + current_);
    current_ = std::min(current_, static_cast<int>(d->order.size()) - 1);
    bof_ = current_ <= 0;
    eof_ = d->order.empty();
    notify();
    if (AfterScroll)
        AfterScroll(*this);
}

void SavedConnectionsTable::refresh()
{
    requireBrowsing("refresh");
    leaveRow();
    uint32_t currentRecord = current_ >= 0 ? d->recordAt(current_) : 0;
    rebuildOrder();
    int at = currentRecord ? d->orderPosition(currentRecord) : -1;
    if (at < 0)
        at = std::min(std::max(current_, 0), static_cast<int>(d->order.size()) - 1);
    current_ = at;
    // The row stays at an end only while no row the reload brought lies
    // beyond it: First and Prior, Next and Last lead to those.
    const int last = static_cast<int>(d->order.size()) - 1;
    bof_ = last < 0 || (bof_ && current_ == 0);
    eof_ = last < 0 || (eof_ && current_ == last);
    notify();
}

void SavedConnectionsTable::rebuildOrder()
{
    d->order = d->store->reload();
    if (d->narrowing)
        d->keepAdmitted();
}

std::size_t SavedConnectionsTable::columnIndex(std::string_view column) const
{
    requireActive(column);
    int i = d->store->fieldIndex(column);
    if (i < 0)
        throw fieldNotFound(column);
    return static_cast<std::size_t>(i);
}

std::string SavedConnectionsTable::fieldText(std::string_view column) const
{
    std::size_t i = columnIndex(column);
    if (current_ < 0)
        return {};
    std::string_view rec = d->pending ? std::string_view(d->pending->bytes) : d->record(d->recordAt(current_));
    if (d->store->isPasswordColumn(i) && d->pending && d->pending->clearPassword)
        return std::string(d->pending->clearPassword->view());
    return d->store->text(rec, i, d->storedRecord(rec));
}

int32_t SavedConnectionsTable::fieldInt(std::string_view column) const
{
    return SavedConnectionsStore::integerOf(fieldText(column), column);
}

// With no row current, every column reads as a blank record's.
SavedConnection SavedConnectionsTable::current() const
{
    requireActive(kFirstNeeded);
    if (current_ < 0) {
        const std::string blank = d->store->blankRecord();
        return d->store->connection(blank, blank, nullptr);
    }
    std::string_view rec = d->pending ? std::string_view(d->pending->bytes) : d->record(d->recordAt(current_));
    const Secret* clearPassword = d->pending && d->pending->clearPassword ? &*d->pending->clearPassword : nullptr;
    return d->store->connection(rec, d->storedRecord(rec), clearPassword);
}

void SavedConnectionsTable::setPassword(Secret password)
{
    columnIndex(Schema::name(Schema::Pass));
    requireEditing();
    d->pending->clearPassword = std::move(password);
    modified_ = true;
    notify();
}

void SavedConnectionsTable::requireEditing() const
{
    if (state_ != State::Edit && state_ != State::Insert)
        throw DatabaseError({.kind = ErrorKind::NotAllowed, .problem = Problem::NotEditing, .table = kAlias});
}

void SavedConnectionsTable::setFieldText(std::string_view column, const std::string& value)
{
    std::size_t i = columnIndex(column);
    requireEditing();
    if (d->store->isPasswordColumn(i))
        return setPassword(Secret(value));
    d->store->writeText(d->pending->bytes, i, value, column);
    modified_ = true;
    notify();
}

void SavedConnectionsTable::setFieldInt(std::string_view column, int32_t value)
{
    std::size_t i = columnIndex(column);
    if (!d->store->isNumeric(i))
        return setFieldText(column, std::to_string(value));
    requireEditing();
    d->store->writeInt(d->pending->bytes, i, value, column);
    modified_ = true;
    notify();
}

int SavedConnectionsTable::fieldWidth(std::string_view column) const
{
    return d->store->field(columnIndex(column)).length;
}

int SavedConnectionsTable::recordCount() const { return active() ? d->store->liveCount() : 0; }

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
    return current_ >= 0 && DescriptionMatch::sameIgnoringAsciiCase(d->description(d->record(d->recordAt(0))), text);
}

} // namespace quorvane
