#include "ui/PageLayout.h"

#include "ui/BottomRightAnchor.h"

#include <QEvent>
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

// Sizes a label hidden when its page was laid out the first time it is
// shown: a line shown only when it applies (in a font of its own, say) is
// not measured while the window starts.
class SizedWhenShown : public QObject {
public:
    explicit SizedWhenShown(QLabel* label) : QObject(label), label_(label) { label->installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ShowToParent) {
            label_->removeEventFilter(this);
            label_->adjustSize();
            deleteLater();
        }
        return false;
    }

private:
    QLabel* label_;
};

// Labels take the size of their text, whatever font the platform gives. The
// ones filled while the window runs (a work notice, the server's name) start
// empty and keep their designed box, their text shortened to fit it.
void sizeLabelsToText(QWidget* page)
{
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        if (label->isHidden())
            new SizedWhenShown(label);
        else
            label->adjustSize();
    }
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
