#pragma once

#include "server/BackupOptions.h"

#include <string>
#include <vector>

namespace quorvane {

// What the words after the three arguments of an unattended run ask for:
//   --verify      the backup taken WITH CHECKSUM, then read back by the server
//   --copy-only   COPY_ONLY
//   --compress    COMPRESSION
// A word that does not begin with "-" is ignored, as such words always
// were; one that does and is none of these is refused (GeneralError of
// kind InvalidValue), so that a misspelt --verify cannot pass unnoticed for
// a verified backup. Each may be given more than once.
BackupOptions unattendedOptions(const std::vector<std::string>& words);

// The word that stands for the database to back up every database of the
// server instead of one.
inline constexpr const char* kAllDatabases = "--all-databases";

} // namespace quorvane
