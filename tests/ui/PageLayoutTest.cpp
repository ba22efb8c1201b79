// A page's labels take the size of their text: at once those shown with the
// page, a hidden one (a line shown only when it applies) when it is first
// shown; labels filled later keep their designed box.

#include "OffscreenApplication.h"

#include "ui/PageLayout.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

using namespace quorvane;

TEST(PageLayout, LabelsTakeTheSizeOfTheirTextAHiddenOneWhenFirstShown)
{
    test::offscreenApplication();
    QWidget page;
    const QRect designed(12, 8, 20, 17);
    auto* shown = new QLabel(QStringLiteral("Lista connessioni preferite"), &page);
    shown->setGeometry(designed);
    auto* hidden = new QLabel(QStringLiteral("Nessun backup del log nelle ultime 24 ore"), &page);
    QFont bold = hidden->font();
    bold.setBold(true);
    hidden->setFont(bold);
    hidden->setGeometry(designed.translated(0, 40));
    hidden->hide();
    auto* filledLater = new QLabel(&page);
    filledLater->setGeometry(designed.translated(0, 80));
    layOutPage(&page, new QPushButton(&page));
    page.show();

    EXPECT_EQ(shown->size(), shown->sizeHint());
    EXPECT_EQ(hidden->geometry(), designed.translated(0, 40)) << "measured before it was shown";
    EXPECT_EQ(filledLater->geometry(), designed.translated(0, 80));
    hidden->show();
    EXPECT_EQ(hidden->size(), hidden->sizeHint());
    EXPECT_EQ(hidden->pos(), designed.translated(0, 40).topLeft());
    // Sized once: hidden and shown again, it keeps what it was given since.
    hidden->hide();
    hidden->resize(30, 17);
    hidden->show();
    EXPECT_EQ(hidden->size(), QSize(30, 17));
}
