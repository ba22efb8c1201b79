#pragma once

#include <QApplication>
#include <QTranslator>

#include <exception>

namespace quorvane {

class ModalWindows;

// The application object and the default error report: handlers hand their
// failures to reportFailure (see reportFailures); OK goes on handling events,
// Cancel ends the program at once. A failure that escapes a handler all the
// same is reported here as the last guard, and ends the program.
class ErrorReportingApplication : public QApplication {
    Q_OBJECT
public:
    ErrorReportingApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Whether Qt's own Italian texts (its dialogs, its standard buttons) were
    // found in Qt's translations folder and are in use.
    bool speaksItalian() const { return speaksItalian_; }

    // The modal windows the program shows; tests put scripted ones here.
    void setModalWindows(ModalWindows* windows) { modalWindows_ = windows; }
    ModalWindows& modalWindows() const { return *modalWindows_; }

    // Shows the default error report for a failure a handler caught.
    void reportFailure(const std::exception& failure);
    // The same, with a line of the window's own that says what failed
    // before the failure's message.
    void reportFailure(const QString& firstLine, const std::exception& failure);
    // The same, for a failure the window has put into words of its own.
    void reportMessage(const QString& message, const QString& firstLine = QString());

    // The report's text: the message (from the system code page when it is
    // not UTF-8), a full stop unless it ends with one, and the two choices.
    static QString reportText(const char* message, const QString& firstLine = QString());
    static QString reportText(QString message, const QString& firstLine = QString());

    static ErrorReportingApplication* instance();

private:
    static QString decoded(const char* message);
    [[noreturn]] void reportAndEnd(const char* message);

    ModalWindows* modalWindows_ = nullptr;
    bool reporting_ = false;
    QTranslator qtTexts_;
    bool speaksItalian_ = false;
};

// The modal windows of the running application.
inline ModalWindows& modalWindows() { return ErrorReportingApplication::instance()->modalWindows(); }

} // namespace quorvane
