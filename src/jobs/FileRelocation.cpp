#include "jobs/FileRelocation.h"

#include "errors/DatabaseError.h"
#include "jobs/BackupFileName.h"

#include <algorithm>

namespace quorvane {
namespace {

// The folder as the server named it, with the separator of its own system
// at its end: a Windows server's folders hold backslashes or a drive.
std::string inFolder(const std::string& folder, const std::string& file)
{
    if (folder.ends_with('\\') || folder.ends_with('/'))
        return folder + file;
    const bool windows = folder.find('\\') != std::string::npos || (folder.size() >= 2 && folder[1] == ':');
    return folder + (windows ? "\\" : "/") + file;
}

// The lowest file id of each kind keeps the plain name.
std::int64_t firstIdOf(const std::vector<BackedUpFile>& files, bool log)
{
    std::int64_t first = -1;
    for (const BackedUpFile& file : files)
        if (file.isLog() == log && (file.type == 'D' || log) && (first < 0 || file.fileId < first))
            first = file.fileId;
    return first;
}

std::string fileNameOf(const BackedUpFile& file, const std::string& database, std::int64_t firstData,
                       std::int64_t firstLog)
{
    const std::string id = std::to_string(file.fileId);
    if (file.isLog())
        return file.fileId == firstLog ? database + "_log.ldf" : database + "_log_" + id + ".ldf";
    if (file.type != 'D')
        return database + "_" + id;
    return file.fileId == firstData ? database + ".mdf" : database + "_" + id + ".ndf";
}

} // namespace

std::vector<FileMove> relocatedFiles(const std::vector<BackedUpFile>& files, const DefaultFolders& folders,
                                     const std::string& database)
{
    requireFileNamePart(database, Problem::RestoredNameNotForFileName);
    if (!folders.data)
        throw DatabaseError({.kind = ErrorKind::Unavailable, .problem = Problem::NoDefaultFolder});
    const std::string logFolder = folders.log.value_or(*folders.data);
    const std::int64_t firstData = firstIdOf(files, false);
    const std::int64_t firstLog = firstIdOf(files, true);
    std::vector<FileMove> moves;
    for (const BackedUpFile& file : files) {
        const std::string name = fileNameOf(file, database, firstData, firstLog);
        moves.push_back({file.logicalName, inFolder(file.isLog() ? logFolder : *folders.data, name)});
    }
    return moves;
}

} // namespace quorvane
