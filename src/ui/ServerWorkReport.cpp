#include "ui/ServerWorkReport.h"

#include "errors/ErrorText.h"
#include "text/ControlCharacters.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/ShownText.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace quorvane {

namespace {

// The reports as the server's own clients show them, one line each, joined
// by CR LF: the core's joining, without what it adds for its own readers.
// A report names what the server was asked about (a database, a file) as
// the server has it: each is escaped as the window shows such names.
QString reportedLines(const Failure& failure)
{
    Failure shown{.reports = failure.reports};
    for (ServerReport& report : shown.reports)
        report.text = escapeControlCharacters(report.text);
    return QString::fromStdString(reportLines(shown));
}

QString reportsText(const Failure& failure)
{
    if (failure.reports.empty())
        return QStringLiteral("La connessione al server non è riuscita, senza alcuna spiegazione.");
    // The server's words say only that Windows denied access: whose.
    if (failure.backupDeviceAccessDenied())
        return reportedLines(failure) +
               QStringLiteral("\r\nIl server scrive il file di backup con il proprio account di servizio, non con "
                              "questo login: quell'account deve poter scrivere nella cartella.");
    if (!failure.noLoginFollowed())
        return reportedLines(failure);
    return reportedLines(failure) +
           QStringLiteral("\r\nIl server ha accettato la connessione, ma non è seguito alcun login. Se freetds.conf "
                          "richiede la cifratura per questo server (encryption = require), il server deve saper "
                          "cifrare, e il suo certificato deve essere firmato dall'autorità di \"ca file\" e "
                          "nominare l'host del server.");
}

} // namespace

QString serverFailureText(const Failure& failure)
{
    const QString database = shownText(failure.name);
    switch (failure.kind) {
    case ErrorKind::ServerReport:
    case ErrorKind::Login:
        return reportsText(failure);
    case ErrorKind::ConnectionLost:
        // What the server said before it closed, when it said anything.
        if (!failure.reports.empty())
            return reportedLines(failure) + QStringLiteral("\r\nIl server ha chiuso la connessione.");
        return QStringLiteral("Il server ha chiuso la connessione.");
    case ErrorKind::NoFullBackup:
        if (failure.problem == Problem::NoLogChain)
            return QStringLiteral("Non c'è un backup completo di «%1» a cui far seguire il backup del log (nessuno "
                                  "finora, o nessuno da quando il database era nel modello di recupero SIMPLE): "
                                  "fai prima un backup completo.\r\n")
                       .arg(database) +
                   reportedLines(failure);
        return QStringLiteral("Non c'è un backup completo di «%1» su cui basare il backup differenziale: fai prima "
                              "un backup completo.\r\n")
                   .arg(database) +
               reportedLines(failure);
    case ErrorKind::NotAllowed:
        if (failure.problem == Problem::LogBackupInSimpleModel)
            return QStringLiteral("Il log di «%1» non ha backup: il database è nel modello di recupero %2.")
                .arg(database, shownText(failure.value));
        break;
    case ErrorKind::UnreadablePassword:
        if (failure.problem == Problem::PasswordUnreadable)
            return QStringLiteral("La password salvata di «%1» non si può leggere su questo computer: inseriscila "
                                  "di nuovo.")
                .arg(database);
        break;
    default:
        break;
    }
    return QString::fromStdString(errorText(failure));
}

void reportUnanswered(const ServerWorkOutcome& outcome, const QString& firstLine)
{
    ErrorReportingApplication* app = ErrorReportingApplication::instance();
    if (const WorkFailed* failed = outcome.as<WorkFailed>())
        app->reportMessage(serverFailureText(failed->error.failure()), firstLine);
    else if (const WorkBroke* broke = outcome.as<WorkBroke>())
        app->reportFailure(firstLine, std::runtime_error(broke->what));
}

} // namespace quorvane
