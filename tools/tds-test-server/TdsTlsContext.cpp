#include "TdsTlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <stdexcept>

namespace quorvane::test {

namespace {

std::string lastError()
{
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return text;
}

} // namespace

TdsTlsContext::TdsTlsContext(const std::string& certificateFile, const std::string& privateKeyFile)
    : context_(SSL_CTX_new(TLS_server_method()))
{
    if (context_ == nullptr)
        throw std::runtime_error("TLS cannot be set up: " + lastError());
    const auto fail = [&](const std::string& what) {
        const std::string reason = lastError();
        SSL_CTX_free(context_);
        throw std::runtime_error(what + ": " + reason);
    };
    if (SSL_CTX_use_certificate_chain_file(context_, certificateFile.c_str()) != 1)
        fail("cannot use the certificate " + certificateFile);
    if (SSL_CTX_use_PrivateKey_file(context_, privateKeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        fail("cannot use the private key " + privateKeyFile);
    if (SSL_CTX_check_private_key(context_) != 1)
        fail("the private key " + privateKeyFile + " does not match the certificate");
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_num_tickets(context_, 0);
    SSL_CTX_set_options(context_, SSL_OP_NO_TICKET);
}

TdsTlsContext::~TdsTlsContext() { SSL_CTX_free(context_); }

} // namespace quorvane::test
