#include "TdsBackupDevice.h"

#include "TdsBackupFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::test {

TdsBackupDevice::~TdsBackupDevice()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// A file that is not there yet is created and removed again at once: that
// proves it can be, and a backup that never gets to write leaves nothing.
int TdsBackupDevice::open(const std::string& path)
{
    path_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ >= 0 || errno != ENOENT)
        return fd_ < 0 ? TdsBackupFile::windowsErrorFor(errno, path) : 0;
    const int probe = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (probe < 0)
        return TdsBackupFile::windowsErrorFor(errno, path);
    ::close(probe);
    ::unlink(path.c_str());
    return 0;
}

int TdsBackupDevice::write(const std::string& content)
{
    if (fd_ < 0)
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return TdsBackupFile::windowsErrorFor(errno, path_);
    struct stat status {};
    if (::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) && ::ftruncate(fd_, 0) != 0)
        return TdsBackupFile::windowsErrorFor(errno, path_);
    std::size_t written = 0;
    while (written < content.size()) {
        ssize_t n = ::pwrite(fd_, content.data() + written, content.size() - written, static_cast<off_t>(written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return TdsBackupFile::windowsErrorFor(n < 0 ? errno : ENOSPC, path_);
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        return TdsBackupFile::windowsErrorFor(errno, path_);
    return 0;
}

} // namespace quorvane::test
