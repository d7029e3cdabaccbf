// The program's main-window mode: the one place that creates the main window.
#include "mainwindow/mainwindowmode.h"

#include "mainwindow/varnokgui.h"

#include <QApplication>
#include <QTimer>

int runMainWindow(const QString &inputFile, int width, int height)
{
    VarnokGui gui(nullptr, inputFile, width, height);
    gui.show();
    // Start-up benchmark hook: with VARNOK_GUI_QUIT_AFTER_SHOW set, the program ends as
    // soon as the event loop runs with the window shown and the engine open.
    if (qEnvironmentVariableIsSet("VARNOK_GUI_QUIT_AFTER_SHOW"))
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    return QApplication::exec();
}
