#include "startup/ExecutablePath.h"

#include "connections/SavedConnectionsSchema.h"
#include "errors/GeneralError.h"
#include "startup/ExecutableFile.h"

namespace quorvane {

namespace {

std::filesystem::path directoryPath()
{
    const auto file = ExecutableFile::path();
    if (!file.has_parent_path())
        ExecutableFile::cannotTell("the path " + ExecutableFile::utf8(file) + " names no folder");
    return file.parent_path();
}

} // namespace

void ExecutableFile::cannotTell(const std::string& reason)
{
    throw GeneralError({.kind = ErrorKind::Io, .step = FileStep::FindProgram, .detail = reason});
}

std::string executableDirectory() { return ExecutableFile::utf8(directoryPath()); }

std::string tablePathBesideExecutable()
{
    // Joined as a path, not as UTF-8 text, so that Windows keeps every character.
    return ExecutableFile::utf8(directoryPath() / SavedConnectionsSchema::kFileName);
}

} // namespace quorvane
