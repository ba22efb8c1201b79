#include "TdsBackupFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace quorvane::test {
namespace {

const std::string kHeader = "Quorvane TDS test server backup of database '";
const std::string kSealLabel = "seal: ";

// FNV-1a: enough to notice any changed byte; no security is asked of it.
std::string sealOf(const std::string& text)
{
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return hex;
}

std::string flag(const char* name, bool value) { return std::string(name) + (value ? ": yes\n" : ": no\n"); }

std::string body(const TdsBackupFile::Contents& contents)
{
    return kHeader + contents.database + "'\n" + flag("checksums", contents.checksums) +
           flag("compressed", contents.compressed) + flag("copy-only", contents.copyOnly);
}

bool hasFlag(const std::string& body, const char* name) { return body.find(flag(name, true)) != std::string::npos; }

// The body is everything before the last seal line; the seal must be the
// body's own and the last thing in the file.
TdsBackupFile::Reading parse(const std::string& text)
{
    TdsBackupFile::Reading reading;
    if (text.compare(0, kHeader.size(), kHeader) != 0)
        return reading;
    reading.condition = TdsBackupFile::Condition::Damaged;
    const std::size_t sealAt = text.rfind(kSealLabel);
    const std::size_t nameEnd = text.rfind("'\nchecksums: ");
    if (sealAt == std::string::npos || nameEnd == std::string::npos || nameEnd < kHeader.size())
        return reading;
    const std::string content = text.substr(0, sealAt);
    reading.contents.database = text.substr(kHeader.size(), nameEnd - kHeader.size());
    reading.contents.checksums = hasFlag(content, "checksums");
    reading.contents.compressed = hasFlag(content, "compressed");
    reading.contents.copyOnly = hasFlag(content, "copy-only");
    if (text.substr(sealAt) == kSealLabel + sealOf(content) + "\n")
        reading.condition = TdsBackupFile::Condition::Intact;
    return reading;
}

} // namespace

int TdsBackupFile::windowsErrorFor(int error) { return (error == EACCES || error == EPERM || error == EROFS) ? 5 : 2; }

int TdsBackupFile::write(const std::string& path, const Contents& contents, bool damaged)
{
    const std::string text = body(contents);
    std::string seal = sealOf(text);
    if (damaged)
        seal[0] = seal[0] == '0' ? '1' : '0';
    const std::string content = text + kSealLabel + seal + "\n";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return windowsErrorFor(errno);
    bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    int error = errno;
    if (std::fclose(file) != 0 || !written)
        return windowsErrorFor(error);
    return 0;
}

TdsBackupFile::Reading TdsBackupFile::read(const std::string& path)
{
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Reading missing;
        missing.windowsError = windowsErrorFor(errno);
        return missing;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

} // namespace quorvane::test
