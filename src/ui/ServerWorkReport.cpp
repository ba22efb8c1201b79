#include "ui/ServerWorkReport.h"

#include "errors/ErrorText.h"
#include "text/ControlCharacters.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/ShownText.h"

#include <QDateTime>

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

QString text(const std::string& value) { return shownText(value); }

// "2026-12-14 10:30:00", as the server's history writes a moment, as the
// window writes one.
QString moment(const std::string& value)
{
    const QDateTime when = QDateTime::fromString(text(value), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return when.isValid() ? when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : text(value);
}

// What a restore needs and could not have, in the window's words; empty
// for a failure that is none of those.
QString restorePlanText(const Failure& f)
{
    switch (f.problem) {
    case Problem::DatabaseExists:
        return QStringLiteral("Il database «%1» esiste già: il ripristino lo sostituirebbe, e non è stato inviato "
                              "nulla.")
            .arg(text(f.name));
    case Problem::SystemDatabaseRestore:
        return QStringLiteral("«%1» è un database di sistema: master, model, msdb e tempdb non si ripristinano da qui.")
            .arg(text(f.name));
    case Problem::BackupStriped:
        return QStringLiteral("Il backup di «%1» terminato il %2 è scritto su %3 file, che non si ripristinano da qui.")
            .arg(text(f.name), moment(f.value))
            .arg(f.number);
    case Problem::NoFullBackupInFile:
        return QStringLiteral("Il file «%1» non contiene il backup completo di un database: un backup differenziale o "
                              "del log si ripristina sul suo backup completo, dallo storico del server.")
            .arg(text(f.file));
    case Problem::NoFullBackupInHistory:
        if (f.value.empty())
            return QStringLiteral("Lo storico del server non ha alcun backup completo di «%1» su file.")
                .arg(text(f.name));
        return QStringLiteral(
                   "Lo storico del server non ha alcun backup completo di «%1» su file terminato entro il %2.")
            .arg(text(f.name), moment(f.value));
    case Problem::LogChainBroken:
        return QStringLiteral("I backup del log di «%1» non si congiungono: il ripristino arriva all'LSN %2, e il "
                              "backup del log seguente, in «%3», parte dall'LSN %4; quello fra i due non è nello "
                              "storico del server.")
            .arg(text(f.name), text(f.value), text(f.file), text(f.detail));
    case Problem::PointNotReached:
        return QStringLiteral("I backup di «%1» nello storico del server arrivano solo al %2, non al %3.")
            .arg(text(f.name), moment(f.detail), moment(f.value));
    case Problem::NoDefaultFolder:
        return QStringLiteral("Il server non indica una cartella predefinita per i file dei nuovi database "
                              "(InstanceDefaultDataPath di SERVERPROPERTY, da SQL Server 2012): un ripristino con "
                              "un altro nome non sa dove metterne i file.");
    case Problem::RestoredNameNotForFileName:
        return QStringLiteral("Il nome «%1» non può stare nei nomi dei file del database: contiene «%2».")
            .arg(text(f.value), text(f.name));
    default:
        return {};
    }
}

// A test restore that failed: the backup itself was written.
QString testRestoreText(const Failure& f)
{
    if (f.kind == ErrorKind::CheckFailed)
        return QStringLiteral("Il backup di «%1» in «%2» è stato ripristinato, ma DBCC CHECKDB ha trovato danni nel "
                              "database ripristinato:\r\n")
                   .arg(text(f.name), text(f.file)) +
               reportedLines(f);
    if (f.problem == Problem::ScratchNotDropped)
        return QStringLiteral("Il database di prova «%1» della prova di ripristino di «%2» non è stato eliminato; la "
                              "prossima prova di ripristino di «%2» lo eliminerà:\r\n")
                   .arg(text(f.value), text(f.name)) +
               reportedLines(f);
    return QStringLiteral("Il backup di «%1» è stato scritto in «%2», ma non è stato possibile ripristinarlo con il "
                          "nome di prova «%3»:\r\n")
               .arg(text(f.name), text(f.file), text(f.value)) +
           reportedLines(f);
}

} // namespace

QString serverFailureText(const Failure& failure)
{
    if (const QString plan = restorePlanText(failure); !plan.isEmpty())
        return plan;
    const QString database = shownText(failure.name);
    switch (failure.kind) {
    case ErrorKind::TestRestoreFailed:
    case ErrorKind::CheckFailed:
        return testRestoreText(failure);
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
