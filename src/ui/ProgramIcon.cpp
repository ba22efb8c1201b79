#include "ui/ProgramIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>

namespace quorvane {

namespace {

const QColor kOutline(0x1d, 0x46, 0x70);
const QColor kDrumDark(0x2f, 0x6f, 0xa8);
const QColor kDrumLight(0x6d, 0xa8, 0xdf);
const QColor kDrumTop(0xb4, 0xd6, 0xf5);
const QColor kArrow(0xf0, 0x8a, 0x12);
const QColor kArrowOutline(0x8a, 0x45, 0x00);

void drawDrum(QPainter& p)
{
    const QRectF body(1.5, 5.5, 20, 19);
    QLinearGradient shade(body.topLeft(), body.topRight());
    shade.setColorAt(0, kDrumDark);
    shade.setColorAt(0.45, kDrumLight);
    shade.setColorAt(1, kDrumDark);

    QPainterPath drum;
    drum.moveTo(body.left(), body.top());
    drum.lineTo(body.left(), body.bottom());
    drum.arcTo(QRectF(body.left(), body.bottom() - 4, body.width(), 8), 180, 180);
    drum.lineTo(body.right(), body.top());
    drum.closeSubpath();
    p.setPen(QPen(kOutline, 1));
    p.setBrush(shade);
    p.drawPath(drum);

    // Two bands round the drum, as its records.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kOutline, 0.8));
    for (double y : {11.5, 17.5})
        p.drawArc(QRectF(body.left(), y - 4, body.width(), 8), 180 * 16, 180 * 16);

    p.setPen(QPen(kOutline, 1));
    p.setBrush(kDrumTop);
    p.drawEllipse(QRectF(body.left(), body.top() - 4, body.width(), 8));
}

void drawArrow(QPainter& p)
{
    QPainterPath arrow;
    arrow.moveTo(20.5, 10.5);
    arrow.lineTo(26.5, 10.5);
    arrow.lineTo(26.5, 20.5);
    arrow.lineTo(29.5, 20.5);
    arrow.lineTo(23.5, 30.5);
    arrow.lineTo(17.5, 20.5);
    arrow.lineTo(20.5, 20.5);
    arrow.closeSubpath();
    p.setPen(QPen(kArrowOutline, 1));
    p.setBrush(kArrow);
    p.drawPath(arrow);
}

// The picture on a transparent canvas of `size`, after `placement` (from the
// 30 x 32 design's coordinates to the canvas's).
QImage drawnIcon(QSize size, const QTransform& placement)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(placement);
    drawDrum(p);
    drawArrow(p);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

QImage programIconImage() { return drawnIcon(QSize(30, 32), QTransform()); }

// The picture is drawn again at the size asked for, not scaled from the
// small image, so that large icons stay sharp; the 30-pixel-wide picture
// sits in the middle of a 32-pixel square.
QImage programIconImage(int side)
{
    return drawnIcon(QSize(side, side), QTransform::fromScale(side / 32.0, side / 32.0).translate(1, 0));
}

QIcon programIcon() { return QIcon(QPixmap::fromImage(programIconImage())); }

} // namespace quorvane
