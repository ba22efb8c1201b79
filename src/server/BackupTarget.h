#pragma once

#include <string>

namespace quorvane {

// A database and a backup file (a path on the server's machine) that the
// server can take as given: checked once, when the value is made, so that
// whatever holds one may send it without looking again.
//
// Made only from a name and path that pass; otherwise the constructor throws
// a DatabaseError of kind InvalidValue that says what is wrong, before
// anything is sent to a server:
//   text that is not UTF-8 (the library would cut the statement short at the
//   first byte it cannot convert);
//   a control character, NUL included (the library ends the statement at a
//   NUL, and no database or file the user means holds one);
//   a database name over 128 UTF-16 code units, SQL Server's limit for a name.
class BackupTarget {
public:
    BackupTarget(std::string database, std::string path);

    const std::string& database() const { return database_; }
    const std::string& path() const { return path_; }

private:
    std::string database_;
    std::string path_;
};

} // namespace quorvane
