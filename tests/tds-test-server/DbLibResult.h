#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::test {

// A message as DB-Library hands it to the program: from the server through
// the message handler, or from the library itself through the error handler.
struct DbLibMessage {
    int number = 0;
    int severity = 0;
    int state = 0;
    std::string text;
    std::string procedure; // the server's: where it was raised (empty: the batch)
};

// Everything one batch produced.
struct DbLibResult {
    bool succeeded = false; // dbsqlexec and every dbresults call succeeded
    std::vector<std::vector<std::optional<std::string>>> rows; // of all result sets; NULL is nullopt
    std::vector<std::string> columnNames; // of the first result set
    std::vector<DbLibMessage> serverMessages;
    std::vector<DbLibMessage> libraryErrors;

    // The server messages with this number.
    std::vector<DbLibMessage> messages(int number) const;
    // The numbers of the server's messages, in order.
    std::vector<int> numbers() const;
    // The first column of every row, "NULL" for NULL.
    std::vector<std::string> firstColumn() const;
    // Each row as column name -> value, "NULL" for NULL: how an
    // administrator reads a result by its columns' names.
    std::vector<std::map<std::string, std::string>> namedRows() const;
    bool hasLibraryError(int number) const;
};

} // namespace quorvane::test
