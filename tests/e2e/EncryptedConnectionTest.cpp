// The encrypted way to the server, end to end: the built program through the
// real FreeTDS client, configured as FreeTDS's users configure it (a
// freetds.conf section named like the server), against the TDS test server
// speaking TLS as SQL Server does, with certificates the test makes.

#include "Fixtures.h"
#include "Process.h"
#include "SavedConnections.h"
#include "TdsTestServer.h"
#include "TempDir.h"
#include "TestCertificates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

using namespace quorvane::test;

namespace {

// AnotherHosts: a certificate for another host name, from an authority the
// client is given to trust.
enum class ServerTls { None, Available, Forced, AnotherHosts };

struct EncryptionCase {
    const char* name;
    ServerTls server;
    // The lines of the freetds.conf section [127.0.0.1]; "<ca>" stands for
    // the authority that signed the server's certificate, "<other ca>" for
    // another one.
    std::string section;
    int status;
    // How the login travelled, when it succeeded.
    std::optional<TdsLoginEncryption> login;
    std::string message; // standard error, when the run fails
};

const std::string refused =
    "quorvane: DBError : [20002] : Adaptive Server connection failed (127.0.0.1)\n"
    "The server took the connection but no login followed. Where freetds.conf requires encryption for this "
    "server (encryption = require), the server must be able to encrypt, and its certificate must be signed by "
    "the authority of \"ca file\" and name the server's host.\n"
    "A server that demands TDS 8.0 strict encryption (\"Force Strict Encryption\") refuses this program, whose "
    "client library speaks TDS 7.4 only: that setting must be off for it.\n";

void PrintTo(const EncryptionCase& c, std::ostream* out) { *out << c.name; }

std::string replaced(std::string text, const std::string& what, const std::string& with)
{
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
        text.replace(at, what.size(), with);
    return text;
}

class EncryptedConnection : public testing::TestWithParam<EncryptionCase> {
protected:
    void SetUp() override
    {
        program_ = dir_.file("quorvane");
        std::filesystem::copy_file(std::filesystem::path(QUORVANE_BIN_DIR) / "quorvane", program_);
    }

    TdsTestServerOptions options(ServerTls tls) const
    {
        TdsTestServerOptions o;
        o.logins = {{"backup", "pw1"}};
        o.databases = {{"Vendite"}};
        // None plays a server that cannot encrypt at all: a real one always
        // can, with a certificate of its own making when none is set up.
        o.noEncryption = tls == ServerTls::None;
        if (tls != ServerTls::None) {
            const TestCertificates& used = tls == ServerTls::AnotherHosts ? anotherHost_ : server_;
            o.certificateFile = used.certificate();
            o.privateKeyFile = used.privateKey();
            o.forceEncryption = tls == ServerTls::Forced;
        }
        return o;
    }

    // The run as a scheduler starts it, with FreeTDS reading our file and no
    // other (its home folder is empty).
    ProcessResult run(const TdsTestServer& server, const std::string& section)
    {
        // A section names its server's host, as FreeTDS wants; the port
        // comes from the saved host "127.0.0.1,PORT".
        std::string conf = "[global]\n\ttds version = 7.4\n\n[127.0.0.1]\n\thost = 127.0.0.1\n" + section;
        conf = replaced(conf, "<other ca>", other_.authority());
        conf = replaced(conf, "<another host's ca>", anotherHost_.authority());
        conf = replaced(conf, "<ca>", server_.authority());
        writeFile(dir_.file("freetds.conf"), conf);
        writeSavedConnections(dir_.path(),
                              {{"Produzione", "127.0.0.1," + std::to_string(server.port()), 0, "backup", "pw1"}});
        return runProcess({program_, "Produzione", "Vendite", disk_.file("vendite.bak")}, {},
                          {{"FREETDSCONF", dir_.file("freetds.conf")},
                           {"HOME", home_.path().string()},
                           {"FREETDS", "\x01"},
                           {"TDSDUMP", "\x01"},
                           {"DISPLAY", "\x01"},
                           {"QT_QPA_PLATFORM", "\x01"}},
                          120000);
    }

    TempDir dir_;
    TempDir disk_;
    TempDir home_;
    TempDir certificates_;
    TestCertificates server_{certificates_.path(), "Quorvane Test CA"};
    TestCertificates other_{certificates_.path() / "other", "Another CA"};
    TestCertificates anotherHost_{certificates_.path() / "another-host", "Quorvane Test CA", "DNS:elsewhere.example"};
    std::string program_;
};

} // namespace

TEST_P(EncryptedConnection, RunsOrFailsAsTheSettingsSay)
{
    const EncryptionCase& c = GetParam();
    TdsTestServer server(options(c.server));
    ProcessResult r = run(server, c.section);

    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.login) {
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(server.loggedInUsers(), std::vector<std::string>{"backup"});
        EXPECT_EQ(server.loginEncryption(), std::vector<TdsLoginEncryption>{*c.login});
        EXPECT_TRUE(std::filesystem::exists(disk_.file("vendite.bak")));
    } else {
        EXPECT_EQ(r.err, c.message);
        EXPECT_TRUE(server.loggedInUsers().empty());
        EXPECT_TRUE(server.batches().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncryptedConnection,
    testing::Values(
        EncryptionCase{"RequiredAndCheckedAgainstTheAuthority", ServerTls::Available,
                       "\tencryption = require\n\tca file = <ca>\n\tcheck certificate hostname = yes\n", 0,
                       TdsLoginEncryption::Whole, ""},
        EncryptionCase{"RequiredWithoutACheck", ServerTls::Available, "\tencryption = require\n", 0,
                       TdsLoginEncryption::Whole, ""},
        EncryptionCase{"ForcedByTheServerWithDefaultSettings", ServerTls::Forced, "", 0, TdsLoginEncryption::Whole, ""},
        EncryptionCase{"DefaultsAgainstAServerThatCanEncrypt", ServerTls::Available, "", 0,
                       TdsLoginEncryption::LoginOnly, ""},
        EncryptionCase{"DefaultsAgainstAServerThatCannot", ServerTls::None, "", 0, TdsLoginEncryption::None, ""},
        EncryptionCase{"RequiredOfAServerThatCannotEncrypt", ServerTls::None, "\tencryption = require\n", 4,
                       std::nullopt, refused},
        EncryptionCase{"ClearOnlyAgainstAServerThatForcesEncryption", ServerTls::Forced, "\tencryption = off\n", 4,
                       std::nullopt, refused},
        EncryptionCase{"CertificateOfAnotherAuthority", ServerTls::Available,
                       "\tencryption = require\n\tca file = <other ca>\n", 4, std::nullopt, refused},
        EncryptionCase{"CertificateForAnotherHost", ServerTls::AnotherHosts,
                       "\tencryption = require\n\tca file = <another host's ca>\n", 4, std::nullopt, refused},
        EncryptionCase{"CertificateForAnotherHostWithoutTheHostCheck", ServerTls::AnotherHosts,
                       "\tencryption = require\n\tca file = <another host's ca>\n\tcheck certificate hostname = no\n",
                       0, TdsLoginEncryption::Whole, ""}),
    [](const testing::TestParamInfo<EncryptionCase>& info) { return std::string(info.param.name); });
