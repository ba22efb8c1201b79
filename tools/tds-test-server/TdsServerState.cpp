#include "TdsServerState.h"

#include <stdexcept>

#include "Ucs2Text.h"

#include <algorithm>
#include <fstream>

namespace quorvane::test {
namespace {

std::vector<TdsLogin> loginsOrDefault(const std::vector<TdsLogin>& logins)
{
    if (!logins.empty())
        return logins;
    return {{"sa", "secret"}};
}

std::vector<TdsDatabase> databasesOrDefault(const std::vector<TdsDatabase>& databases)
{
    if (!databases.empty())
        return databases;
    return {{"master", 360}, {"model", 328}, {"msdb", 1624}, {"tempdb", 1024}};
}

// One name per line; a Windows line end and blank lines are not names.
std::vector<TdsDatabase> databasesIn(const std::string& file)
{
    std::vector<TdsDatabase> databases;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            databases.push_back({line});
    }
    return databases;
}

// Case folding for ASCII and Latin-1 letters, which is what test names use.
std::u16string folded(const std::string& utf8)
{
    std::u16string text = utf8ToUcs2(utf8);
    for (char16_t& c : text) {
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c = static_cast<char16_t>(c + 0x20);
    }
    return text;
}

} // namespace

namespace {

TdsEdition editionFor(const std::string& key)
{
    std::optional<TdsEdition> edition = TdsEdition::named(key);
    if (!edition)
        throw std::invalid_argument("unknown edition '" + key + "'");
    return *edition;
}

std::vector<std::pair<std::string, TdsDatabaseState>> statesFor(const TdsTestServerOptions& options)
{
    std::vector<std::pair<std::string, TdsDatabaseState>> states;
    for (const std::string& name : options.offlineDatabases)
        states.emplace_back(name, TdsDatabaseState::Offline);
    for (const std::string& name : options.restoringDatabases)
        states.emplace_back(name, TdsDatabaseState::Restoring);
    return states;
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
    : serverName_(options.serverName), logins_(loginsOrDefault(options.logins)),
      databases_(databasesOrDefault(options.databases)), databasesFile_(options.databasesFile), tls_(tlsFor(options)),
      encryption_(!tls_                     ? TdsPrelogin::ServerEncryption::NotSupported
                  : options.forceEncryption ? TdsPrelogin::ServerEncryption::Forced
                                            : TdsPrelogin::ServerEncryption::Available),
      onAttention_(options.onAttention), edition_(editionFor(options.edition)), states_(statesFor(options))
{
    faults_.backupDelay = options.backupDelay;
    faults_.listingDelay = options.listingDelay;
    faults_.silentLogin = options.silentLogin;
    faults_.refuseLogins = options.refuseLogins;
    faults_.dropAfterLogin = options.dropAfterLogin;
    faults_.dropDuringBackup = options.dropDuringBackup;
    faults_.silentAfterLogin = options.silentAfterLogin;
    faults_.dropAtRollback = options.dropAtRollback;
    faults_.failListing = options.failListing;
    faults_.failHistory = options.failHistory;
    faults_.corruptBackups = options.corruptBackups;
}

// The configured states apply by name; a name not among the databases is one
// more database, listed after them.
std::vector<TdsDatabase> TdsServerState::databases() const
{
    std::vector<TdsDatabase> databases = databasesFile_.empty() ? databases_ : databasesIn(databasesFile_);
    for (const auto& entry : states_) {
        const std::string& name = entry.first;
        auto same = [&](const TdsDatabase& database) { return folded(database.name) == folded(name); };
        auto found = std::find_if(databases.begin(), databases.end(), same);
        if (found == databases.end())
            found = databases.insert(databases.end(), TdsDatabase{name});
        found->state = entry.second;
    }
    return databases;
}

std::optional<TdsDatabase> TdsServerState::findDatabase(const std::string& name) const
{
    std::u16string wanted = folded(name);
    for (const TdsDatabase& database : databases())
        if (folded(database.name) == wanted)
            return database;
    return std::nullopt;
}

// Login names are case-insensitive like database names; passwords are not.
bool TdsServerState::acceptsLogin(const std::string& user, const std::string& password) const
{
    if (faults().refuseLogins)
        return false;
    for (const TdsLogin& login : logins_)
        if (folded(login.user) == folded(user) && login.password == password)
            return true;
    return false;
}

TdsServerState::Faults TdsServerState::faults() const
{
    std::lock_guard lock(mutex_);
    return faults_;
}

void TdsServerState::setBackupDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    faults_.backupDelay = delay;
}

void TdsServerState::setListingDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    faults_.listingDelay = delay;
}

void TdsServerState::setSilentLogin(bool value)
{
    std::lock_guard lock(mutex_);
    faults_.silentLogin = value;
}

void TdsServerState::setRefuseLogins(bool value)
{
    std::lock_guard lock(mutex_);
    faults_.refuseLogins = value;
}

void TdsServerState::setDropAfterLogin(bool value)
{
    std::lock_guard lock(mutex_);
    faults_.dropAfterLogin = value;
}

void TdsServerState::setDropDuringBackup(bool value)
{
    std::lock_guard lock(mutex_);
    faults_.dropDuringBackup = value;
}

void TdsServerState::setSilentAfterLogin(bool value)
{
    std::lock_guard lock(mutex_);
    faults_.silentAfterLogin = value;
}

void TdsServerState::setDropAtRollback(bool value)
{
    std::lock_guard lock(mutex_);
    faults_.dropAtRollback = value;
}

void TdsServerState::setFailListing(bool value)
{
    std::lock_guard lock(mutex_);
    faults_.failListing = value;
}

void TdsServerState::setFailHistory(bool value)
{
    std::lock_guard lock(mutex_);
    faults_.failHistory = value;
}

void TdsServerState::setCorruptBackups(bool value)
{
    std::lock_guard lock(mutex_);
    faults_.corruptBackups = value;
}

void TdsServerState::recordFullBackup(const std::string& database, const std::string& path)
{
    std::lock_guard lock(mutex_);
    history_.push_back({database, path, std::chrono::system_clock::now()});
}

std::optional<TdsServerState::HistoryEntry> TdsServerState::latestFullBackup(const std::string& database) const
{
    std::lock_guard lock(mutex_);
    std::optional<HistoryEntry> latest;
    for (const HistoryEntry& entry : history_)
        if (folded(entry.database) == folded(database) && (!latest || entry.finished >= latest->finished))
            latest = entry;
    return latest;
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
