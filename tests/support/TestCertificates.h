#pragma once

#include <filesystem>
#include <string>

namespace quorvane::test {

// A certificate authority of its own and a server certificate it signed for
// the names in `subjectAltName` (by default localhost and 127.0.0.1), with the
// server's private key, as PEM files made by the openssl tool in `dir`.
// Valid for two days.
class TestCertificates {
public:
    TestCertificates(const std::filesystem::path& dir, const std::string& authorityName,
                     const std::string& subjectAltName = "DNS:localhost,IP:127.0.0.1");

    const std::string& authority() const { return authority_; }
    const std::string& certificate() const { return certificate_; }
    const std::string& privateKey() const { return privateKey_; }

private:
    std::string authority_;
    std::string certificate_;
    std::string privateKey_;
};

} // namespace quorvane::test
