#pragma once

// What the tests of the Databases page share: the window opened offscreen on
// saved connections to TDS test servers, its controls found by their names,
// and the actions a user takes on it, each waiting until the server work it
// started has ended.

#include "KeyTyping.h"
#include "OffscreenApplication.h"
#include "SavedConnections.h"
#include "ScriptedModalWindows.h"
#include "ServerWorkWait.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "ui/DataEdit.h"
#include "ui/DataGrid.h"
#include "ui/DataNavigator.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/MainWindow.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane::test {

inline const QString kReportTail =
    QStringLiteral("\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.");

// A test server whose databases are the lines of a file the test rewrites.
class FileServer {
public:
    explicit FileServer(const std::vector<std::string>& names) : file_(dir_.file("databases.txt"))
    {
        setDatabases(names);
        TdsTestServerOptions options;
        options.databasesFile = file_;
        server_ = std::make_unique<TdsTestServer>(options);
    }

    void setDatabases(const std::vector<std::string>& names)
    {
        std::ofstream out(file_, std::ios::trunc);
        for (const std::string& name : names)
            out << name << '\n';
    }

    TdsTestServer& operator*() { return *server_; }
    TdsTestServer* operator->() { return server_.get(); }

private:
    TempDir dir_;
    std::string file_;
    std::unique_ptr<TdsTestServer> server_;
};

// A loopback address nobody listens on.
inline std::string deadAddress()
{
    TdsTestServer gone;
    std::string address = gone.address();
    gone.stop();
    return address;
}

// The helpers are public for the tables of actions below.
class DatabasesPage : public testing::Test {
public:
    static void SetUpTestSuite() { offscreenApplication(); }

    void SetUp() override { ErrorReportingApplication::instance()->setModalWindows(&modals_); }

    // The window on the given saved connections, shown on its Server page.
    MainWindow& openWindow(const std::vector<TypedConnection>& rows)
    {
        writeSavedConnections(dir_.path(), rows);
        form_ = std::make_unique<MainWindow>(dir_.file("list.srv"));
        form_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        return *form_;
    }

    template <typename W>
    W* control(const char* name) const
    {
        W* found = form_->findChild<W*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QListWidget* list() const { return control<QListWidget>("ldb"); }
    QLabel* busyNotice() const { return control<QLabel>("Label10"); }
    // Each action waits until the server work it started has ended.
    void press(const char* button) const
    {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
        settle();
    }
    void settle() const { EXPECT_TRUE(waitForServerWork(*form_)); }

    void showDatabasesPage() const
    {
        auto* pages = control<QTabWidget>("PageControl1");
        pages->setCurrentWidget(control<QWidget>("TabSheet2"));
        settle();
    }
    void showServerPage() const
    {
        auto* pages = control<QTabWidget>("PageControl1");
        pages->setCurrentWidget(control<QWidget>("TabSheet1"));
        settle();
    }

    QStringList items() const
    {
        QStringList texts;
        for (int row = 0; row < list()->count(); ++row)
            texts << list()->item(row)->text();
        return texts;
    }
    QStringList selection() const
    {
        QStringList texts;
        for (const QListWidgetItem* item : list()->selectedItems())
            texts << item->text();
        return texts;
    }
    void select(const QString& name) const
    {
        const QList<QListWidgetItem*> found = list()->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(found[0]).center());
        ASSERT_EQ(selection(), QStringList{name});
        // A selection reads the database's last backup from the server.
        settle();
    }

    static std::size_t countOf(const std::vector<std::string>& batches, const std::string& batch)
    {
        return static_cast<std::size_t>(std::count(batches.begin(), batches.end(), batch));
    }

    ScriptedModalWindows modals_;
    TempDir dir_;
    std::unique_ptr<MainWindow> form_;
};

inline TypedConnection to(const std::string& descr, TdsTestServer& server)
{
    return {descr, server.address(), 0, "sa", "secret"};
}

} // namespace quorvane::test
