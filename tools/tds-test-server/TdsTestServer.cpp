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

void TdsTestServer::setBackupDelay(std::chrono::milliseconds delay) { impl_->state.setBackupDelay(delay); }

void TdsTestServer::setListingDelay(std::chrono::milliseconds delay) { impl_->state.setListingDelay(delay); }

void TdsTestServer::setSilentLogin(bool silent) { impl_->state.setSilentLogin(silent); }

void TdsTestServer::setRefuseLogins(bool refuse) { impl_->state.setRefuseLogins(refuse); }

void TdsTestServer::setDropAfterLogin(bool drop) { impl_->state.setDropAfterLogin(drop); }

void TdsTestServer::setDropDuringBackup(bool drop) { impl_->state.setDropDuringBackup(drop); }
void TdsTestServer::setDropAtRollback(bool drop) { impl_->state.setDropAtRollback(drop); }
void TdsTestServer::setFailListing(bool fail) { impl_->state.setFailListing(fail); }
void TdsTestServer::setFailHistory(bool fail) { impl_->state.setFailHistory(fail); }
void TdsTestServer::setCorruptBackups(bool corrupt) { impl_->state.setCorruptBackups(corrupt); }

void TdsTestServer::setSilentAfterLogin(bool silent) { impl_->state.setSilentAfterLogin(silent); }

void TdsTestServer::dropConnections() { impl_->listener.dropConnections(); }

void TdsTestServer::stopListening() { impl_->listener.stopListening(); }

} // namespace quorvane::test
