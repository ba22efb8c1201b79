#include "connections/SavedConnectionsStore.h"

#include "connections/DescriptionMatch.h"
#include "connections/PasswordKeyStore.h"
#include "connections/SavedConnection.h"
#include "connections/Secret.h"
#include "connections/Wipe.h"
#include "dbase/DbfFile.h"
#include "dbase/IndexedTable.h"
#include "dbase/TextCodec.h"
#include "errors/DatabaseError.h"

#include <charconv>
#include <limits>
#include <variant>

namespace quorvane {
namespace {

using Schema = SavedConnectionsSchema;

// The tag that presents the rows, on the column a new table's index keys it.
constexpr IndexedTable::OrderingTag kOrdering{Schema::kOrderingTag, Schema::name(Schema::kOrderingColumn)};

std::string trimBlanks(std::string_view s)
{
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    std::size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

} // namespace

SavedConnectionsStore::SavedConnectionsStore(const std::string& path, bool readOnly, std::uint64_t tableLockByte,
                                             std::chrono::milliseconds patience)
    : readOnly_(readOnly), patience_(patience), table_(std::make_unique<IndexedTable>(path, !readOnly, tableLockByte)),
      codec_(std::make_unique<TextCodec>(table_->file().languageDriver()))
{
    for (const Schema::Column& column : Schema::kColumns) {
        columns_[column.id] = dbf().fieldIndex(column.name);
        if (columns_[column.id] < 0 && missingColumn_.empty())
            missingColumn_ = column.name;
    }
}

SavedConnectionsStore::~SavedConnectionsStore() = default;

const DbfFile& SavedConnectionsStore::dbf() const { return table_->file(); }

std::vector<uint32_t> SavedConnectionsStore::load()
{
    // A table refused, a missing column included, is left exactly as it was.
    IndexedTable::Lock lock(*table_, !readOnly_, patience_);
    return table_->load(kOrdering, !readOnly_ && missingColumn_.empty());
}

std::vector<uint32_t> SavedConnectionsStore::reload()
{
    IndexedTable::Lock lock(*table_, !readOnly_, patience_);
    return table_->reload();
}

std::optional<std::string> SavedConnectionsStore::firstAdmittedThroughIndex(const DescriptionMatch& match)
{
    if (columns_[Schema::Descr] < 0)
        return std::nullopt;
    const std::optional<BytePattern> values =
        match.storedValues(*codec_, field(static_cast<std::size_t>(columns_[Schema::Descr])).length);
    if (!values)
        return std::nullopt;
    IndexedTable::Lock lock(*table_, false, patience_);
    std::optional<IndexedTable::Sought> found = table_->seek(kOrdering, *values, [&](std::string_view rec) {
        std::string storage;
        return match.admits(description(rec, storage));
    });
    if (!found)
        return std::nullopt;
    return std::move(found->bytes);
}

bool SavedConnectionsStore::keyed() const { return table_->keyed(); }

const std::optional<Failure>& SavedConnectionsStore::recordsLeftOut() const { return table_->leftOut(); }
int SavedConnectionsStore::liveCount() const { return table_->liveCount(); }
uint32_t SavedConnectionsStore::recordCount() const { return table_->recordCount(); }
bool SavedConnectionsStore::deleted(uint32_t recno) const { return table_->deleted(recno); }
std::string_view SavedConnectionsStore::record(uint32_t recno) const { return table_->record(recno); }
std::string SavedConnectionsStore::keyOf(std::string_view rec) const { return table_->keyOf(rec); }
std::string SavedConnectionsStore::blankRecord() const { return dbf().blankRecord(); }

int SavedConnectionsStore::fieldIndex(std::string_view column) const { return dbf().fieldIndex(column); }

const DbfField& SavedConnectionsStore::field(std::size_t index) const { return dbf().fields()[index]; }

bool SavedConnectionsStore::isNumeric(std::size_t index) const
{
    const char type = field(index).type;
    return type == 'N' || type == 'F';
}

std::string SavedConnectionsStore::text(std::string_view rec, std::size_t index, std::string_view savedRec) const
{
    const DbfField& f = field(index);
    std::string text = codec_->decode(rec.substr(f.offset, f.length));
    if (isNumeric(index))
        return trimBlanks(text);
    if (isPasswordColumn(index) && PasswordVault::isProtected(text))
        return revealPassword(text, rec, savedRec);
    return text;
}

int32_t SavedConnectionsStore::integerOf(const std::string& value, std::string_view column)
{
    std::string text = trimBlanks(value);
    if (text.empty())
        return 0;
    std::string digits = text;
    // A numeric column with decimals may hold "12.00".
    if (auto dot = digits.find('.');
        dot != std::string::npos && digits.find_first_not_of('0', dot + 1) == std::string::npos)
        digits.resize(dot);
    long long number = 0;
    const char* begin = digits.data() + (digits[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(begin, digits.data() + digits.size(), number);
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && (number < std::numeric_limits<int32_t>::min() ||
                                                                       number > std::numeric_limits<int32_t>::max())))
        throw DatabaseError({.kind = ErrorKind::InvalidValue,
                             .name = std::string(column),
                             .problem = Problem::OutOfIntegerRange,
                             .value = text});
    if (ec != std::errc() || end != digits.data() + digits.size())
        throw DatabaseError({.kind = ErrorKind::InvalidValue, .problem = Problem::NotAnInteger, .value = text});
    return static_cast<int32_t>(number);
}

DatabaseError SavedConnectionsStore::fieldNotFound(std::string_view column)
{
    return DatabaseError({.kind = ErrorKind::NotAllowed,
                          .name = std::string(column),
                          .problem = Problem::FieldNotFound,
                          .table = kAlias});
}

// Each column goes to its member; the columns nothing logs in with are read
// where the table has them.
SavedConnection SavedConnectionsStore::connection(std::string_view rec, std::string_view savedRec,
                                                  const Secret* clearPassword) const
{
    SavedConnection row;
    for (const Schema::Column& column : Schema::kColumns) {
        const int index = columns_[column.id];
        if (index < 0) {
            if (column.neededToLogIn)
                throw fieldNotFound(column.name);
            continue;
        }
        const auto i = static_cast<std::size_t>(index);
        const ColumnText read = [&] {
            return isPasswordColumn(i) && clearPassword ? std::string(clearPassword->view()) : text(rec, i, savedRec);
        };
        std::visit(
            [&]<typename Value>(Value SavedConnection::*member) { readInto(row, row.*member, read, column.name); },
            column.member);
    }
    return row;
}

void SavedConnectionsStore::readInto(SavedConnection&, std::string& value, const ColumnText& read, std::string_view)
{
    value = read();
}

void SavedConnectionsStore::readInto(SavedConnection&, int32_t& value, const ColumnText& read, std::string_view column)
{
    value = integerOf(read(), column);
}

// A password that cannot be read here leaves the row's empty and says why.
void SavedConnectionsStore::readInto(SavedConnection& row, Secret& value, const ColumnText& read, std::string_view)
{
    try {
        value = Secret(read());
    } catch (const DatabaseError& error) {
        if (error.kind() != ErrorKind::UnreadablePassword)
            throw;
        row.unreadablePass = error.failure();
    }
}

void SavedConnectionsStore::writeText(std::string& bytes, std::size_t index, const std::string& value,
                                      std::string_view column) const
{
    const DbfField& f = field(index);
    if (!isNumeric(index)) {
        bytes.replace(f.offset, f.length, codec_->encode(value, f.length, column));
        return;
    }
    std::string trimmed = trimBlanks(value);
    if (trimmed.empty()) {
        bytes.replace(f.offset, f.length, std::string(f.length, ' '));
        return;
    }
    int32_t number = 0;
    auto [end, ec] =
        std::from_chars(trimmed.data() + (trimmed[0] == '+' ? 1 : 0), trimmed.data() + trimmed.size(), number);
    if (ec != std::errc() || end != trimmed.data() + trimmed.size())
        throw DatabaseError({.kind = ErrorKind::InvalidValue, .problem = Problem::NotAnInteger, .value = value});
    writeInt(bytes, index, number, column);
}

void SavedConnectionsStore::writeInt(std::string& bytes, std::size_t index, int32_t value,
                                     std::string_view column) const
{
    const DbfField& f = field(index);
    if (!isNumeric(index))
        return writeText(bytes, index, std::to_string(value), column);
    std::string text = std::to_string(value);
    if (f.decimals > 0)
        text += "." + std::string(f.decimals, '0');
    if (text.size() > f.length)
        throw DatabaseError({.kind = ErrorKind::InvalidValue,
                             .name = std::string(column),
                             .problem = Problem::NumberTooWide,
                             .number = value,
                             .limit = f.length});
    bytes.replace(f.offset, f.length, std::string(f.length - text.size(), ' ') + text);
}

std::string_view SavedConnectionsStore::columnBytes(std::string_view rec, Schema::ColumnId column) const
{
    const DbfField& f = field(static_cast<std::size_t>(columns_[column]));
    return rec.substr(f.offset, f.length);
}

std::string_view SavedConnectionsStore::description(std::string_view rec, std::string& storage) const
{
    return columns_[Schema::Descr] < 0 ? std::string_view() : codec_->decode(columnBytes(rec, Schema::Descr), storage);
}

std::string SavedConnectionsStore::description(std::string_view rec) const
{
    std::string storage;
    return std::string(description(rec, storage));
}

// Sealing makes the user's key when there is none yet.
const PasswordVault& SavedConnectionsStore::sealingVault() const
{
    if (!vault_)
        vault_ = std::make_unique<PasswordVault>(PasswordKeyStore::forThisUser().key());
    return *vault_;
}

// Revealing only reads the key: none when no password was ever sealed here.
const PasswordVault* SavedConnectionsStore::revealingVault() const
{
    if (!vault_)
        if (auto key = PasswordKeyStore::forThisUser().existingKey())
            vault_ = std::make_unique<PasswordVault>(std::move(*key));
    return vault_.get();
}

// The host and user a stored password is bound to.
PasswordVault::Owner SavedConnectionsStore::passwordOwner(std::string_view rec) const
{
    const auto text = [&](Schema::ColumnId c) {
        return columns_[c] < 0 ? std::string() : codec_->decode(columnBytes(rec, c));
    };
    return {text(Schema::Host), text(Schema::User)};
}

std::string SavedConnectionsStore::revealPassword(std::string_view stored, std::string_view rec,
                                                  std::string_view savedRec) const
{
    const PasswordVault* vault = revealingVault();
    if (!vault)
        throw DatabaseError({.kind = ErrorKind::UnreadablePassword,
                             .file = PasswordKeyStore::forThisUser().keyFilePath(),
                             .name = description(rec),
                             .problem = Problem::PasswordUnreadable});
    return vault->reveal(stored, description(rec), passwordOwner(savedRec));
}

// Another program may have changed or deleted the row since it was read: a
// change made now would land on a row the user never chose (a rename and a
// delete started together deleted the renamed row), or be lost on a deleted
// one. The record is read again under its lock, and it must still be the row
// that was found: live, and with the description it was found by.
void SavedConnectionsStore::lockRowFound(uint32_t recno)
{
    if (!table_->tryLockRecord(recno))
        throw DatabaseError(ErrorKind::RecordLocked);
    try {
        const std::string found = description(record(recno));
        // Edit what is in the file now, not what we read at opening.
        std::string fresh = table_->rereadRecord(recno);
        const bool deleted = fresh.empty() || fresh[0] == '*';
        const std::string now = description(fresh);
        // It may hold a password stored in clear.
        wipe(fresh);
        if (deleted)
            throw DatabaseError({.kind = ErrorKind::RowDeletedMeanwhile, .name = found});
        if (now != found)
            throw DatabaseError({.kind = ErrorKind::RowChangedMeanwhile, .detail = now, .name = found});
    } catch (...) {
        table_->unlockRecord(recno);
        throw;
    }
}

void SavedConnectionsStore::unlockRecord(uint32_t recno) { table_->unlockRecord(recno); }

// The password is stored protected; a clear one read from the file is
// protected now, an unreadable protected one stays as it is.
void SavedConnectionsStore::sealPassword(std::string& bytes, const Secret* clearPassword,
                                         std::string_view savedRec) const
{
    if (columns_[Schema::Pass] < 0)
        return;
    const Secret stored(codec_->decode(columnBytes(bytes, Schema::Pass)));
    const bool storedInClear = !stored.empty() && !PasswordVault::isProtected(stored.view());
    const Secret* clear = clearPassword ? clearPassword : storedInClear ? &stored : nullptr;
    // A password that opens for the row's old host and user follows the
    // row to its new ones; one that does not stays as it is, unusable.
    const PasswordVault::Owner owner = passwordOwner(bytes);
    const PasswordVault::Owner before = passwordOwner(savedRec);
    Secret revealed;
    if (!clear && !stored.empty() && owner != before) {
        try {
            revealed = Secret(revealPassword(stored.view(), bytes, savedRec));
            clear = &revealed;
        } catch (const DatabaseError& error) {
            if (error.kind() != ErrorKind::UnreadablePassword)
                throw;
        }
    }
    if (!clear)
        return;
    const std::string protectedText = clear->empty() ? std::string() : sealingVault().protect(clear->view(), owner);
    const DbfField& f = field(static_cast<std::size_t>(columns_[Schema::Pass]));
    if (protectedText.size() > f.length)
        throw DatabaseError({.kind = ErrorKind::InvalidValue, .problem = Problem::PasswordTooLong, .limit = f.length});
    bytes.replace(f.offset, f.length, codec_->encode(protectedText, f.length, Schema::name(Schema::Pass)));
}

uint32_t SavedConnectionsStore::save(std::string bytes, const Secret* clearPassword, uint32_t recno)
{
    // While a row is edited, the password still belongs to the host and
    // user it was saved with.
    sealPassword(bytes, clearPassword, recno != 0 ? record(recno) : std::string_view(bytes));
    struct WipedAtEnd {
        std::string& bytes;
        // This copy of the record may hold a password in clear that was
        // not sealed (an unreadable one stays as it is).
        ~WipedAtEnd() { wipe(bytes); }
    } wiped{bytes};
    IndexedTable::Lock lock(*table_, true, patience_);
    if (recno == 0)
        return table_->append(bytes);
    table_->rewrite(recno, bytes);
    return recno;
}

void SavedConnectionsStore::remove(uint32_t recno)
{
    IndexedTable::Lock lock(*table_, true, patience_);
    table_->markDeleted(recno);
}

} // namespace quorvane
