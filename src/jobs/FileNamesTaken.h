#pragma once

#include <map>
#include <string>

namespace quorvane {

class BackupTarget;

// The backup files a run over every database has given out so far. A
// server may tell databases apart that differ only in capitals ("Vendite"
// and "VENDITE"), while a Windows server's files do not: with {database}
// both would go into one file, the second backup (WITH FORMAT) overwriting
// the first. Capitals are compared as Windows folds them for the letters
// names use: ASCII and the accented letters of Latin-1.
class FileNamesTaken {
public:
    // Takes the target's file for its database. Throws a DatabaseError of
    // kind InvalidValue (FileNameTakenInOtherCase) when another database
    // has the file already, but for capitals.
    void claim(const BackupTarget& target);

private:
    // The folded file name, and the database that has it.
    std::map<std::string, std::string> databaseOf_;
};

} // namespace quorvane
