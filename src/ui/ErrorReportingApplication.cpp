#include "ui/ErrorReportingApplication.h"

#include "text/Utf8.h"
#include "ui/ModalWindows.h"
#include "ui/ProgramIcon.h"

#include <QLibraryInfo>
#include <QLocale>

#include <cstdlib>

namespace quorvane {

ErrorReportingApplication::ErrorReportingApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Quorvane"));
    // The installed menu entry, org.quorvane.Quorvane.desktop: on Wayland the
    // desktop matches a window to its entry (name, icon) by this name alone.
    setDesktopFileName(QStringLiteral("org.quorvane.Quorvane"));
    setWindowIcon(programIcon());
    // The menu bar stays in the window, as designed. Asking the desktop for a
    // global menu bar instead goes over D-Bus, and without a session bus that
    // question alone delays the window by up to a tenth of a second.
    setAttribute(Qt::AA_DontUseNativeMenuBar);
    // The window speaks Italian whatever the desktop's language: Qt's own
    // dialogs and standard buttons must too ("Salva", "Annulla", "Sì"). The
    // texts come with Qt (Debian's qt6-translations-l10n); without them Qt
    // falls back to its English, and the program still works.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    speaksItalian_ = qtTexts_.load(QLocale(QLocale::Italian), QStringLiteral("qtbase"), QStringLiteral("_"),
                                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                     installTranslator(&qtTexts_);
}

ErrorReportingApplication* ErrorReportingApplication::instance()
{
    return qobject_cast<ErrorReportingApplication*>(QCoreApplication::instance());
}

bool ErrorReportingApplication::notify(QObject* receiver, QEvent* event)
{
    // Every handler catches its own failures (see reportFailures). One that
    // still got here has crossed Qt's frames, which may have skipped their
    // clean-up on the way: it is reported, and the program ends whatever
    // the answer, rather than go on in a state nobody can vouch for.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportAndEnd(e.what());
    } catch (...) {
        reportAndEnd("Unknown failure");
    }
    return false;
}

void ErrorReportingApplication::reportAndEnd(const char* message)
{
    if (!reporting_ && modalWindows_) {
        reporting_ = true;
        try {
            modalWindows_->errorReport(reportText(message));
        } catch (...) {
        }
    }
    std::_Exit(EXIT_FAILURE);
}

void ErrorReportingApplication::reportFailure(const std::exception& failure) { reportMessage(decoded(failure.what())); }

void ErrorReportingApplication::reportFailure(const QString& firstLine, const std::exception& failure)
{
    reportMessage(decoded(failure.what()), firstLine);
}

QString ErrorReportingApplication::decoded(const char* message)
{
    std::string_view raw(message);
    return quorvane::isValidUtf8(raw) ? QString::fromUtf8(raw.data(), qsizetype(raw.size()))
                                      : QString::fromLocal8Bit(raw.data(), qsizetype(raw.size()));
}

QString ErrorReportingApplication::reportText(const char* message, const QString& firstLine)
{
    return reportText(decoded(message), firstLine);
}

QString ErrorReportingApplication::reportText(QString text, const QString& firstLine)
{
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    // Lines joined as the server's own are.
    if (!firstLine.isEmpty())
        text = firstLine + QStringLiteral("\r\n") + text;
    return text + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.");
}

void ErrorReportingApplication::reportMessage(const QString& message, const QString& firstLine)
{
    // A failure while a failure is being reported: nothing sensible is left.
    if (reporting_ || !modalWindows_)
        std::_Exit(EXIT_FAILURE);
    reporting_ = true;
    ModalWindows::ReportAnswer answer = ModalWindows::ReportAnswer::Cancel;
    try {
        answer = modalWindows_->errorReport(reportText(message, firstLine));
    } catch (...) {
        std::_Exit(EXIT_FAILURE);
    }
    reporting_ = false;
    if (answer == ModalWindows::ReportAnswer::Cancel)
        std::_Exit(EXIT_SUCCESS);
}

} // namespace quorvane
