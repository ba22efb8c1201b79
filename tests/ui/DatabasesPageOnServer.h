#pragma once

#include "OffscreenApplication.h"
#include "SavedConnections.h"
#include "ScriptedModalWindows.h"
#include "ServerWorkWait.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "ui/ErrorReportingApplication.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quorvane::test {

// The window shown offscreen on a test server's Databases page, its modal
// windows answered by the test, and what the user does there: the helpers
// the page's tests share.
class DatabasesPageOnServer : public testing::Test {
public:
    static void SetUpTestSuite() { offscreenApplication(); }

    void SetUp() override { ErrorReportingApplication::instance()->setModalWindows(&modals_); }

    // The window on the server's Databases page, its list filled.
    void openOn(const TdsTestServer& server)
    {
        writeSavedConnections(dir_.path(), {{"Sede", server.address(), 0, "sa", "secret"}});
        form_ = std::make_unique<MainWindow>(dir_.file("list.srv"));
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        control<QTabWidget>("PageControl1")->setCurrentWidget(control<QWidget>("TabSheet2"));
        settle();
    }

    template <typename W>
    W* control(const char* name) const
    {
        W* found = form_->findChild<W*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // A click on the box itself, as a user ticks it.
    void tick(const char* box) const
    {
        auto* found = control<QCheckBox>(box);
        QTest::mouseClick(found, Qt::LeftButton, {}, QPoint(8, found->height() / 2));
        EXPECT_TRUE(found->isChecked()) << box;
    }

    void settle() const { EXPECT_TRUE(waitForServerWork(*form_)); }

    void select(const QString& name) const
    {
        auto* list = control<QListWidget>("ldb");
        const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
        settle();
    }

    void backUpSelected(const std::string& file)
    {
        modals_.saveAnswers.push_back(QString::fromStdString(file));
        QTest::mouseClick(control<QPushButton>("Button5"), Qt::LeftButton);
        settle();
    }

protected:
    ScriptedModalWindows modals_;
    TempDir dir_;
    TempDir disk_;
    std::unique_ptr<MainWindow> form_;
};

} // namespace quorvane::test
