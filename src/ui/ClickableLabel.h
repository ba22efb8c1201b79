#pragma once

#include <QLabel>

namespace quorvane {

// A label that reports a click of the left mouse button on it, for the about
// box's two web addresses.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace quorvane
