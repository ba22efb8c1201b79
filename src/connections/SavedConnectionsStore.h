#pragma once

#include "connections/PasswordVault.h"
#include "connections/SavedConnectionsSchema.h"
#include "errors/Failure.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

class DatabaseError;
class DbfFile;
class DescriptionMatch;
class IndexedTable;
class Secret;
class TextCodec;
struct DbfField;
struct SavedConnection;

// The saved connections as list.srv and list.mdx hold them: reading the
// records, saving and deleting one under the table's lock, the record locks
// of rows being edited, and the sealing of passwords. It knows no current
// row; the table (SavedConnectionsTable) moves over it.
//
// Texts are UTF-8; records are handed out as the file holds them.
class SavedConnectionsStore {
public:
    // Opens the files (reading only when `readOnly`), nothing read yet.
    // `patience` is how long the table's lock is waited for.
    SavedConnectionsStore(const std::string& path, bool readOnly, std::uint64_t tableLockByte,
                          std::chrono::milliseconds patience);
    ~SavedConnectionsStore();
    SavedConnectionsStore(const SavedConnectionsStore&) = delete;
    SavedConnectionsStore& operator=(const SavedConnectionsStore&) = delete;

    void setLockPatience(std::chrono::milliseconds patience) { patience_ = patience; }

    // The first of the schema's columns the file lacks, empty when none.
    const std::string& missingColumn() const { return missingColumn_; }

    // Reads every record under the table's lock and answers the live ones in
    // the order of the tag DESCR (stored order without it). Opening puts the
    // files right (a crash's uncounted tail, an index we cannot keep) only
    // for a writer whose table has all its columns.
    std::vector<uint32_t> load();
    // Reads every record again, answering as load() does.
    std::vector<uint32_t> reload();
    // The first record load() would order among those `match` admits, read
    // through the index alone under the table's lock: the header, the
    // index's blocks on the way to the descriptions' keys and the records
    // listed there (see IndexedTable::seek). None when the index cannot
    // tell, or `match` is no whole description: only reading the whole
    // table can then. Its bytes may hold a password in clear: the caller
    // wipes them.
    std::optional<std::string> firstAdmittedThroughIndex(const DescriptionMatch& match);

    bool keyed() const;
    // What the last reading left out as damage (records past the count that
    // are no rows), for a reader to say so; a writer refuses such a table.
    const std::optional<Failure>& recordsLeftOut() const;
    int liveCount() const;
    uint32_t recordCount() const;
    bool deleted(uint32_t recno) const;
    std::string_view record(uint32_t recno) const;
    // The index key of a record, which orders the rows.
    std::string keyOf(std::string_view rec) const;
    std::string blankRecord() const;

    // --- values of a record ------------------------------------------------
    // Position of a column, -1 when the file has none of that name.
    int fieldIndex(std::string_view column) const;
    const DbfField& field(std::size_t index) const;
    bool isPasswordColumn(std::size_t index) const
    {
        return static_cast<int>(index) == columns_[SavedConnectionsSchema::Pass];
    }
    bool isNumeric(std::size_t index) const;
    // The value of column `index` in `rec` as text: a number without its
    // blanks, the password in clear (see revealPassword).
    std::string text(std::string_view rec, std::size_t index, std::string_view savedRec) const;
    // A number's text as a 32-bit integer; empty reads as 0.
    static int32_t integerOf(const std::string& text, std::string_view column);
    // The failure of reading a column the file lacks.
    static DatabaseError fieldNotFound(std::string_view column);
    // The alias the table goes by in what it reports about itself.
    static constexpr const char* kAlias = "dbsrv";
    // Writes a value into the record `bytes`: a text as the column's code
    // page and width take it, a number from its digits. Not the password,
    // which is sealed on saving.
    void writeText(std::string& bytes, std::size_t index, const std::string& value, std::string_view column) const;
    void writeInt(std::string& bytes, std::size_t index, int32_t value, std::string_view column) const;
    // The description without a copy where none is needed (see TextCodec).
    std::string_view description(std::string_view rec, std::string& storage) const;
    std::string description(std::string_view rec) const;
    // The saved connection `rec` holds, each column read as text() reads
    // it, the password revealed for the host and user of `savedRec` unless
    // `clearPassword` stands for it. A column logging in needs that the file
    // lacks fails as its reading does; a password that cannot be read here
    // leaves `pass` empty and says why.
    SavedConnection connection(std::string_view rec, std::string_view savedRec, const Secret* clearPassword) const;
    // The clear password of `stored`, a value of the column pass of `rec`,
    // as it was sealed for the host and user of `savedRec` (the record as
    // the file holds it while `rec` is being edited).
    std::string revealPassword(std::string_view stored, std::string_view rec, std::string_view savedRec) const;

    // --- changes -------------------------------------------------------------
    // Takes the record lock of a row about to be changed, and reads the
    // record again under it: it must still be the row that was found (live,
    // its description unchanged), else nothing is locked and the failure
    // names the row.
    void lockRowFound(uint32_t recno);
    void unlockRecord(uint32_t recno);
    // Writes `bytes` as a new record (`recno` 0) or over the locked record
    // `recno`, under the table's lock, the password sealed: `clearPassword`
    // when one was set, else one the record holds in clear, else the
    // stored one, which follows the row to a new host and user when it
    // opens for the old ones. Answers the record written.
    uint32_t save(std::string bytes, const Secret* clearPassword, uint32_t recno);
    // Marks the record deleted, under the table's lock.
    void remove(uint32_t recno);

private:
    std::string_view columnBytes(std::string_view rec, SavedConnectionsSchema::ColumnId column) const;
    // The value of a column, as `read` reads its text, into its member of
    // `row`.
    using ColumnText = std::function<std::string()>;
    static void readInto(SavedConnection& row, std::string& value, const ColumnText& read, std::string_view column);
    static void readInto(SavedConnection& row, int32_t& value, const ColumnText& read, std::string_view column);
    static void readInto(SavedConnection& row, Secret& value, const ColumnText& read, std::string_view column);
    const PasswordVault& sealingVault() const;
    const PasswordVault* revealingVault() const;
    PasswordVault::Owner passwordOwner(std::string_view rec) const;
    void sealPassword(std::string& bytes, const Secret* clearPassword, std::string_view savedRec) const;
    const DbfFile& dbf() const;

    bool readOnly_;
    std::chrono::milliseconds patience_;
    std::unique_ptr<IndexedTable> table_;
    std::unique_ptr<TextCodec> codec_;
    mutable std::unique_ptr<PasswordVault> vault_;
    // Where each of the schema's columns sits in the file, -1 when it lacks it.
    std::array<int, SavedConnectionsSchema::kColumns.size()> columns_{};
    std::string missingColumn_;
};

} // namespace quorvane
