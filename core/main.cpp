// Program entry: prepares the process, reads the command line and runs one mode.
#include "core/appfonts.h"
#include "core/commandline.h"
#include "core/fileutils.h"
#include "core/layoutmode.h"
#include "core/memorysetup.h"
#include "core/startmodes.h"
#include "core/version.h"
#include "mainwindow/mainwindowmode.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QStyleFactory>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    setUpAllocatorForLargeBuffers();
    reopenInvalidStdStreams();
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("OMP_PROC_BIND", "false");
    // Help, version and option errors are answered on the terminal: they must work
    // without a display, where the default platform would abort the program.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        if (answeredOnTerminal(arguments)) qputenv("QT_QPA_PLATFORM", "minimal");
    }

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("VARNOK-GUI Developers");
    QCoreApplication::setOrganizationDomain("varnok-gui.example");
    QCoreApplication::setApplicationName("VARNOK-GUI (QT6)");
    QCoreApplication::setApplicationVersion(VARNOK_GUI_VERSION);

    QCommandLineParser parser;
    setupCommandLine(parser);
    parser.process(app);

    const StartOptions opts = evaluateCommandLine(parser);
    if (!opts.ok) {
        std::fputs(opts.error.toLocal8Bit().constData(), stderr);
        return 1;
    }
    if (opts.forcedLayout >= 0) forceLayout(opts.forcedLayout == 1);
    // An instance that was killed could not remove its scratch files and folders.
    removeStaleScratch(QDir::tempPath(), {Scratch::SPOOL, Scratch::SNAPSHOT, Scratch::CACHE});

    if (QStyle *style = QStyleFactory::create(opts.style)) QApplication::setStyle(style);

    GUI_MONOFONT = std::make_unique<QFont>("Consolas", -1, QFont::Normal, false);
    GUI_MONOFONT->setStyleHint(QFont::Monospace, QFont::PreferQuality);
    GUI_MONOFONT->setFixedPitch(true);
    GUI_ALLFONT = std::make_unique<QFont>("Arial", -1, QFont::Normal, false);
    GUI_ALLFONT->setStyleHint(QFont::SansSerif, QFont::PreferQuality);

    Q_INIT_RESOURCE(varnokgui);
    QIcon::setThemeSearchPaths({":/icons"});
    QIcon::setThemeName("varnokgui");

    int status = 0;
    if (opts.mode == StartMode::MainWindow) {
        status = runMainWindow(opts.inputFile, opts.width, opts.height);
    } else {
        ModeStart start;
        if (opts.mode == StartMode::Chart)
            start = startChartMode(opts.chartFile);
        else if (opts.mode == StartMode::Image)
            start = startImageMode(opts.imageFiles);
        else
            start = startTextMode(opts.textFile);
        status = start.window ? QApplication::exec() : start.status;
    }
    // The fonts go before the application object they were made for.
    GUI_MONOFONT.reset();
    GUI_ALLFONT.reset();
    return status;
}
