#pragma once

#include "errors/Failure.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

struct SavedConnection;
class Secret;
class DbfFile;
class MdxFile;
class KeyExpression;
struct MdxTag;

// The saved-connections table as the window (its dbsrv) and quorvane-list
// move over it: a cursor on the store (SavedConnectionsStore, list.srv with
// its production index list.mdx) that presents the rows in the order of the
// tag DESCR (stored order without it), with a current row, the editing
// states of a dataset, the narrowing of the lookup, and the events the
// windows and the server connection bind to. The current row is given as a
// value (current()); the data-aware controls reach its columns by name.
//
// Texts are UTF-8. The password column is handed out in clear and stored
// protected; everything else is stored as it is given.
class SavedConnectionsTable {
public:
    enum class State { Inactive, Browse, Edit, Insert };
    using Event = std::function<void(SavedConnectionsTable&)>;

    // Given when a new row has been created by insert or append (before
    // AfterScroll), and whenever a row becomes current.
    Event AfterInsert;
    Event AfterScroll;
    // Given after a row has been saved, with the row that is current then.
    Event AfterPost;
    // Given after a pending change has been dropped, with the row that is
    // current then.
    Event AfterCancel;
    // Anything a bound control shows may have changed: rows, current row,
    // values, state. For the data-aware controls; the core never needs it.
    std::function<void()> DataChanged;

    SavedConnectionsTable();
    ~SavedConnectionsTable();
    SavedConnectionsTable(const SavedConnectionsTable&) = delete;
    SavedConnectionsTable& operator=(const SavedConnectionsTable&) = delete;

    // The byte of list.srv that every copy of the program locks while it
    // changes the file's structure (appends, index updates) or reads it
    // whole. It lies far past any real table's end, where no other dBase
    // program locks.
    static constexpr std::uint64_t kTableLockByte = 0x40000000;

    void setFileName(std::string path);
    const std::string& fileName() const { return fileName_; }
    // Opens read-only when set (quorvane-list show); the program opens for
    // reading and writing, which a read-only file refuses.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // How long opening, saving, deleting and refreshing wait for another
    // copy of the program to let go of the table before they give up with
    // "The table ... is busy", changing nothing.
    void setLockPatience(std::chrono::milliseconds patience);
    static constexpr std::chrono::milliseconds kLockPatience{5000};

    void open();
    void close();
    bool active() const { return state_ != State::Inactive; }
    State state() const { return state_; }
    // Whether rows are presented in the order of the tag DESCR.
    bool indexed() const;
    // Records a read-only table found damaged and left out of its rows at
    // opening or at the last refresh; none when it left nothing out.
    std::optional<Failure> recordsLeftOut() const;

    // --- rows and the current row ------------------------------------------
    // Rows presented now (live, admitted by the narrowing), a pending new row
    // included.
    int presentedCount() const;
    // Position of the current row among the presented ones, -1 when none.
    int currentIndex() const { return current_; }
    // Description of a presented row, for the list of the Server page.
    std::string descriptionAt(int index) const;
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    bool isEmpty() const { return presentedCount() == 0; }

    void first();
    void prior();
    void next();
    void last();
    // Makes the presented row at `index` current (a click in the list).
    void moveTo(int index);

    // --- editing -----------------------------------------------------------
    bool canModify() const;
    void insert();
    void append();
    void edit();
    void post();
    void cancel();
    void remove();
    void refresh();
    // A pending change exists (edited values, or a new row, which counts as
    // changed from its creation).
    bool modified() const { return modified_; }

    // --- the current row as a value ------------------------------------------
    // The current row as the table holds it now, a pending change included;
    // an empty one (port 0) when no row is current. The columns logging in
    // needs are read as their columns are (a closed table fails on "host");
    // a password that cannot be read here leaves `pass` empty and says why.
    SavedConnection current() const;
    // Sets the password of the row being edited or inserted, kept in clear
    // until the row is saved and then stored protected.
    void setPassword(Secret password);

    // --- field access by column name, without regard to case ----------------
    std::string fieldText(std::string_view column) const;
    void setFieldText(std::string_view column, const std::string& value);
    int32_t fieldInt(std::string_view column) const;
    void setFieldInt(std::string_view column, int32_t value);
    // Most characters a value of that text column can hold.
    int fieldWidth(std::string_view column) const;

    // Saved connections in the table (live rows), whatever the narrowing.
    int recordCount() const;

    // Narrows the table to the rows whose description matches `text` and
    // answers whether the first of them carries exactly that description
    // (A to Z compared without regard to case). Gives no AfterScroll.
    bool lookupByDescription(const std::string& text);

private:
    struct Row;
    struct Impl;
    // A saved row a move goes to, and its place among the saved rows.
    struct Target {
        uint32_t recno = 0;
        int position = -1;
    };

    void requireActive(std::string_view column) const;
    void requireBrowsing(const char* what) const;
    void requireEditing() const;
    void leaveRow();
    void lockCurrentRow();
    void dropCurrentRow();
    Target presentedRecord(int index) const;
    void scrollTo(Target target);
    void scrolled();
    void notify();
    void rebuildOrder();
    void beginNewRow(bool atEnd);
    std::size_t columnIndex(std::string_view column) const;

    std::string fileName_;
    bool readOnly_ = false;
    std::chrono::milliseconds lockPatience_ = kLockPatience;
    State state_ = State::Inactive;
    std::unique_ptr<Impl> d;
    int current_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
};

} // namespace quorvane
