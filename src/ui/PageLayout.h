#pragma once

class QLabel;
class QString;
class QWidget;

namespace quorvane {

// A page of the main window places its controls absolutely, at their
// designed positions in the page (a group box's controls in its client
// area); only the button leading to the other page follows the page's
// bottom-right corner.
//
// Lays `page` out so: never smaller than its designed size, its labels the
// size of their text (a label hidden now, once it is first shown),
// `cornerButton` anchored to the bottom-right corner.
void layOutPage(QWidget* page, QWidget* cornerButton);

// Shows `text` in the label's box, shortened in the middle when it does not
// fit (a long path keeps its start and its file name); the whole text is
// the tooltip and the name a screen reader reads.
void showFitted(QLabel* label, const QString& text);

} // namespace quorvane
