#include "TdsTestServer.h"

#include "TdsListener.h"
#include "TdsServerState.h"

namespace quorvane::test {

// The state must outlive the listener's threads, hence the member order.
class TdsTestServer::Impl {
public:
    explicit Impl(const TdsTestServerOptions& options)
        : state(options), listener(options.bindAddress, options.port, options.acceptLimit, state),
          bindAddress(options.bindAddress)
    {
    }

    TdsServerState state;
    TdsListener listener;
    std::string bindAddress;
};

TdsTestServer::TdsTestServer(TdsTestServerOptions options) : impl_(std::make_unique<Impl>(options)) {}

TdsTestServer::~TdsTestServer() { stop(); }

std::uint16_t TdsTestServer::port() const { return impl_->listener.port(); }

std::string TdsTestServer::address() const { return impl_->bindAddress + ":" + std::to_string(port()); }

void TdsTestServer::stop() { impl_->listener.stop(); }

std::vector<std::string> TdsTestServer::batches() const { return impl_->state.batches(); }

std::vector<std::string> TdsTestServer::loggedInUsers() const { return impl_->state.loggedInUsers(); }
std::vector<TdsLoginEncryption> TdsTestServer::loginEncryption() const { return impl_->state.loginEncryption(); }

std::vector<std::string> TdsTestServer::refusedUsers() const { return impl_->state.refusedUsers(); }

std::vector<TdsBackupRecord> TdsTestServer::backups() const { return impl_->state.backups(); }

std::vector<TdsVerifyRecord> TdsTestServer::verifications() const { return impl_->state.verifications(); }

std::size_t TdsTestServer::connectionsAccepted() const { return impl_->state.connectionsAccepted(); }

std::size_t TdsTestServer::openConnections() const { return impl_->listener.openConnections(); }

void TdsTestServer::clearRecords() { impl_->state.clearRecords(); }

bool TdsTestServer::waitForBatches(std::size_t count, std::chrono::milliseconds timeout) const
{
    return impl_->state.waitForBatches(count, timeout);
}

std::size_t TdsTestServer::attentionsReceived() const { return impl_->state.attentionsReceived(); }

bool TdsTestServer::waitForBackupsStarted(std::size_t count, std::chrono::milliseconds timeout) const
{
    return impl_->state.waitForBackupsStarted(count, timeout);
}

TdsFaults TdsTestServer::faults() const { return impl_->state.faults(); }

void TdsTestServer::changeFaults(const std::function<void(TdsFaults&)>& change) { impl_->state.changeFaults(change); }

void TdsTestServer::setBackupDelay(std::chrono::milliseconds delay)
{
    changeFaults([&](TdsFaults& f) { f.backupDelay = delay; });
}

void TdsTestServer::setListingDelay(std::chrono::milliseconds delay)
{
    changeFaults([&](TdsFaults& f) { f.listingDelay = delay; });
}

void TdsTestServer::setHistoryDelay(std::chrono::milliseconds delay)
{
    changeFaults([&](TdsFaults& f) { f.historyDelay = delay; });
}

void TdsTestServer::setSilentLogin(bool silent)
{
    changeFaults([&](TdsFaults& f) { f.silentLogin = silent; });
}

void TdsTestServer::setRefuseLogins(bool refuse)
{
    changeFaults([&](TdsFaults& f) { f.refuseLogins = refuse; });
}

void TdsTestServer::setDropAfterLogin(bool drop)
{
    changeFaults([&](TdsFaults& f) { f.dropAfterLogin = drop; });
}

void TdsTestServer::setDropDuringBackup(bool drop)
{
    changeFaults([&](TdsFaults& f) { f.dropDuringBackup = drop; });
}

void TdsTestServer::setDropAtRollback(bool drop)
{
    changeFaults([&](TdsFaults& f) { f.dropAtRollback = drop; });
}

void TdsTestServer::setFailListing(bool fail)
{
    changeFaults([&](TdsFaults& f) { f.failListing = fail; });
}

void TdsTestServer::setFailHistory(bool fail)
{
    changeFaults([&](TdsFaults& f) { f.failHistory = fail; });
}

void TdsTestServer::setCorruptBackups(bool corrupt)
{
    changeFaults([&](TdsFaults& f) { f.corruptBackups = corrupt; });
}

void TdsTestServer::setSilentAfterLogin(bool silent)
{
    changeFaults([&](TdsFaults& f) { f.silentAfterLogin = silent; });
}

void TdsTestServer::dropConnections() { impl_->listener.dropConnections(); }

void TdsTestServer::stopListening() { impl_->listener.stopListening(); }

} // namespace quorvane::test
