// The floor of the start-up benchmark: the smallest Qt 6 program that maps a
// window, an empty QMainWindow. Whatever any Qt program pays to start, this
// pays too.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.show();
    return app.exec();
}
