#pragma once

#include <QApplication>

#include <exception>

namespace quorvane {

class ModalWindows;

// The application object. Every failure that escapes an event handler ends
// here and is shown in the default error report: OK goes on handling events,
// Cancel ends the program at once.
class ErrorReportingApplication : public QApplication {
    Q_OBJECT
public:
    ErrorReportingApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The modal windows the program shows; tests put scripted ones here.
    void setModalWindows(ModalWindows* windows) { modalWindows_ = windows; }
    ModalWindows& modalWindows() const { return *modalWindows_; }

    // Shows the report for a failure caught elsewhere (start-up's).
    void reportFailure(const std::exception& failure);

    // The report's text: the message (from the system code page when it is
    // not UTF-8), a full stop unless it ends with one, and the two choices.
    static QString reportText(const char* message);

    static ErrorReportingApplication* instance();

private:
    void report(const char* message);

    ModalWindows* modalWindows_ = nullptr;
    bool reporting_ = false;
};

} // namespace quorvane
