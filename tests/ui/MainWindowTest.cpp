// The main window's frame and page navigation: which ways of reaching the
// Databases page run its on-show handler and when, the status panel, the
// corner buttons on resize, the order of the Tab key, ending by "Esci".

#include "OffscreenApplication.h"
#include "SavedConnections.h"
#include "ScriptedModalWindows.h"
#include "ServerWorkWait.h"
#include "TempDir.h"

#include "ui/ErrorReportingApplication.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace quorvane;
using namespace quorvane::test;

namespace {

enum class Table { WithRows, Empty, Missing };

template <typename W>
W* child(MainWindow& form, const char* name)
{
    W* found = form.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QString currentPage(MainWindow& form) { return child<QTabWidget>(form, "PageControl1")->currentWidget()->objectName(); }

void clickTab(MainWindow& form, int index)
{
    QTabBar* bar = child<QTabWidget>(form, "PageControl1")->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

void expectReady(MainWindow& form) { EXPECT_EQ(child<QLabel>(form, "MsgPanel")->text(), QStringLiteral("Ready")); }

class MainWindowFrame : public testing::Test {
protected:
    void SetUp() override { offscreenApplication().setModalWindows(&modals_); }

    // A window on a table of the given kind, shown and exposed, as a user
    // first sees it.
    std::unique_ptr<MainWindow> openWindow(Table table = Table::WithRows)
    {
        const bool written = std::filesystem::exists(dir_.file("list.srv"));
        if (table == Table::WithRows && !written)
            writeSavedConnections(dir_.path(), {{"Sede", "127.0.0.1:1", 0, "sa", "x"}});
        if (table == Table::Empty && !written)
            writeSavedConnections(dir_.path(), {});
        auto form = std::make_unique<MainWindow>(dir_.file("list.srv"));
        shows_ = std::make_unique<QSignalSpy>(form.get(), &MainWindow::databasesPageShowing);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    qsizetype showCount() const { return shows_->count(); }

    ScriptedModalWindows modals_;
    TempDir dir_;
    std::unique_ptr<QSignalSpy> shows_;
};

// ------------------------------------------------ reaching the Databases page

struct Way {
    const char* name;
    void (*go)(MainWindow&);
};

class ToDatabases : public MainWindowFrame, public testing::WithParamInterface<std::tuple<Way, Table>> {};

const Way kWays[] = {
    {"TabClick", [](MainWindow& f) { clickTab(f, 1); }},
    {"TabStripKey",
     [](MainWindow& f) { QTest::keyClick(child<QTabWidget>(f, "PageControl1")->tabBar(), Qt::Key_Right); }},
};
// "Avanti" moves on only when there are saved connections (the Server page's
// tests cover its notice on an empty or missing table).
const Way kAvanti = {"Avanti",
                     [](MainWindow& f) { QTest::mouseClick(child<QPushButton>(f, "BitBtn1"), Qt::LeftButton); }};

std::string caseName(const testing::TestParamInfo<std::tuple<Way, Table>>& info)
{
    static const char* tables[] = {"WithRows", "EmptyTable", "MissingTable"};
    return std::string(std::get<0>(info.param).name) + "_" + tables[int(std::get<1>(info.param))];
}

} // namespace

TEST_P(ToDatabases, RunsTheOnShowHandlerOnceAndAgainAfterTheServerPage)
{
    auto [way, table] = GetParam();
    auto form = openWindow(table);
    EXPECT_EQ(currentPage(*form), QStringLiteral("TabSheet1"));
    EXPECT_EQ(showCount(), 0);

    way.go(*form);
    EXPECT_TRUE(waitForServerWork(*form));
    EXPECT_EQ(currentPage(*form), QStringLiteral("TabSheet2"));
    EXPECT_EQ(showCount(), 1);

    // The current tab selected again: no page change, no handler.
    clickTab(*form, 1);
    EXPECT_EQ(showCount(), 1);

    QTest::mouseClick(child<QPushButton>(*form, "BitBtn2"), Qt::LeftButton);
    EXPECT_EQ(currentPage(*form), QStringLiteral("TabSheet1"));
    EXPECT_EQ(showCount(), 1);

    way.go(*form);
    EXPECT_TRUE(waitForServerWork(*form));
    EXPECT_EQ(currentPage(*form), QStringLiteral("TabSheet2"));
    EXPECT_EQ(showCount(), 2);
    expectReady(*form);
}

INSTANTIATE_TEST_SUITE_P(Ways, ToDatabases,
                         testing::Combine(testing::ValuesIn(kWays),
                                          testing::Values(Table::WithRows, Table::Empty, Table::Missing)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Avanti, ToDatabases,
                         testing::Combine(testing::Values(kAvanti), testing::Values(Table::WithRows)), caseName);

TEST_F(MainWindowFrame, FirstShownWithTheDatabasesPageCurrentRunsTheHandlerThen)
{
    writeSavedConnections(dir_.path(), {{"Sede", "127.0.0.1:1", 0, "sa", "x"}});
    MainWindow form(dir_.file("list.srv"));
    QSignalSpy shows(&form, &MainWindow::databasesPageShowing);
    child<QPushButton>(form, "BitBtn1")->click();
    EXPECT_EQ(shows.count(), 0); // not shown yet
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(shows.count(), 1);
    // Hidden and shown again by the window system (minimised, restored): no
    // page becomes current, nothing runs.
    form.showMinimized();
    form.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(shows.count(), 1);
}

TEST_F(MainWindowFrame, FailingOnShowHandlerIsReportedAndItsPageStaysCurrent)
{
    auto form = openWindow();
    QObject::connect(form.get(), &MainWindow::databasesPageShowing,
                     [] { throw std::runtime_error("Il server non risponde"); });
    clickTab(*form, 1);
    ASSERT_EQ(modals_.reports.size(), 1);
    EXPECT_TRUE(modals_.reports[0].startsWith(QStringLiteral("Il server non risponde.\n\nPress OK")));
    EXPECT_EQ(currentPage(*form), QStringLiteral("TabSheet2"));
    EXPECT_TRUE(child<QWidget>(*form, "TabSheet2")->isVisible());
    EXPECT_FALSE(child<QWidget>(*form, "TabSheet1")->isVisible());
    // The window goes on: back and forth still works and runs the handler.
    QTest::mouseClick(child<QPushButton>(*form, "BitBtn2"), Qt::LeftButton);
    EXPECT_EQ(currentPage(*form), QStringLiteral("TabSheet1"));
    expectReady(*form);
}

// ------------------------------------------------------------------ the frame

TEST_F(MainWindowFrame, ResizingKeepsTheCornerButtonsDistanceAndThePanelAcrossTheWidth)
{
    auto form = openWindow();
    auto cornerGap = [](QWidget* button) {
        QWidget* page = button->parentWidget();
        return QSize(page->width() - button->geometry().right(), page->height() - button->geometry().bottom());
    };
    QPushButton* avanti = child<QPushButton>(*form, "BitBtn1");
    clickTab(*form, 1); // the Databases page's controls are made when it is first shown
    QPushButton* indietro = child<QPushButton>(*form, "BitBtn2");
    clickTab(*form, 0);
    const QSize avantiGap = cornerGap(avanti);
    const QSize indietroGap = cornerGap(indietro);

    form->resize(900, 700);
    QCoreApplication::processEvents();
    clickTab(*form, 1);
    EXPECT_EQ(cornerGap(indietro), indietroGap);
    clickTab(*form, 0);
    EXPECT_EQ(cornerGap(avanti), avantiGap);
    EXPECT_EQ(avanti->size(), QSize(75, 37));
    EXPECT_EQ(indietro->size(), QSize(75, 37));

    QLabel* panel = child<QLabel>(*form, "MsgPanel");
    EXPECT_EQ(panel->width(), form->centralWidget()->width());
    EXPECT_EQ(panel->height(), 26);
    EXPECT_EQ(panel->geometry().bottom(), form->centralWidget()->height() - 1);
    // Everything else keeps its place at the top left.
    EXPECT_EQ(child<QWidget>(*form, "GroupBox1")->geometry(), QRect(12, 16, 656, 368));
    expectReady(*form);
}

// Every control of `area` shown whole inside it, none over another; the
// group box's client area is checked as an area of its own.
void expectLaidOutCleanly(QWidget* area)
{
    std::vector<QWidget*> shown;
    for (QWidget* w : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(area) && !w->isWindow())
            shown.push_back(w);
    for (QWidget* w : shown) {
        EXPECT_TRUE(area->rect().contains(w->geometry()))
            << w->objectName().toStdString() << " cut off in " << area->objectName().toStdString();
        if (w->objectName() == QStringLiteral("GroupBox1Client"))
            expectLaidOutCleanly(w);
    }
    // A label's box may reach into the edit below it (the password's label
    // does by design): its text stops short of its box's bottom.
    const auto isLabel = [](QWidget* w) { return qobject_cast<QLabel*>(w) != nullptr; };
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            if (isLabel(shown[i]) || isLabel(shown[j]))
                continue;
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << shown[i]->objectName().toStdString() << " over " << shown[j]->objectName().toStdString();
        }
    }
}

TEST_F(MainWindowFrame, CannotBeShrunkBelowItsDesignedSizeWhereNothingIsCutOff)
{
    auto form = openWindow();
    form->resize(520, 420);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->size(), QSize(688, 521));
    for (int page = 0; page < 2; ++page) {
        clickTab(*form, page);
        EXPECT_TRUE(waitForServerWork(*form));
        QWidget* shownPage = child<QTabWidget>(*form, "PageControl1")->currentWidget();
        expectLaidOutCleanly(shownPage);
        expectLaidOutCleanly(child<QWidget>(*form, "GroupBox1"));
    }
}

TEST_F(MainWindowFrame, FrameAsDesigned)
{
    auto form = openWindow();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quorvane"));
    EXPECT_EQ(form->pos(), QPoint(322, 42)); // the window's outer corner, as the user sees it
    EXPECT_EQ(form->size(), QSize(688, 521));
    EXPECT_FALSE(form->windowIcon().isNull());
    // Neither shortcuts nor access keys in the menu.
    for (QAction* action : form->findChildren<QAction*>()) {
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
        EXPECT_FALSE(action->text().contains(QLatin1Char('&'))) << action->text().toStdString();
    }
    QTabWidget* pages = child<QTabWidget>(*form, "PageControl1");
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Server"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Databases"));
    EXPECT_EQ(child<QLabel>(*form, "MsgPanel")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

// On Wayland the desktop finds the window's menu entry (its name and icon)
// by the desktop file's name alone: it must be the one the packages install.
TEST_F(MainWindowFrame, NamesTheInstalledDesktopFile)
{
    const QString name = QGuiApplication::desktopFileName();
    EXPECT_EQ(name, QStringLiteral("org.quorvane.Quorvane"));
    const std::filesystem::path entry =
        std::filesystem::path(QUORVANE_FIXTURES) / "../../packaging/desktop" / (name.toStdString() + ".desktop");
    EXPECT_TRUE(std::filesystem::is_regular_file(entry)) << entry;
}

TEST_F(MainWindowFrame, TabKeyVisitsEachPagesControlsInTheirOrder)
{
    auto form = openWindow();
    clickTab(*form, 1); // the Databases page's controls are made when it is first shown
    clickTab(*form, 0);
    auto order = [&](const char* pageName, const char* first) {
        QWidget* page = child<QWidget>(*form, pageName);
        QStringList visited;
        QWidget* w = child<QWidget>(*form, first);
        do {
            if (page->isAncestorOf(w) && w->isVisibleTo(page) && (w->focusPolicy() & Qt::TabFocus))
                visited << w->objectName();
            w = w->nextInFocusChain();
        } while (w != child<QWidget>(*form, first));
        return visited;
    };
    EXPECT_EQ(order("TabSheet1", "BitBtn1"),
              QStringList({"BitBtn1", "DBGrid2", "DBEdit1", "DBEdit2", "DBEdit3", "DBEdit4", "DBEdit5", "BitBtn8"}));
    EXPECT_EQ(order("TabSheet2", "Button1"),
              QStringList({"Button1", "BitBtn2", "ldb", "Button5", "fullKindButton", "differentialKindButton",
                           "logKindButton", "verifyCheckBox", "copyOnlyCheckBox", "compressCheckBox",
                           "testRestoreCheckBox", "restoreButton", "scheduleButton"}));
}

TEST_F(MainWindowFrame, EsciAndTheCloseBoxEndTheEventLoop)
{
    for (bool esci : {true, false}) {
        auto form = openWindow();
        QTimer::singleShot(0, [&] {
            if (esci)
                child<QAction>(*form, "MenuItem4")->trigger();
            else
                form->close();
        });
        EXPECT_EQ(QCoreApplication::exec(), 0) << (esci ? "Esci" : "close box");
    }
}
