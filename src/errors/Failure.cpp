#include "errors/Failure.h"

#include <cctype>
#include <cerrno>
#include <string_view>

namespace quorvane {
namespace {

// The client library's "connection failed" (SYBECONN).
constexpr int kConnectionFailed = 20002;

// SQL Server's "Cannot open backup device '...'. Operating system error
// N(...)." and "Write on "..." failed: N(...)".
constexpr int kCannotOpenBackupDevice = 3201;
constexpr int kBackupDeviceWriteFailed = 3202;
constexpr int kWindowsAccessDenied = 5;
// Severity 20 and above: errors that end the session (SQL Server closes it).
constexpr int kFatalSeverity = 20;

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The operating-system error in a device message: the last number written
// straight before "(", which comes after the path in every language the
// server speaks; -1 when there is none.
int operatingSystemError(std::string_view text)
{
    for (std::size_t open = text.rfind('('); open != std::string_view::npos && open > 0;
         open = text.rfind('(', open - 1)) {
        std::size_t start = open;
        while (start > 0 && isDigit(text[start - 1]))
            --start;
        if (start < open && open - start < 10)
            return std::stoi(std::string(text.substr(start, open - start)));
    }
    return -1;
}

} // namespace

bool Failure::diskFull() const { return kind == ErrorKind::Io && systemError == ENOSPC; }

bool Failure::noLoginFollowed() const
{
    return kind == ErrorKind::Login && reports.size() == 1 && reports.front().source == ServerReport::Source::Library &&
           reports.front().number == kConnectionFailed;
}

bool Failure::serverSent(int message) const
{
    for (const ServerReport& report : reports)
        if (report.source == ServerReport::Source::Server && report.number == message)
            return true;
    return false;
}

bool Failure::sessionEndedByServer() const
{
    for (const ServerReport& report : reports)
        if (report.source == ServerReport::Source::Server && report.severity >= kFatalSeverity)
            return true;
    return false;
}

bool Failure::backupDeviceAccessDenied() const
{
    for (const ServerReport& report : reports) {
        const bool device = report.number == kCannotOpenBackupDevice || report.number == kBackupDeviceWriteFailed;
        if (report.source == ServerReport::Source::Server && device &&
            operatingSystemError(report.text) == kWindowsAccessDenied)
            return true;
    }
    return false;
}

} // namespace quorvane
