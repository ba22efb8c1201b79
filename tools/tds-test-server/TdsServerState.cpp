#include "TdsServerState.h"

#include <stdexcept>

#include "TdsNames.h"

#include <algorithm>

namespace quorvane::test {
namespace {

std::vector<TdsLogin> loginsOrDefault(const std::vector<TdsLogin>& logins)
{
    if (!logins.empty())
        return logins;
    return {{"sa", "secret"}};
}

TdsEdition editionFor(const std::string& key)
{
    std::optional<TdsEdition> edition = TdsEdition::named(key);
    if (!edition)
        throw std::invalid_argument("unknown edition '" + key + "'");
    return *edition;
}

std::unique_ptr<TdsTlsContext> tlsFor(const TdsTestServerOptions& options)
{
    if (options.certificateFile.empty() != options.privateKeyFile.empty())
        throw std::invalid_argument("a certificate needs its private key, and a key its certificate");
    if (options.forceEncryption && options.certificateFile.empty())
        throw std::invalid_argument("forcing encryption needs a certificate");
    if (options.certificateFile.empty())
        return nullptr;
    return std::make_unique<TdsTlsContext>(options.certificateFile, options.privateKeyFile);
}

} // namespace

TdsServerState::TdsServerState(const TdsTestServerOptions& options)
    : serverName_(options.serverName), logins_(loginsOrDefault(options.logins)), tls_(tlsFor(options)),
      encryption_(!tls_                     ? TdsPrelogin::ServerEncryption::NotSupported
                  : options.forceEncryption ? TdsPrelogin::ServerEncryption::Forced
                                            : TdsPrelogin::ServerEncryption::Available),
      onAttention_(options.onAttention), edition_(editionFor(options.edition)),
      catalog_(options, edition_.modelRecoveryModel()), faults_(options)
{
}

std::vector<TdsCatalogDatabase> TdsServerState::visibleDatabases(const TdsSessionSettings&) const
{
    return catalog_.databases();
}

// guest is enabled in master, msdb and tempdb (ids 1, 2, 4), so every
// login may use them.
bool TdsServerState::hasAccess(const TdsSessionSettings& session, const TdsCatalogDatabase& database) const
{
    const bool guestAllowed = database.id == 1 || database.id == 2 || database.id == 4;
    return database.state == TdsDatabaseState::Online && (session.sysadmin || guestAllowed);
}

// Login names are case-insensitive like database names; passwords are not.
bool TdsServerState::acceptsLogin(const std::string& user, const std::string& password) const
{
    if (faults().refuseLogins)
        return false;
    for (const TdsLogin& login : logins_)
        if (TdsNames::same(login.user, user) && login.password == password)
            return true;
    return false;
}

TdsFaults TdsServerState::faults() const
{
    std::lock_guard lock(mutex_);
    return faults_;
}

void TdsServerState::changeFaults(const std::function<void(TdsFaults&)>& change)
{
    std::lock_guard lock(mutex_);
    change(faults_);
}

void TdsServerState::recordConnection()
{
    std::lock_guard lock(mutex_);
    ++connections_;
}

void TdsServerState::recordLogin(const std::string& user, bool accepted, TdsLoginEncryption encryption)
{
    std::lock_guard lock(mutex_);
    (accepted ? loggedIn_ : refused_).push_back(user);
    if (accepted)
        loginEncryption_.push_back(encryption);
}

void TdsServerState::recordBatch(std::string batch)
{
    {
        std::lock_guard lock(mutex_);
        batches_.push_back(std::move(batch));
        ++batchesReceived_;
    }
    changed_.notify_all();
}

void TdsServerState::recordBackupStarted()
{
    {
        std::lock_guard lock(mutex_);
        ++backupsStarted_;
    }
    changed_.notify_all();
}

void TdsServerState::recordAttention()
{
    {
        std::lock_guard lock(mutex_);
        ++attentions_;
    }
    if (onAttention_)
        onAttention_();
}

std::size_t TdsServerState::attentionsReceived() const
{
    std::lock_guard lock(mutex_);
    return attentions_;
}

void TdsServerState::recordBackup(TdsBackupRecord backup)
{
    std::lock_guard lock(mutex_);
    backups_.push_back(std::move(backup));
}

void TdsServerState::recordVerification(TdsVerifyRecord verification)
{
    std::lock_guard lock(mutex_);
    verifications_.push_back(std::move(verification));
}

std::vector<TdsVerifyRecord> TdsServerState::verifications() const
{
    std::lock_guard lock(mutex_);
    return verifications_;
}

void TdsServerState::clearRecords()
{
    std::lock_guard lock(mutex_);
    batches_.clear();
    loggedIn_.clear();
    loginEncryption_.clear();
    refused_.clear();
    backups_.clear();
    verifications_.clear();
}

std::size_t TdsServerState::connectionsAccepted() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

std::vector<std::string> TdsServerState::batches() const
{
    std::lock_guard lock(mutex_);
    return batches_;
}

std::vector<std::string> TdsServerState::loggedInUsers() const
{
    std::lock_guard lock(mutex_);
    return loggedIn_;
}

std::vector<TdsLoginEncryption> TdsServerState::loginEncryption() const
{
    std::lock_guard lock(mutex_);
    return loginEncryption_;
}

std::vector<std::string> TdsServerState::refusedUsers() const
{
    std::lock_guard lock(mutex_);
    return refused_;
}

std::vector<TdsBackupRecord> TdsServerState::backups() const
{
    std::lock_guard lock(mutex_);
    return backups_;
}

bool TdsServerState::waitForBatches(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return batchesReceived_ >= count; });
}

bool TdsServerState::waitForBackupsStarted(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return backupsStarted_ >= count; });
}

} // namespace quorvane::test
