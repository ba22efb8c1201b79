// The window's words for a failure of server work: the server's and the
// client library's lines exactly as they came, the window's own Italian
// sentence for what the program found itself, and the failure's own text
// for the rest.

#include "ui/ServerWorkReport.h"
#include "errors/ErrorKind.h"
#include "errors/Failure.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace quorvane;

namespace {

using Source = ServerReport::Source;

const ServerReport kRefused{Source::Library, 20009, 9,
                            "Unable to connect: Adaptive Server is unavailable or does not exist (127.0.0.1)"};
const ServerReport kConnectionRefused{Source::System, 111, 0, "Connection refused"};
const ServerReport kKilled{Source::Server, 596, 21,
                           "Cannot continue the execution because the session is in the kill state."};
const ServerReport kAccessDenied{Source::Server, 3201, 16,
                                 "Cannot open backup device 'D:\\Backup\\v.bak'. Operating system error 5(Access is "
                                 "denied.)."};
// A path that holds a number before a parenthesis of its own.
const ServerReport kFolderMissing{Source::Server, 3201, 16,
                                  "Cannot open backup device 'D:\\5(x)\\v.bak'. Operating system error 3(The "
                                  "system cannot find the path specified.)."};
const ServerReport kTerminating{Source::Server, 3013, 16, "BACKUP DATABASE is terminating abnormally."};
const ServerReport kLoginFailed{Source::Server, 18456, 14, "Login failed for user 'sa'."};
const ServerReport kNoLoginFollowed{Source::Library, 20002, 9, "Adaptive Server connection failed (127.0.0.1)"};
const ServerReport kNoLogChain{Source::Server, 4214, 16,
                               "BACKUP LOG cannot be performed because there is no current database backup."};
const ServerReport kLogTerminating{Source::Server, 3013, 16, "BACKUP LOG is terminating abnormally."};

struct Wording {
    const char* name;
    Failure failure;
    std::string text;
};

void PrintTo(const Wording& c, std::ostream* out) { *out << c.name; }

class ServerFailureText : public testing::TestWithParam<Wording> {};

TEST_P(ServerFailureText, IsWordedFromTheKindAndFacts)
{
    EXPECT_EQ(serverFailureText(GetParam().failure).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ServerFailureText,
    testing::Values(
        Wording{"TheLibrarysLinesAsTheyCame",
                {.kind = ErrorKind::Login, .reports = {kRefused, kConnectionRefused}},
                "DBError : [20009] : Unable to connect: Adaptive Server is unavailable or does not exist "
                "(127.0.0.1)\r\nOSError : [0111] : Connection refused"},
        Wording{"TheServersLinesAsTheyCame",
                {.kind = ErrorKind::ServerReport, .reports = {kLoginFailed, kLoginFailed}},
                "Login failed for user 'sa'.\r\nLogin failed for user 'sa'."},
        Wording{"ALoginNoAnswerFollowedSaysWhatToLookAt",
                {.kind = ErrorKind::Login, .reports = {kNoLoginFollowed}},
                "DBError : [20002] : Adaptive Server connection failed (127.0.0.1)\r\nIl server ha accettato la "
                "connessione, ma non è seguito alcun login. Se freetds.conf richiede la cifratura per questo server "
                "(encryption = require), il server deve saper cifrare, e il suo certificato deve essere firmato "
                "dall'autorità di \"ca file\" e nominare l'host del server."},
        Wording{"TheSameLineFromTheServerIsOnlyItsLine",
                {.kind = ErrorKind::ServerReport, .reports = {kNoLoginFollowed}},
                "DBError : [20002] : Adaptive Server connection failed (127.0.0.1)"},
        Wording{"NothingReported",
                {.kind = ErrorKind::Login},
                "La connessione al server non è riuscita, senza alcuna spiegazione."},
        Wording{
            "TheServerClosedTheConnection", {.kind = ErrorKind::ConnectionLost}, "Il server ha chiuso la connessione."},
        Wording{"ASessionTheServerEndedKeepsItsLine",
                {.kind = ErrorKind::ConnectionLost, .reports = {kKilled}},
                "Cannot continue the execution because the session is in the kill state.\r\nIl server ha chiuso la "
                "connessione."},
        Wording{"ADeviceWindowsDeniedTheServerSaysWhoseAccount",
                {.kind = ErrorKind::ServerReport, .reports = {kAccessDenied, kTerminating}},
                "Cannot open backup device 'D:\\Backup\\v.bak'. Operating system error 5(Access is denied.).\r\n"
                "BACKUP DATABASE is terminating abnormally.\r\nIl server scrive il file di backup con il proprio "
                "account di servizio, non con questo login: quell'account deve poter scrivere nella cartella."},
        Wording{"AnotherOperatingSystemErrorIsOnlyTheServersLines",
                {.kind = ErrorKind::ServerReport, .reports = {kFolderMissing, kTerminating}},
                "Cannot open backup device 'D:\\5(x)\\v.bak'. Operating system error 3(The system cannot find the "
                "path specified.).\r\nBACKUP DATABASE is terminating abnormally."},
        Wording{"ASavedPasswordThisMachineCannotUndo",
                {.kind = ErrorKind::UnreadablePassword, .name = "Sede", .problem = Problem::PasswordUnreadable},
                "La password salvata di «Sede» non si può leggere su questo computer: inseriscila di nuovo."},
        Wording{"NoFullBackupForTheLogToFollow",
                {.kind = ErrorKind::NoFullBackup,
                 .name = "Vendite",
                 .problem = Problem::NoLogChain,
                 .reports = {kNoLogChain, kLogTerminating}},
                "Non c'è un backup completo di «Vendite» a cui far seguire il backup del log (nessuno finora, o "
                "nessuno da quando il database era nel modello di recupero SIMPLE): fai prima un backup "
                "completo.\r\nBACKUP LOG cannot be performed because there is no current database backup.\r\n"
                "BACKUP LOG is terminating abnormally."},
        Wording{"NoLogToBackUpInSimple",
                {.kind = ErrorKind::NotAllowed,
                 .name = "Vendite",
                 .problem = Problem::LogBackupInSimpleModel,
                 .value = "SIMPLE"},
                "Il log di «Vendite» non ha backup: il database è nel modello di recupero SIMPLE."},
        Wording{"AnotherKindKeepsItsOwnText", {.kind = ErrorKind::RecordLocked}, "Record locked."}),
    [](const testing::TestParamInfo<Wording>& info) { return std::string(info.param.name); });

} // namespace
