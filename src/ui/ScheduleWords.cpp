#include "ui/ScheduleWords.h"

#include "errors/ErrorText.h"
#include "startup/ExitStatus.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <cstring>

namespace quorvane {
namespace {

QString tr(const char* text) { return QCoreApplication::translate("ScheduleWords", text); }

QString quotedName(const std::string& name) { return QStringLiteral("«%1»").arg(QString::fromStdString(name)); }

QString dayNames(const ScheduleWhen& when)
{
    static const char* const kDays[7] = {"lun", "mar", "mer", "gio", "ven", "sab", "dom"};
    QStringList days;
    for (int day = 0; day < 7; ++day)
        if (when.runsOn(day))
            days << tr(kDays[day]);
    return days.join(QStringLiteral(", "));
}

QDateTime localTime(std::time_t when) { return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(when)); }

// What each exit status of the unattended run means.
QString statusMeaning(int status)
{
    switch (static_cast<ExitStatus>(status)) {
    case ExitStatus::Failure:
        return tr("un errore imprevisto");
    case ExitStatus::TableFailed:
        return tr("list.srv, o la connessione salvata che vi ha trovato, non si può leggere");
    case ExitStatus::NotFound:
        return tr("nessuna connessione salvata ha quella descrizione");
    case ExitStatus::ConnectFailed:
        return tr("il server non è raggiungibile, o ha rifiutato l'accesso");
    case ExitStatus::BackupFailed:
        return tr("il server ha rifiutato o non ha completato il backup");
    case ExitStatus::DisconnectFailed:
        return tr("il backup è completo, ma la chiusura della connessione non è riuscita");
    case ExitStatus::VerificationFailed:
        return tr("il backup è stato scritto, ma non si rilegge");
    case ExitStatus::PruneFailed:
        return tr("il backup è completo, ma i backup vecchi non sono stati eliminati tutti");
    case ExitStatus::Success:
        break;
    }
    return {};
}

// The platform's own refusals, and a schedule missing or taken.
QString platformText(const Failure& f)
{
    const QString name = QString::fromStdString(f.name);
    switch (f.problem) {
    case Problem::ScheduleNotFound:
        return tr("Non c'è nessuna pianificazione %1.").arg(quotedName(f.name));
    case Problem::ScheduleExists:
        return tr("Una pianificazione %1 c'è già: rimuovila prima.").arg(quotedName(f.name));
    case Problem::SchedulerFailed:
        return tr("%1 non è riuscito (stato %2): %3").arg(name).arg(f.number).arg(QString::fromStdString(f.detail));
    case Problem::SchedulerNotStarted:
        return tr("%1 non si può avviare: %2").arg(name, QString::fromLocal8Bit(std::strerror(f.systemError)));
    default:
        return {};
    }
}

} // namespace

QString whenText(const ScheduleWhen& when)
{
    if (when.kind == ScheduleWhen::Kind::Every)
        return when.minutes == 1 ? tr("ogni minuto") : tr("ogni %1 minuti").arg(when.minutes);
    const QString time =
        QStringLiteral("%1:%2").arg(when.hour, 2, 10, QLatin1Char('0')).arg(when.minute, 2, 10, QLatin1Char('0'));
    if (when.everyDay())
        return tr("ogni giorno alle %1").arg(time);
    return tr("%1 alle %2").arg(dayNames(when), time);
}

QString timeText(const std::optional<std::time_t>& when)
{
    if (!when)
        return QStringLiteral("—");
    return localTime(*when).toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString lastResultText(const ScheduleState& state)
{
    if (!state.lastStatus)
        return state.lastRun ? tr("in corso") : QStringLiteral("—");
    if (*state.lastStatus == 0)
        return tr("riuscita");
    return tr("non riuscita (stato %1)").arg(*state.lastStatus);
}

QString exitStatusText(int status)
{
    const QString meaning = statusMeaning(status);
    // Task Scheduler records a task it could not start as a Windows error
    // code (0x8007052E: the account's password was refused).
    const QString number = status < 0 || status > 255
                               ? QStringLiteral("0x%1").arg(static_cast<quint32>(status), 8, 16, QLatin1Char('0'))
                               : QString::number(status);
    if (meaning.isEmpty())
        return tr("stato %1").arg(number);
    return tr("%1 (stato %2)").arg(meaning, number);
}

QString lastRunFailureText(const ScheduleState& state)
{
    if (!state.lastStatus || *state.lastStatus == 0)
        return {};
    const QString name = quotedName(state.schedule.name);
    const QString why = exitStatusText(*state.lastStatus);
    if (!state.lastRun)
        return tr("La pianificazione %1 non è riuscita: %2.").arg(name, why);
    const QDateTime when = localTime(*state.lastRun);
    return tr("La pianificazione %1 non è riuscita il %2 alle %3: %4.")
        .arg(name, when.toString(QStringLiteral("dd/MM/yyyy")), when.toString(QStringLiteral("HH:mm")), why);
}

QString scheduleFailureText(const Failure& f)
{
    switch (f.problem) {
    case Problem::ScheduleNameInvalid:
        return tr("Il nome di una pianificazione è fatto di 1 a %1 lettere dalla A alla Z, cifre, - e _, e comincia "
                  "con una lettera o una cifra: «%2» non lo è.")
            .arg(f.limit)
            .arg(QString::fromStdString(f.value));
    case Problem::ScheduledWordNotUtf8:
    case Problem::ScheduledWordHasControl:
        return tr("La pianificazione non può portare questo backup: un suo valore contiene un carattere di "
                  "controllo o non è UTF-8.");
    case Problem::TaskWordHasQuote:
    case Problem::TaskWordHasPercent:
        return tr("Utilità di pianificazione non può portare «%1»: le virgolette doppie e i %…% non vi restano "
                  "come sono.")
            .arg(QString::fromStdString(f.value));
    case Problem::CopyOnlyDifferential:
        return tr("«Solo copia (COPY_ONLY)» vale per i backup completi e di log: un backup differenziale non può "
                  "esserlo.");
    case Problem::ScheduledProgramNotAbsolute:
    case Problem::TaskProgramTooLong:
        return tr("Il programma «%1» non si può pianificare.").arg(QString::fromStdString(f.value));
    default:
        break;
    }
    const QString text = platformText(f);
    return text.isEmpty() ? QString::fromStdString(errorText(f)) : text;
}

} // namespace quorvane
