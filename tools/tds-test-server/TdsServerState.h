#pragma once

#include "TdsEdition.h"
#include "TdsPrelogin.h"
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

// What the server's threads share: the configured logins and databases, the
// faults in force, and the record of what clients sent. Every member locks,
// so connection threads and the test thread can call freely.
class TdsServerState {
public:
    explicit TdsServerState(const TdsTestServerOptions& options);

    const std::string& serverName() const { return serverName_; }
    // The configured list, or the names in the databases file as it reads now.
    std::vector<TdsDatabase> databases() const;
    TdsPrelogin::ServerEncryption encryption() const { return encryption_; }
    // The server's TLS side; null without a certificate.
    ssl_ctx_st* tlsContext() const { return tls_ ? tls_->get() : nullptr; }
    // Database names compare case-insensitively, as under SQL Server's default collation.
    std::optional<TdsDatabase> findDatabase(const std::string& name) const;
    // False for an unknown user, a wrong password, or while logins are refused.
    bool acceptsLogin(const std::string& user, const std::string& password) const;
    const TdsEdition& edition() const { return edition_; }

    // A row of msdb's backup history: a full backup that succeeded.
    struct HistoryEntry {
        std::string database; // the database's own name
        std::string path;
        std::chrono::system_clock::time_point finished;
    };
    void recordFullBackup(const std::string& database, const std::string& path);
    // The latest full backup of `database` (compared as names are), if any.
    std::optional<HistoryEntry> latestFullBackup(const std::string& database) const;

    struct Faults {
        std::chrono::milliseconds backupDelay{0};
        std::chrono::milliseconds listingDelay{0};
        bool silentLogin = false;
        bool refuseLogins = false;
        bool dropAfterLogin = false;
        bool dropDuringBackup = false;
        bool silentAfterLogin = false;
        bool dropAtRollback = false;
        bool failListing = false;
        bool failHistory = false;
        bool corruptBackups = false;
    };
    Faults faults() const;
    void setBackupDelay(std::chrono::milliseconds delay);
    void setListingDelay(std::chrono::milliseconds delay);
    void setSilentLogin(bool value);
    void setRefuseLogins(bool value);
    void setDropAfterLogin(bool value);
    void setDropDuringBackup(bool value);
    void setSilentAfterLogin(bool value);
    void setDropAtRollback(bool value);
    void setFailListing(bool value);
    void setFailHistory(bool value);
    void setCorruptBackups(bool value);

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
    const std::vector<TdsDatabase> databases_;
    const std::string databasesFile_;
    const std::unique_ptr<TdsTlsContext> tls_;
    const TdsPrelogin::ServerEncryption encryption_;
    const std::function<void()> onAttention_;
    const TdsEdition edition_;
    const std::vector<std::pair<std::string, TdsDatabaseState>> states_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Faults faults_;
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
    std::vector<HistoryEntry> history_;
};

} // namespace quorvane::test
