#include "TdsServerState.h"

#include <stdexcept>

#include "TdsLanguages.h"
#include "TdsNames.h"

#include <algorithm>

namespace quorvane::test {
namespace {

std::vector<TdsLogin> loginsOf(const TdsTestServerOptions& options)
{
    std::vector<TdsLogin> logins = options.logins;
    if (logins.empty())
        logins.push_back({"sa", "secret"});
    const std::optional<std::string> language = TdsLanguages::named(options.language);
    if (!language)
        throw std::invalid_argument("unknown language '" + options.language + "'");
    for (TdsLogin& login : logins)
        if (login.defaultLanguage.empty())
            login.defaultLanguage = *language;
    return logins;
}

TdsEdition editionFor(const std::string& key)
{
    std::optional<TdsEdition> edition = TdsEdition::named(key);
    if (!edition)
        throw std::invalid_argument("unknown edition '" + key + "'");
    return *edition;
}

// A real server always can encrypt: without a certificate of the
// administrator's it makes one of its own. Only a server told it cannot
// (older than SQL Server 2005) answers "not supported".
std::unique_ptr<TdsTlsContext> tlsFor(const TdsTestServerOptions& options)
{
    if (options.certificateFile.empty() != options.privateKeyFile.empty())
        throw std::invalid_argument("a certificate needs its private key, and a key its certificate");
    if ((options.forceEncryption || options.strictEncryption) && options.noEncryption)
        throw std::invalid_argument("a server that cannot encrypt cannot require encryption");
    if (options.noEncryption)
        return nullptr;
    if (options.certificateFile.empty())
        return std::make_unique<TdsTlsContext>(options.serverName);
    return std::make_unique<TdsTlsContext>(options.certificateFile, options.privateKeyFile);
}

} // namespace

TdsServerState::TdsServerState(const TdsTestServerOptions& options)
    : serverName_(options.serverName), logins_(loginsOf(options)),
      defaultLanguage_(TdsLanguages::named(options.language).value_or(TdsLanguages::kDefault)), tls_(tlsFor(options)),
      encryption_(!tls_                     ? TdsPrelogin::ServerEncryption::NotSupported
                  : options.forceEncryption ? TdsPrelogin::ServerEncryption::Forced
                                            : TdsPrelogin::ServerEncryption::Available),
      strictEncryption_(options.strictEncryption), onAttention_(options.onAttention),
      edition_(editionFor(options.edition)), catalog_(options, edition_.modelRecoveryModel()), faults_(options)
{
    if (strictEncryption_)
        tls_->offerTds8();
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
std::optional<TdsLogin> TdsServerState::acceptedLogin(const std::string& user, const std::string& password) const
{
    if (faults().refuseLogins)
        return std::nullopt;
    std::optional<TdsLogin> login = logins_.find(user);
    if (!login || login->password != password)
        return std::nullopt;
    return login;
}

void TdsServerState::enterSession(std::uint16_t spid, const std::string& database)
{
    std::lock_guard lock(mutex_);
    sessions_[spid] = database;
}

void TdsServerState::leaveSession(std::uint16_t spid)
{
    std::lock_guard lock(mutex_);
    sessions_.erase(spid);
    killed_.erase(spid);
}

bool TdsServerState::databaseInUse(const std::string& database, std::uint16_t except) const
{
    std::lock_guard lock(mutex_);
    for (const auto& [spid, used] : sessions_)
        if (spid != except && TdsNames::same(used, database))
            return true;
    return false;
}

TdsServerState::KillOutcome TdsServerState::kill(std::uint16_t spid, std::uint16_t by)
{
    if (spid == by)
        return KillOutcome::Own;
    std::function<void(std::uint16_t)> close;
    {
        std::lock_guard lock(mutex_);
        if (sessions_.count(spid) == 0)
            return KillOutcome::NotActive;
        killed_.insert(spid);
        close = closeSession_;
    }
    if (close)
        close(spid);
    return KillOutcome::Killed;
}

bool TdsServerState::killed(std::uint16_t spid) const
{
    std::lock_guard lock(mutex_);
    return killed_.count(spid) != 0;
}

void TdsServerState::setSessionCloser(std::function<void(std::uint16_t)> closer)
{
    std::lock_guard lock(mutex_);
    closeSession_ = std::move(closer);
}

std::chrono::system_clock::time_point TdsServerState::now() const
{
    return std::chrono::system_clock::now() + faults().clockOffset;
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
