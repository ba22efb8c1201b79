#pragma once

#include "TdsCatalog.h"
#include "TdsEdition.h"
#include "TdsLogins.h"
#include "TdsPrelogin.h"
#include "TdsSessionSettings.h"
#include "TdsTestServer.h"
#include "TdsTlsContext.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::test {

// What the server's threads share: the configured logins, the catalog of
// databases and backups, the faults in force, and the record of what clients
// sent. Every member locks,
// so connection threads and the test thread can call freely.
class TdsServerState {
public:
    explicit TdsServerState(const TdsTestServerOptions& options);

    const std::string& serverName() const { return serverName_; }
    TdsCatalog& catalog() { return catalog_; }
    const TdsCatalog& catalog() const { return catalog_; }
    // The catalog's databases, as they are now.
    std::vector<TdsCatalogDatabase> databases() const { return catalog_.databases(); }
    std::optional<TdsCatalogDatabase> findDatabase(const std::string& name) const
    {
        return catalog_.findDatabase(name);
    }
    // The databases this session's login sees in sys.databases, and whether
    // it may use one now (HAS_DBACCESS): online, and a sysadmin or a
    // database that lets every login in (master, msdb, tempdb).
    std::vector<TdsCatalogDatabase> visibleDatabases(const TdsSessionSettings& session) const;
    bool hasAccess(const TdsSessionSettings& session, const TdsCatalogDatabase& database) const;
    std::chrono::system_clock::time_point startedAt() const { return startedAt_; }
    // The server's clock: the machine's, moved by the clockOffset fault.
    std::chrono::system_clock::time_point now() const;
    TdsPrelogin::ServerEncryption encryption() const { return encryption_; }
    // TDS 8.0 strict: TLS from the first byte, before PRELOGIN.
    bool strictEncryption() const { return strictEncryption_; }
    // The server's TLS side; null without a certificate.
    ssl_ctx_st* tlsContext() const { return tls_ ? tls_->get() : nullptr; }
    TdsLogins& logins() { return logins_; }
    const std::string& defaultLanguage() const { return defaultLanguage_; }
    // The login of that name and password; nothing for an unknown user, a
    // wrong password, or while logins are refused.
    std::optional<TdsLogin> acceptedLogin(const std::string& user, const std::string& password) const;

    // --- Sessions: who is in which database, and KILL ----------------------
    void enterSession(std::uint16_t spid, const std::string& database);
    void leaveSession(std::uint16_t spid);
    // Another session than `except` uses the database.
    bool databaseInUse(const std::string& database, std::uint16_t except) const;
    enum class KillOutcome { Killed, NotActive, Own };
    // Marks the session killed and stops it reading: an idle one is closed
    // at once, a busy one ends its request with 596 (TdsSessionKilled).
    KillOutcome kill(std::uint16_t spid, std::uint16_t by);
    bool killed(std::uint16_t spid) const;
    // How the listener stops a session's socket from reading.
    void setSessionCloser(std::function<void(std::uint16_t)> closer);
    const TdsEdition& edition() const { return edition_; }

    TdsFaults faults() const;
    void changeFaults(const std::function<void(TdsFaults&)>& change);

    void recordConnection();
    void recordLogin(const std::string& user, bool accepted, TdsLoginEncryption encryption = TdsLoginEncryption::None);
    void recordBatch(std::string batch);
    void recordBackupStarted();
    void recordAttention();
    std::size_t attentionsReceived() const;
    void recordBackup(TdsBackupRecord backup);
    void recordVerification(TdsVerifyRecord verification);
    void clearRecords();

    std::size_t connectionsAccepted() const;
    std::vector<std::string> batches() const;
    std::vector<std::string> loggedInUsers() const;
    std::vector<TdsLoginEncryption> loginEncryption() const;
    std::vector<std::string> refusedUsers() const;
    std::vector<TdsBackupRecord> backups() const;
    std::vector<TdsVerifyRecord> verifications() const;
    bool waitForBatches(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForBackupsStarted(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    const std::string serverName_;
    TdsLogins logins_;
    const std::string defaultLanguage_;
    const std::unique_ptr<TdsTlsContext> tls_;
    const TdsPrelogin::ServerEncryption encryption_;
    const bool strictEncryption_;
    const std::function<void()> onAttention_;
    const TdsEdition edition_;
    const std::chrono::system_clock::time_point startedAt_ = std::chrono::system_clock::now();
    TdsCatalog catalog_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    TdsFaults faults_;
    std::map<std::uint16_t, std::string> sessions_; // spid -> database
    std::set<std::uint16_t> killed_;
    std::function<void(std::uint16_t)> closeSession_;
    std::size_t connections_ = 0;
    std::size_t batchesReceived_ = 0; // survives clearRecords(), for waitForBatches
    std::size_t backupsStarted_ = 0;
    std::size_t attentions_ = 0;
    std::vector<std::string> batches_;
    std::vector<std::string> loggedIn_;
    std::vector<TdsLoginEncryption> loginEncryption_;
    std::vector<std::string> refused_;
    std::vector<TdsBackupRecord> backups_;
    std::vector<TdsVerifyRecord> verifications_;
};

} // namespace quorvane::test
