#include "TdsLogins.h"

#include "TdsNames.h"

#include <algorithm>

namespace quorvane::test {

namespace {

template <typename Logins>
auto findIn(Logins& logins, const std::string& name)
{
    return std::find_if(logins.begin(), logins.end(),
                        [&](const TdsLogin& login) { return TdsNames::same(login.user, name); });
}

} // namespace

TdsLogins::TdsLogins(std::vector<TdsLogin> logins) : logins_(std::move(logins)) {}

std::vector<TdsLogin>::iterator TdsLogins::findLocked(const std::string& name) { return findIn(logins_, name); }

std::optional<TdsLogin> TdsLogins::find(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    auto found = findIn(logins_, name);
    if (found == logins_.end())
        return std::nullopt;
    return *found;
}

bool TdsLogins::add(TdsLogin login)
{
    std::lock_guard lock(mutex_);
    if (findLocked(login.user) != logins_.end())
        return false;
    logins_.push_back(std::move(login));
    return true;
}

bool TdsLogins::change(const std::string& name, const std::function<void(TdsLogin&)>& change)
{
    std::lock_guard lock(mutex_);
    auto found = findLocked(name);
    if (found == logins_.end())
        return false;
    change(*found);
    return true;
}

bool TdsLogins::remove(const std::string& name)
{
    std::lock_guard lock(mutex_);
    auto found = findLocked(name);
    if (found == logins_.end())
        return false;
    logins_.erase(found);
    return true;
}

} // namespace quorvane::test
