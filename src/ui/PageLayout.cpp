#include "ui/PageLayout.h"

#include "ui/BottomRightAnchor.h"

#include <QLabel>
#include <QSize>
#include <QString>
#include <QWidget>

namespace quorvane {

namespace {

// The page's client size the designed positions refer to.
constexpr QSize kDesignedPageSize(680, 420);
// The designed Server page puts "Avanti" (372 to 409) into the group box's
// bottom edge (384): a page 16 pixels higher keeps the two 4 pixels apart.
constexpr QSize kSmallestPageSize(680, 436);

// Labels take the size of their text, whatever font the platform gives. The
// ones filled while the window runs (a work notice, the server's name) start
// empty and keep their designed box, their text shortened to fit it.
void sizeLabelsToText(QWidget* page)
{
    for (QLabel* label : page->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            label->adjustSize();
}

} // namespace

void layOutPage(QWidget* page, QWidget* cornerButton)
{
    // The designed size is the smallest: below it the controls, at their
    // designed places, would be cut off or drawn over each other. A page is
    // never lower than what keeps its corner button clear of the controls
    // above it, whatever room the platform's menu and tabs take.
    page->setMinimumSize(kSmallestPageSize);
    sizeLabelsToText(page);
    new BottomRightAnchor(cornerButton, kDesignedPageSize);
}

void showFitted(QLabel* label, const QString& text)
{
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width()));
    label->setToolTip(text);
    label->setAccessibleName(text);
}

} // namespace quorvane
