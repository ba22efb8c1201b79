#pragma once

#include "connections/SavedConnection.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace quorvane {

// What a saved-connections table is: the name of its file and of its
// production index, its columns and the tag that orders its rows. Every
// column is defined here once: the factory makes new tables from it, the
// store checks an opened table against it, the cursor reads a row into a
// SavedConnection through it, and the window and quorvane-list name the
// columns they bind by it.
class SavedConnectionsSchema {
public:
    // The table beside the program, and its production index.
    static constexpr std::string_view kFileName = "list.srv";
    static constexpr std::string_view kIndexFileName = "list.mdx";

    // The columns, in the order of kColumns.
    enum ColumnId { Descr, Host, Port, User, Pass, Database, Dbtype };

    // The member of SavedConnection that holds a column's value.
    using Member =
        std::variant<std::string SavedConnection::*, std::int32_t SavedConnection::*, Secret SavedConnection::*>;

    struct Column {
        ColumnId id;
        // As the program names it (bindings, messages); a new table stores
        // it in capitals, and a table's own names match it without regard
        // to case.
        std::string_view name;
        // 'C' character (the member is text or the password), 'N' numeric
        // (the member is an integer).
        char type;
        std::uint8_t width;
        Member member;
        // Logging in needs it, so reading a row as a saved connection fails
        // without it; the others are carried where the table has them.
        bool neededToLogIn;
    };

    // In the order of a new table's fields, which is also the order an
    // opened table's missing columns are reported in. Widths: pass holds a
    // protected password of at least 128 bytes (the protected form of n
    // bytes takes about 4n/3 + 60).
    static constexpr std::array<Column, 7> kColumns = {{
        {Descr, "descr", 'C', 50, &SavedConnection::descr, false},
        {Host, "host", 'C', 60, &SavedConnection::host, true},
        {Port, "port", 'N', 9, &SavedConnection::port, true},
        {User, "user", 'C', 40, &SavedConnection::user, true},
        {Pass, "pass", 'C', 254, &SavedConnection::pass, true},
        {Database, "database", 'C', 40, &SavedConnection::database, false},
        {Dbtype, "dbtype", 'C', 10, &SavedConnection::dbtype, false},
    }};

    // The tag of the production index that orders the rows, keyed on the
    // whole of this column.
    static constexpr std::string_view kOrderingTag = "DESCR";
    static constexpr ColumnId kOrderingColumn = Descr;

    static constexpr const Column& column(ColumnId id) { return kColumns[static_cast<std::size_t>(id)]; }
    static constexpr std::string_view name(ColumnId id) { return column(id).name; }
};

// Every column sits at its own id, and a numeric one maps to an integer.
static_assert([] {
    for (std::size_t i = 0; i < SavedConnectionsSchema::kColumns.size(); ++i) {
        const SavedConnectionsSchema::Column& c = SavedConnectionsSchema::kColumns[i];
        const bool integer = std::holds_alternative<std::int32_t SavedConnection::*>(c.member);
        if (static_cast<std::size_t>(c.id) != i || (c.type == 'N') != integer)
            return false;
    }
    return true;
}());

} // namespace quorvane
