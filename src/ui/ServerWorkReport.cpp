#include "ui/ServerWorkReport.h"

#include "errors/ErrorText.h"
#include "ui/ErrorReportingApplication.h"

#include <stdexcept>

namespace quorvane {

namespace {

// The reports as the server's own clients show them, one line each, joined
// by CR LF: the core's joining, without what it adds for its own readers.
QString reportedLines(const Failure& failure) { return QString::fromStdString(reportLines(failure)); }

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
    switch (failure.kind) {
    case ErrorKind::ServerReport:
    case ErrorKind::Login:
        return reportsText(failure);
    case ErrorKind::ConnectionLost:
        // What the server said before it closed, when it said anything.
        if (!failure.reports.empty())
            return reportedLines(failure) + QStringLiteral("\r\nIl server ha chiuso la connessione.");
        return QStringLiteral("Il server ha chiuso la connessione.");
    case ErrorKind::UnreadablePassword:
        if (failure.problem == Problem::PasswordUnreadable)
            return QStringLiteral("La password salvata di «%1» non si può leggere su questo computer: inseriscila "
                                  "di nuovo.")
                .arg(QString::fromStdString(failure.name));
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
