#pragma once

#include "server/BackupFileList.h"
#include "server/RestoreOptions.h"
#include "server/ServerFolders.h"

#include <string>
#include <vector>

namespace quorvane {

// Where a backup's files go when it is restored under a new name: each
// into the server's default folder for its kind (the log's, the data's for
// the rest), named after the database restored into, so that the restore
// never takes another database's files:
//   <name>.mdf          the primary data file
//   <name>_<id>.ndf     every other data file (its file id)
//   <name>_log.ldf      the log, <name>_log_<id>.ldf any other log file
//   <name>_<id>         a full-text catalog's or FILESTREAM's folder
// A log folder the server does not name is the data folder; no data folder
// throws a DatabaseError of kind Unavailable (NoDefaultFolder). A name that
// cannot stand in a file name throws one of kind InvalidValue.
std::vector<FileMove> relocatedFiles(const std::vector<BackedUpFile>& files, const DefaultFolders& folders,
                                     const std::string& database);

} // namespace quorvane
