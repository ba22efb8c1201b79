#include "ui/DataNavigator.h"

#include "connections/SavedConnectionsTable.h"
#include "ui/DataSource.h"
#include "ui/ReportFailures.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace quorvane {

namespace {

constexpr int kIconSize = 16;

QPainterPath triangle(QPointF a, QPointF b, QPointF c)
{
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

// The button's picture on a 16 x 16 grid; movement in the text colour,
// saving in green, cancelling and deleting in red.
void paintPicture(QPainter& p, DataNavigator::Button which, const QColor& ink)
{
    const QColor green(0x2e, 0x7d, 0x32);
    const QColor red(0xc6, 0x28, 0x28);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (which) {
    case DataNavigator::First:
        p.fillRect(QRectF(2.5, 2.5, 2.2, 11), ink);
        p.fillPath(triangle({13.5, 2.5}, {13.5, 13.5}, {5.5, 8}), ink);
        break;
    case DataNavigator::Prior:
        p.fillPath(triangle({12, 2.5}, {12, 13.5}, {4, 8}), ink);
        break;
    case DataNavigator::Next:
        p.fillPath(triangle({4, 2.5}, {4, 13.5}, {12, 8}), ink);
        break;
    case DataNavigator::Last:
        p.fillPath(triangle({2.5, 2.5}, {2.5, 13.5}, {10.5, 8}), ink);
        p.fillRect(QRectF(11.3, 2.5, 2.2, 11), ink);
        break;
    case DataNavigator::Insert:
        p.fillRect(QRectF(7, 2.5, 2.2, 11), ink);
        p.fillRect(QRectF(2.5, 7, 11, 2.2), ink);
        break;
    case DataNavigator::Delete:
        p.fillRect(QRectF(2.5, 7, 11, 2.2), red);
        break;
    case DataNavigator::Edit:
        p.fillPath(triangle({2.5, 12.5}, {13.5, 12.5}, {8, 3.5}), ink);
        break;
    case DataNavigator::Post:
        pen.setColor(green);
        pen.setWidthF(2.6);
        p.setPen(pen);
        p.drawPolyline(QPolygonF({{2.5, 8.5}, {6.5, 12.5}, {13.5, 3.5}}));
        break;
    case DataNavigator::Cancel:
        pen.setColor(red);
        pen.setWidthF(2.4);
        p.setPen(pen);
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case DataNavigator::Refresh: {
        pen.setWidthF(1.8);
        p.setPen(pen);
        // Three quarters of a circle, its arrow head at the open end.
        p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
        p.fillPath(triangle({8, 0.8}, {8, 5.6}, {11.6, 3.2}), ink);
        break;
    }
    case DataNavigator::ButtonCount:
        break;
    }
}

QIcon picture(DataNavigator::Button which, const QColor& ink, qreal ratio)
{
    QPixmap pixmap(QSize(kIconSize, kIconSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintPicture(p, which, ink);
    p.end();
    return QIcon(pixmap);
}

} // namespace

QString DataNavigator::buttonName(Button which)
{
    static const std::array<const char*, ButtonCount> names = {"First",  "Prior", "Next", "Last",   "Insert",
                                                               "Delete", "Edit",  "Post", "Cancel", "Refresh"};
    return QString::fromLatin1(names[which]);
}

DataNavigator::DataNavigator(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        const auto which = static_cast<Button>(i);
        auto* b = new QToolButton(this);
        b->setObjectName(buttonName(which));
        b->setToolTip(buttonName(which));
        b->setAccessibleName(buttonName(which));
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setMinimumSize(8, 8);
        b->setIconSize(QSize(kIconSize, kIconSize));
        b->setEnabled(false);
        connect(b, &QToolButton::clicked, this, [this, which] { press(which); });
        row->addWidget(b);
        buttons_[which] = b;
    }
    setFocusPolicy(Qt::NoFocus);
    drawIcons();
}

void DataNavigator::drawIcons()
{
    const QColor ink = palette().color(QPalette::Active, QPalette::ButtonText);
    for (int i = 0; i < ButtonCount; ++i)
        buttons_[i]->setIcon(picture(static_cast<Button>(i), ink, devicePixelRatioF()));
}

void DataNavigator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        drawIcons();
}

void DataNavigator::bind(DataSource* source)
{
    source_ = source;
    connect(source_, &DataSource::dataChanged, this, &DataNavigator::followTable);
    followTable();
}

void DataNavigator::followTable()
{
    const SavedConnectionsTable* table = source_ ? source_->table() : nullptr;
    const bool open = table && table->active();
    const bool changeable = open && table->canModify();
    const bool pending = open && source_->editing();
    const bool hasRow = open && table->presentedCount() > 0;
    const std::array<bool, ButtonCount> enabled = {
        open && !table->bof(),
        open && !table->bof(),
        open && !table->eof(),
        open && !table->eof(),
        changeable,
        changeable && hasRow,
        changeable && !pending,
        pending,
        pending,
        changeable,
    };
    for (int i = 0; i < ButtonCount; ++i)
        buttons_[i]->setEnabled(enabled[i]);
}

void DataNavigator::press(Button which)
{
    if (!source_)
        return;
    reportFailures([&] {
        switch (which) {
        case First:
            return source_->first();
        case Prior:
            return source_->prior();
        case Next:
            return source_->next();
        case Last:
            return source_->last();
        case Insert:
            return source_->insert();
        case Delete:
            source_->removeAfterConfirmation();
            return;
        case Edit:
            return source_->edit();
        case Post:
            return source_->post();
        case Cancel:
            return source_->cancel();
        case Refresh:
            return source_->refresh();
        case ButtonCount:
            return;
        }
    });
}

} // namespace quorvane
