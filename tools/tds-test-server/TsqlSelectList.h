#pragma once

#include <string>
#include <vector>

namespace quorvane::test {

// The columns a SELECT asks for and how it orders its rows, as written:
// each item a column (its alias prefix dropped) or a function of one, with
// its label.
struct TsqlSelectList {
    struct Item {
        std::string column; // upper case, e.g. "STATE_DESC", "HAS_DBACCESS(NAME)", "MAX(BACKUP_FINISH_DATE)"
        std::string prefix; // the table alias written before it, upper case; empty: none
        std::string label; // AS label, as written; empty: the column's own name
    };
    struct Order {
        std::string column; // upper case
        std::string prefix;
        bool descending = false;
    };
    std::vector<Item> items;
    std::vector<Order> order;
    int top = 0; // TOP (n); 0: every row
};

} // namespace quorvane::test
