#pragma once

#include <QIcon>
#include <QImage>

namespace quorvane {

// The program's icon: a database drum with an arrow going down into a backup,
// drawn here rather than shipped as artwork. 30 x 32 pixels, 32-bit with alpha.
QImage programIconImage();
// The same picture in a square of `side` pixels, for the desktop's icon theme.
QImage programIconImage(int side);
QIcon programIcon();

} // namespace quorvane
