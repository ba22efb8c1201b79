// render-icons: writes the program's icon for the desktop's icon theme, as
// OUTDIR/<N>x<N>/apps/quorvane.png for each size the hicolor theme expects,
// from the same drawing as the window's icon. Runs at build time, on Qt's
// offscreen platform.

#include "ui/ProgramIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: render-icons OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int side : {16, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(side);
        const QString file = dir + QStringLiteral("/quorvane.png");
        if (!QDir().mkpath(dir) || !quorvane::programIconImage(side).save(file, "PNG")) {
            std::fprintf(stderr, "render-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
