// Makes the picture of the main window in the README: runs the example input in the
// combined window layout and saves what the X server shows of the window once the run
// is done. Run it in a virtual X server from the repository root (one line):
//   xvfb-run -a -s "-screen 0 1600x1000x24" build-run/examples/example_screenshot
//       examples/in.melt examples/mainwindow.png
// The input is copied into a temporary folder first (the run writes its images beside
// it), and the settings go to a temporary store, not the user's.
#include "core/appfonts.h"
#include "core/layoutmode.h"
#include "core/version.h"
#include "editor/codeeditor.h"
#include "mainwindow/varnokgui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

// Lets the window work for `ms` milliseconds, or until `done` holds.
template <class Done> bool processUntil(Done done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: example_screenshot <input> <picture.png>\n", stderr);
        return 2;
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("LC_ALL", "C.UTF-8");

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("VARNOK-GUI Developers");
    QCoreApplication::setApplicationName("VARNOK-GUI (QT6)");
    QCoreApplication::setApplicationVersion(VARNOK_GUI_VERSION);
    Q_INIT_RESOURCE(varnokgui);
    QIcon::setThemeSearchPaths({":/icons"});
    QIcon::setThemeName("varnokgui");
    GUI_MONOFONT = std::make_unique<QFont>("Monospace");
    GUI_MONOFONT->setStyleHint(QFont::Monospace);
    GUI_ALLFONT = std::make_unique<QFont>("Sans Serif");

    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString picture = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const QString copy = home.filePath(QFileInfo(input).fileName());
    if (!QFile::copy(input, copy)) {
        std::fprintf(stderr, "cannot copy %s\n", argv[1]);
        return 1;
    }

    int status = 0;
    {
        forceLayout(true);
        VarnokGui gui(nullptr, copy, 1500, 920);
        gui.show();
        processUntil([&] { return gui.isVisible(); }, 10000);
        gui.runFile();
        processUntil([&] { return gui.runInProgress(); }, 10000);
        if (!processUntil([&] { return !gui.runInProgress(); }, 300000)) {
            std::fputs("the run did not end\n", stderr);
            status = 1;
        }
        // The charts and the slide show catch up with the end of the run.
        processUntil([] { return false; }, 2000);
        const QImage shot = gui.screen()->grabWindow(gui.winId()).toImage();
        if (status == 0 && (shot.isNull() || !shot.save(picture))) {
            std::fprintf(stderr, "cannot save %s\n", qPrintable(picture));
            status = 1;
        }
        gui.editor->document()->setModified(false);
    }
    GUI_MONOFONT.reset();
    GUI_ALLFONT.reset();
    return status;
}
