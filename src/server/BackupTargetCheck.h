#pragma once

#include <string>

namespace quorvane {

// Refuses, before anything is sent to a server, a database name or backup
// path that the server could never take as given, with a DatabaseError that
// says what is wrong:
//   text that is not UTF-8 (the library would cut the statement short at the
//   first byte it cannot convert);
//   a control character, NUL included (the library ends the statement at a
//   NUL, and no database or file the user means holds one);
//   a database name over 128 UTF-16 code units, SQL Server's limit for a name.
void checkBackupTarget(const std::string& database, const std::string& path);

} // namespace quorvane
