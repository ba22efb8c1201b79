#include "errors/Failure.h"

#include <cerrno>

namespace quorvane {
namespace {

// The client library's "connection failed" (SYBECONN).
constexpr int kConnectionFailed = 20002;

} // namespace

bool Failure::diskFull() const { return kind == ErrorKind::Io && systemError == ENOSPC; }

bool Failure::noLoginFollowed() const
{
    return kind == ErrorKind::Login && reports.size() == 1 && reports.front().source == ServerReport::Source::Library &&
           reports.front().number == kConnectionFailed;
}

} // namespace quorvane
