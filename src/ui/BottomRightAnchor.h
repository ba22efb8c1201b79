#pragma once

#include <QObject>
#include <QSize>

class QWidget;

namespace quorvane {

// Keeps a control at its designed distance from its parent's right and bottom
// edges: the window's controls are placed absolutely, as designed, and only a
// few follow the bottom-right corner when the window is resized.
class BottomRightAnchor : public QObject {
    Q_OBJECT
public:
    // `designedParentSize` is the parent's client size the control's designed
    // position refers to; the distances are taken from it, so the control sits
    // at the same distance from the corner whatever size the parent starts at.
    BottomRightAnchor(QWidget* control, QSize designedParentSize);

    int rightDistance() const { return right_; }
    int bottomDistance() const { return bottom_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QWidget* control_;
    int right_;
    int bottom_;
};

} // namespace quorvane
