#include "TdsTlsContext.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace quorvane::test {

namespace {

std::string lastError()
{
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return text;
}

int selectTds8(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* in,
               unsigned int inLength, void*)
{
    static const unsigned char kTds8[] = {7, 't', 'd', 's', '/', '8', '.', '0'};
    unsigned char* chosen = nullptr;
    if (SSL_select_next_proto(&chosen, outLength, kTds8, sizeof kTds8, in, inLength) != OPENSSL_NPN_NEGOTIATED)
        return SSL_TLSEXT_ERR_NOACK;
    *out = chosen;
    return SSL_TLSEXT_ERR_OK;
}

} // namespace

void TdsTlsContext::offerTds8() { SSL_CTX_set_alpn_select_cb(context_, selectTds8, nullptr); }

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
    limitProtocol();
}

TdsTlsContext::TdsTlsContext(const std::string& host) : context_(SSL_CTX_new(TLS_server_method()))
{
    if (context_ == nullptr)
        throw std::runtime_error("TLS cannot be set up: " + lastError());
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    bool made = key != nullptr && certificate != nullptr;
    if (made) {
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -24L * 3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 365L * 24 * 3600);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(host.c_str()), -1,
                                   -1, 0);
        made = X509_set_issuer_name(certificate, name) == 1 && X509_set_pubkey(certificate, key) == 1 &&
               X509_sign(certificate, key, EVP_sha256()) > 0 && SSL_CTX_use_certificate(context_, certificate) == 1 &&
               SSL_CTX_use_PrivateKey(context_, key) == 1;
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (!made) {
        const std::string reason = lastError();
        SSL_CTX_free(context_);
        throw std::runtime_error("cannot make a self-signed certificate: " + reason);
    }
    limitProtocol();
}

// TLS 1.2 at most, as SQL Server negotiates inside TDS 7.x pre-login, and
// no session tickets, which would arrive after the handshake ended.
void TdsTlsContext::limitProtocol()
{
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_num_tickets(context_, 0);
    SSL_CTX_set_options(context_, SSL_OP_NO_TICKET);
}

TdsTlsContext::~TdsTlsContext() { SSL_CTX_free(context_); }

} // namespace quorvane::test
