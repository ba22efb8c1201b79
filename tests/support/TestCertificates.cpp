#include "TestCertificates.h"

#include "Fixtures.h"
#include "Process.h"

#include <stdexcept>
#include <vector>

namespace quorvane::test {

namespace {

void openssl(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"/usr/bin/openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult r = runProcess(argv);
    if (r.status != 0)
        throw std::runtime_error("openssl " + args.at(0) + " failed: " + r.err);
}

} // namespace

TestCertificates::TestCertificates(const std::filesystem::path& dir, const std::string& authorityName,
                                   const std::string& subjectAltName)
{
    std::filesystem::create_directories(dir);
    const auto file = [&](const char* name) { return (dir / name).string(); };
    authority_ = file("authority.pem");
    certificate_ = file("server.pem");
    privateKey_ = file("server.key");
    const std::vector<std::string> newKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

    std::vector<std::string> args = {"req", "-x509"};
    args.insert(args.end(), newKey.begin(), newKey.end());
    args.insert(args.end(),
                {"-keyout", file("authority.key"), "-out", authority_, "-days", "2", "-subj", "/CN=" + authorityName,
                 "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    openssl(args);

    args = {"req"};
    args.insert(args.end(), newKey.begin(), newKey.end());
    args.insert(args.end(), {"-keyout", privateKey_, "-out", file("server.csr"), "-subj", "/CN=localhost"});
    openssl(args);

    writeFile(file("server.ext"), "subjectAltName=" + subjectAltName +
                                      "\n"
                                      "basicConstraints=CA:FALSE\n"
                                      "keyUsage=critical,digitalSignature\n"
                                      "extendedKeyUsage=serverAuth\n");
    openssl({"x509", "-req", "-in", file("server.csr"), "-CA", authority_, "-CAkey", file("authority.key"),
             "-CAcreateserial", "-out", certificate_, "-days", "2", "-extfile", file("server.ext")});
}

} // namespace quorvane::test
