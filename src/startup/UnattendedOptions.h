#pragma once

#include "server/BackupOptions.h"

#include <string>
#include <vector>

namespace quorvane {

// What the words after the three arguments of an unattended run ask for:
//   --verify      the backup taken WITH CHECKSUM, then read back by the server
//   --copy-only   COPY_ONLY
//   --compress    COMPRESSION
// Any other word is ignored, as every word after the three arguments always
// was: a scheduled call that passes more keeps its meaning and its status.
// Each may be given more than once.
BackupOptions unattendedOptions(const std::vector<std::string>& words);

// The word that stands for the database to back up every database of the
// server instead of one.
inline constexpr const char* kAllDatabases = "--all-databases";

} // namespace quorvane
