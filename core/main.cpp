// Program entry: prepares the process, reads the command line and runs one mode.
#include "charts/chartwindow.h"
#include "core/commandline.h"
#include "core/constants.h"
#include "core/messages.h"
#include "core/windowhelpers.h"
#include "mainwindow/varnokgui.h"
#include "output/fileviewer.h"
#include "plotdata/plotdatadialog.h"
#include "slideshow/slideshow.h"
#include "core/fileutils.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

int runChart(const QString &file)
{
    QString error;
    std::unique_ptr<PlotDataDialog> dialog(PlotDataDialog::fromFile(file, nullptr, &error));
    if (!dialog) {
        critical(nullptr, "Plot Data File", "Could not read data from file:", error);
        return 1;
    }
    if (dialog->exec() != QDialog::Accepted) return 0;
    const PlotData data = dialog->buildData();
    const PlotErrors errors = dialog->buildErrors();
    const int xColumn = dialog->xColumn();
    QList<int> yColumns = dialog->yColumns();
    if (yColumns.isEmpty()) yColumns.append(xColumn);

    auto *chart = new ChartWindow(file, nullptr, nullptr);
    chart->setAttribute(Qt::WA_DeleteOnClose);
    chart->setWindowTitle(QString("Plot: %1 - VARNOK-GUI").arg(QFileInfo(file).fileName()));
    chart->setWindowIcon(QIcon(Cfg::MAIN_ICON));
    chart->setMinimumSize(400, 300);
    chart->loadData(data, xColumn, yColumns, errors);
    chart->show();
    return QApplication::exec();
}

int runImages(const QStringList &files)
{
    auto *slides = new SlideShow(files.first(), nullptr, nullptr);
    slides->setAttribute(Qt::WA_DeleteOnClose);
    slides->setWindowIcon(QIcon(Cfg::MAIN_ICON));
    slides->show();
    for (const QString &file : files) {
        if (isMovieFile(file))
            slides->addMovie(file);
        else
            slides->addImage(file, QString());
    }
    if (slides->imagefiles.isEmpty()) {
        delete slides;
        return 0;
    }
    return QApplication::exec();
}

int runText(const QString &file)
{
    const TextFileCheck check = checkTextFile(file);
    if (!check.ok) {
        critical(nullptr, check.title, check.text, QString());
        return 1;
    }
    auto *viewer = new FileViewer(file, nullptr, QString(), nullptr);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
    return QApplication::exec();
}

int runMainWindow(const StartOptions &opts)
{
    VarnokGui gui(nullptr, opts.inputFile, opts.width, opts.height);
    gui.show();
    // Start-up benchmark hook: with VARNOK_GUI_QUIT_AFTER_SHOW set, the program ends as
    // soon as the event loop runs with the window shown and the engine open.
    if (qEnvironmentVariableIsSet("VARNOK_GUI_QUIT_AFTER_SHOW"))
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    reopenInvalidStdStreams();
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("OMP_PROC_BIND", "false");

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("VARNOK-GUI Developers");
    QCoreApplication::setOrganizationDomain("varnok-gui.example");
    QCoreApplication::setApplicationName("VARNOK-GUI (QT6)");
    QCoreApplication::setApplicationVersion("3.1.1");

    QCommandLineParser parser;
    setupCommandLine(parser);
    parser.process(app);

    const StartOptions opts = evaluateCommandLine(parser);
    if (!opts.ok) {
        std::fputs(opts.error.toLocal8Bit().constData(), stderr);
        return 1;
    }
    if (opts.forcedLayout >= 0) forceLayout(opts.forcedLayout == 1);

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
    switch (opts.mode) {
    case StartMode::Chart:
        status = runChart(opts.chartFile);
        break;
    case StartMode::Image:
        status = runImages(opts.imageFiles);
        break;
    case StartMode::Text:
        status = runText(opts.textFile);
        break;
    case StartMode::MainWindow:
        status = runMainWindow(opts);
        break;
    }
    // The fonts go before the application object they were made for.
    GUI_MONOFONT.reset();
    GUI_ALLFONT.reset();
    return status;
}
