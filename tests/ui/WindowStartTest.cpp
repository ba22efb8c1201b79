// The interactive start: the main window opens on the Server page, start-up
// failures and failures escaping event handlers reach the default error report.

#include "Process.h"
#include "SavedConnections.h"
#include "ScriptedModalWindows.h"
#include "TempDir.h"

#include "ui/ErrorReportingApplication.h"
#include "ui/MainWindow.h"

#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace quorvane;

using namespace quorvane::test;

namespace {

class WindowStart : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "window_start_test";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = new ErrorReportingApplication(argc, argv);
    }
    void SetUp() override { app_->setModalWindows(&modals_); }

    static QString currentPage(MainWindow& form)
    {
        return form.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->currentWidget()->objectName();
    }

    static ErrorReportingApplication* app_;
    ScriptedModalWindows modals_;
    TempDir dir_;
};

ErrorReportingApplication* WindowStart::app_ = nullptr;

class Thrower : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("Qualcosa è andato storto");
        return QObject::event(e);
    }
};

} // namespace

TEST_F(WindowStart, OpensOnTheServerPageWithTheFirstSavedConnectionApplied)
{
    writeSavedConnections(dir_.path(), {{"Sede", "srv1", 0, "sa", "x"}, {"Archivio", "arch", 0, "u", "y"}});
    MainWindow form(dir_.file("list.srv"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Quorvane"));
    EXPECT_EQ(currentPage(form), QStringLiteral("TabSheet1"));
    EXPECT_EQ(form.serverSession().login().host, "arch");
    EXPECT_TRUE(modals_.reports.isEmpty());
}

TEST_F(WindowStart, MissingTableIsReportedAndTheWindowStillOpens)
{
    MainWindow form(dir_.file("list.srv"));
    ASSERT_EQ(modals_.reports.size(), 1);
    EXPECT_EQ(modals_.reports[0], QStringLiteral("Open: file not found: \"%1\".\n\nPress OK to ignore and risk data "
                                                 "corruption.\nPress Cancel to kill the program.")
                                      .arg(QString::fromStdString(dir_.file("list.srv"))));
    EXPECT_FALSE(form.savedConnections().active());
    EXPECT_EQ(form.serverSession().login().host, "localhost");
    EXPECT_EQ(currentPage(form), QStringLiteral("TabSheet1"));
}

// Handlers catch their own failures; one that escapes all the same has
// crossed Qt's frames, so the last guard reports it and ends the program
// whatever the answer.
TEST_F(WindowStart, FailureEscapingAnEventHandlerIsReportedAndEndsTheProgram)
{
    // The report is written where the parent process can read it.
    class ReportToStderr : public ScriptedModalWindows {
    public:
        ReportAnswer errorReport(const QString& text) override
        {
            std::fputs(text.toUtf8().constData(), stderr);
            return ReportAnswer::Ok;
        }
    };
    EXPECT_EXIT(
        {
            ReportToStderr windows;
            app_->setModalWindows(&windows);
            Thrower thrower;
            QEvent event(QEvent::User);
            QCoreApplication::sendEvent(&thrower, &event);
        },
        testing::ExitedWithCode(EXIT_FAILURE), "Qualcosa è andato storto\\.\n\nPress OK");
}

TEST(ErrorReportText, AddsAFullStopOnlyWhenMissingAndReadsTheSystemCodePage)
{
    const QString tail =
        QStringLiteral("\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.");
    EXPECT_EQ(ErrorReportingApplication::reportText("Record locked."), QStringLiteral("Record locked.") + tail);
    EXPECT_EQ(ErrorReportingApplication::reportText("riga uno\r\nriga due"),
              QStringLiteral("riga uno\r\nriga due.") + tail);
    // Not UTF-8: taken from the system's code page, not dropped or mangled.
    QString fromLocal = QString::fromLocal8Bit("caf\xE9");
    EXPECT_EQ(ErrorReportingApplication::reportText("caf\xE9"), fromLocal + QStringLiteral(".") + tail);
}

TEST(InteractiveProcess, StartsAndStaysUpWithUpToTwoArguments)
{
    TempDir dir;
    for (const char* file : {"quorvane", "libquorvane-gui.so"})
        std::filesystem::copy_file(std::filesystem::path(QUORVANE_BIN_DIR) / file, dir.path() / file);
    writeSavedConnections(dir.path(), {{"Sede", "127.0.0.1:1", 0, "sa", "x"}});
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"uno"}, {"uno", "due"}}) {
        args.insert(args.begin(), dir.file("quorvane"));
        ProcessResult r = runProcess(args, {}, {{"QT_QPA_PLATFORM", "offscreen"}}, 1500);
        // Still running when we stopped it: the window is up, waiting for the user.
        EXPECT_NE(r.err.find("[killed after time-out]"), std::string::npos) << r.err;
    }
}
