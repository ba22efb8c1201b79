#pragma once

#include "TdsCatalog.h"
#include "TdsEdition.h"
#include "TdsPrelogin.h"
#include "TdsSessionSettings.h"
#include "TdsTestServer.h"
#include "TdsTlsContext.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
    TdsPrelogin::ServerEncryption encryption() const { return encryption_; }
    // The server's TLS side; null without a certificate.
    ssl_ctx_st* tlsContext() const { return tls_ ? tls_->get() : nullptr; }
    // False for an unknown user, a wrong password, or while logins are refused.
    bool acceptsLogin(const std::string& user, const std::string& password) const;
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
    const std::vector<TdsLogin> logins_;
    const std::unique_ptr<TdsTlsContext> tls_;
    const TdsPrelogin::ServerEncryption encryption_;
    const std::function<void()> onAttention_;
    const TdsEdition edition_;
    const std::chrono::system_clock::time_point startedAt_ = std::chrono::system_clock::now();
    TdsCatalog catalog_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    TdsFaults faults_;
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
