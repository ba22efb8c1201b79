// The yardstick of the window's start-up: the main window's form as a bare
// Qt program shows it. The window definitions are the program's own (the
// frame and its two pages), built by uic with each of our widgets replaced
// by the Qt class it extends (bench/QtOnlyForm.cmake): the same controls at
// the same places, with nothing of ours behind them (no table, no session,
// no data-aware controls, no about box). It opens on the Server page, as
// the program does, with the menu bar in the window, as designed.

#include "ui_DatabasesPage.h"
#include "ui_MainWindow.h"
#include "ui_ServerPage.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    // As the program: no question to the desktop about a global menu bar.
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    QMainWindow window;
    quorvane::Ui::MainWindow frame;
    frame.setupUi(&window);
    // The pages become the tabs' children: the window deletes them.
    auto* server = new QWidget;
    quorvane::Ui::ServerPage serverPage;
    serverPage.setupUi(server);
    auto* databases = new QWidget;
    quorvane::Ui::DatabasesPage databasesPage;
    databasesPage.setupUi(databases);
    frame.PageControl1->addTab(server, server->windowTitle());
    frame.PageControl1->addTab(databases, databases->windowTitle());
    frame.PageControl1->setCurrentWidget(server);
    window.show();
    return app.exec();
}
