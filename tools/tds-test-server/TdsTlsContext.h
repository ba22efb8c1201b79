#pragma once

#include <string>

struct ssl_ctx_st;

namespace quorvane::test {

// The server's side of TLS: its certificate (chain) and private key, in PEM
// files. TLS 1.2 at most, as SQL Server negotiates inside TDS 7.x pre-login,
// and no session tickets, which would arrive after the handshake ended.
class TdsTlsContext {
public:
    // Throws std::runtime_error naming the file that cannot be used.
    TdsTlsContext(const std::string& certificateFile, const std::string& privateKeyFile);
    // A certificate of its own, made now and signed by itself, as SQL Server
    // makes one at start when none is provisioned; `host` is its subject's
    // common name.
    explicit TdsTlsContext(const std::string& host);
    ~TdsTlsContext();
    TdsTlsContext(const TdsTlsContext&) = delete;
    TdsTlsContext& operator=(const TdsTlsContext&) = delete;

    ssl_ctx_st* get() const { return context_; }
    // Answers a client that offers ALPN "tds/8.0" with it, as a TDS 8.0
    // strict server does. Before any connection.
    void offerTds8();

private:
    void limitProtocol();

    ssl_ctx_st* context_;
};

} // namespace quorvane::test
