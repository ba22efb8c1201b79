#include "dbase/FileAccess.h"

namespace quorvane {

namespace {

std::size_t fileNameStart(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? 0 : separator + 1;
}

} // namespace

std::string FileAccess::withoutExtension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos || dot <= fileNameStart(path) ? path : path.substr(0, dot);
}

std::string FileAccess::fileName(const std::string& path) { return path.substr(fileNameStart(path)); }

} // namespace quorvane
