// The about box: made by the main window when first asked for, shown
// modally from its menu, the same instance each time, where the user left
// it; its links go to the desktop's browser and leave it open.

#include "OffscreenApplication.h"
#include "ScriptedModalWindows.h"
#include "TempDir.h"

#include "ui/AboutBox.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/MainWindow.h"
#include "ui/ProgramIcon.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Stands in for the desktop's browser.
class Browser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class TheAboutBox : public testing::Test {
protected:
    void SetUp() override
    {
        modals_.reports.clear(); // the main window's missing table; not this box's business
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser_, "open");
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    // "?" -> "Informazioni"; `whileOpen` runs in the box's own event loop,
    // and closes it with the title bar's button.
    void showFromMenu(const std::function<void(AboutBox&)>& whileOpen)
    {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<AboutBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            whileOpen(*box);
            ran = true;
            box->close();
        });
        form_.findChild<QAction*>(QStringLiteral("MenuItem3"))->trigger();
        EXPECT_TRUE(ran);
    }

    static QLabel* label(AboutBox& box, const char* name) { return box.findChild<QLabel*>(QLatin1String(name)); }

    static bool useModals(ScriptedModalWindows& modals)
    {
        offscreenApplication().setModalWindows(&modals);
        return true;
    }

    // In this order: the windows need the application, and the main window's
    // start-up reports its missing table.
    ScriptedModalWindows modals_;
    bool ready_ = useModals(modals_);
    TempDir dir_;
    Browser browser_;
    MainWindow form_{dir_.file("list.srv")};
    AboutBox about_{&form_};
};

} // namespace

TEST_F(TheAboutBox, MadeWhenFirstAskedForOpensWhereDesignedThenWhereTheUserLeftItTheSameInstance)
{
    form_.show();
    // The window's own box is not made with it: only the one made here exists.
    EXPECT_EQ(form_.findChildren<AboutBox*>(), QList<AboutBox*>{&about_});
    AboutBox* made = nullptr;
    showFromMenu([&](AboutBox& box) {
        made = &box;
        EXPECT_NE(&box, &about_);
        EXPECT_EQ(box.parent(), &form_);
        EXPECT_TRUE(box.isModal());
        EXPECT_EQ(box.pos(), QPoint(511, 229)); // the window's outer corner
        EXPECT_EQ(box.size(), QSize(252, 161));
        box.move(600, 300);
    });
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->isVisible());
    showFromMenu([&](AboutBox& box) {
        EXPECT_EQ(&box, made);
        EXPECT_EQ(box.pos(), QPoint(600, 300));
        EXPECT_EQ(label(box, "Label1")->text(), QStringLiteral("Quorvane"));
    });
}

TEST_F(TheAboutBox, LinksOpenTheirPageAndLeaveTheBoxOpen)
{
    form_.setAboutBox(&about_);
    form_.show();
    showFromMenu([&](AboutBox& box) {
        QTest::mouseClick(label(box, "Label2"), Qt::LeftButton);
        EXPECT_TRUE(box.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), &box);
        QTest::mouseClick(label(box, "Label5"), Qt::LeftButton);
        EXPECT_TRUE(box.isVisible());
    });
    ASSERT_EQ(browser_.opened.size(), 2);
    // Each link opens the address it shows.
    EXPECT_EQ(browser_.opened[0], QUrl(QStringLiteral("https://www.freetds.org/")));
    EXPECT_EQ(browser_.opened[1], QUrl(QStringLiteral("https://learn.microsoft.com/sql/")));
    EXPECT_TRUE(modals_.reports.isEmpty());
}

TEST_F(TheAboutBox, NoBrowserIsNotReported)
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // No browser on the offscreen platform: opening fails quietly.
    QTest::mouseClick(label(about_, "Label2"), Qt::LeftButton);
    EXPECT_TRUE(modals_.reports.isEmpty());
}

TEST_F(TheAboutBox, TextsAndLook)
{
    struct Expected {
        const char* name;
        QString text;
        QPoint place;
        bool bold;
        bool link;
    };
    const Expected labels[] = {
        {"Label1", QStringLiteral("Quorvane"), {72, 40}, true, false},
        {"Label4", QStringLiteral("Vers. 1.0"), {76, 64}, false, false},
        {"Label6", QStringLiteral("Progetto Quorvane"), {8, 112}, false, false},
        {"Label3", QStringLiteral("Team Quorvane"), {152, 112}, false, false},
        {"Label5", QStringLiteral("learn.microsoft.com/sql"), {8, 126}, false, true},
        {"Label2", QStringLiteral("www.freetds.org"), {152, 128}, false, true},
    };
    about_.show();
    for (const Expected& e : labels) {
        QLabel* l = label(about_, e.name);
        ASSERT_NE(l, nullptr) << e.name;
        EXPECT_EQ(l->text(), e.text) << e.name;
        EXPECT_EQ(l->pos(), e.place) << e.name;
        EXPECT_EQ(l->font().bold(), e.bold) << e.name;
        EXPECT_FALSE(l->font().underline() || l->font().strikeOut()) << e.name;
        // The whole text fits inside the box.
        EXPECT_LE(l->geometry().right(), about_.width() - 1) << e.name;
        EXPECT_GE(l->width(), l->sizeHint().width()) << e.name;
        const QColor text = l->palette().color(QPalette::WindowText);
        EXPECT_EQ(text == QColor(0x00, 0x80, 0xC0), e.link) << e.name;
        EXPECT_EQ(l->cursor().shape() == Qt::PointingHandCursor, e.link) << e.name;
    }
    EXPECT_EQ(about_.windowTitle(), QStringLiteral("Quorvane"));
    EXPECT_FALSE(about_.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(about_.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(about_.minimumSize(), about_.maximumSize());
}

TEST(ProgramIcon, ThirtyByThirtyTwoWithAlphaAndShownInTheAboutBox)
{
    offscreenApplication();
    const QImage icon = programIconImage();
    EXPECT_EQ(icon.size(), QSize(30, 32));
    EXPECT_EQ(icon.depth(), 32);
    EXPECT_TRUE(icon.hasAlphaChannel());
    // Drawn: some pixels opaque, the corners see-through.
    EXPECT_EQ(qAlpha(icon.pixel(0, 31)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(10, 15)), 255);
    AboutBox box;
    const QPixmap shown = box.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap();
    EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32), icon);
    EXPECT_FALSE(QApplication::windowIcon().isNull());
}

#include "AboutBoxTest.moc"
