#pragma once

#include "TsqlSelectList.h"

#include <string_view>
#include <vector>

namespace quorvane::test {

class TsqlTokenCursor;

// Reads the parts of a SELECT over one of the catalog's views: a select list
// of known columns, each perhaps after an alias ("b.type") or inside a
// function of the view's ("HAS_DBACCESS(name)", "MAX(b.backup_finish_date)"),
// perhaps labelled ("AS last"); and ORDER BY. Any other column or function
// is a syntax error at its name.
class TsqlSelectListReader {
public:
    // `functions`: upper-case names of the functions allowed over a column.
    TsqlSelectListReader(const std::vector<std::u16string_view>& columns,
                         const std::vector<std::u16string_view>& functions);

    // After SELECT: [TOP (1) | TOP 1] item[, item...]. `allowTop`: TOP is
    // taken (only 1); otherwise it is a syntax error.
    void readItems(TsqlTokenCursor& cursor, TsqlSelectList& list, bool allowTop) const;
    // After the FROM clause: [ORDER BY column [ASC | DESC][, ...]].
    void readOrder(TsqlTokenCursor& cursor, TsqlSelectList& list) const;
    // A known column, perhaps prefixed "alias."; upper case.
    std::string column(TsqlTokenCursor& cursor, std::string& prefix) const;

private:
    TsqlSelectList::Item item(TsqlTokenCursor& cursor) const;

    std::vector<std::u16string_view> columns_;
    std::vector<std::u16string_view> functions_;
};

} // namespace quorvane::test
