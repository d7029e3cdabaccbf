// Creation, placement and clean-up of the output views and the auxiliary views.
#include "mainwindow/varnokgui.h"

#include "charts/chartwindow.h"
#include "core/appfonts.h"
#include "core/constants.h"
#include "core/fileutils.h"
#include "core/imagefiles.h"
#include "core/layoutmode.h"
#include "core/memorysetup.h"
#include "core/messages.h"
#include "core/settingdecls.h"
#include "core/settings.h"
#include "core/userfile.h"
#include "core/viewchrome.h"
#include "mainwindow/windowlayout.h"
#include "output/commandwindow.h"
#include "output/fileviewer.h"
#include "output/logwindow.h"
#include "plotdata/plotdatadialog.h"
#include "slideshow/slideshow.h"
#include "snapshot/imageviewer.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QSettings>


namespace {

// There are three named groups and then All files; QFileDialog selects the first group by default.
// The gif pattern is in both the image and the movie lists.
const QString IMAGE_FILTER = QStringLiteral(
    "Image and movie files (*.png *.jpg *.jpeg *.bmp *.ppm *.pgm *.gif *.tif *.tiff *.tga *.eps "
    "*.sgi *.webp *.mp4 *.m4v *.mkv *.webm *.avi *.mov *.mpg *.mpeg *.ogv *.wmv *.flv);;Image "
    "files (*.png *.jpg *.jpeg *.bmp *.ppm *.pgm *.gif *.tif *.tiff *.tga *.eps *.sgi *.webp);;"
    "Movie files (*.mp4 *.m4v *.mkv *.webm *.avi *.mov *.mpg *.mpeg *.ogv *.wmv *.flv *.gif);;"
    "All files (*)");

} // namespace

void VarnokGui::createLogWindow(QSettings &settings)
{
    // A log window that already exists is reset for the current file instead of being recreated,
    // so it keeps its place in the layout.
    if (logWindow) {
        logWindow->reset(currentFile);
        // The last run's text buffers are free now: the heap keeps such memory for
        // reuse while a run's output grows, not while it is gone.
        releaseFreedMemory();
    } else {
        logWindow = new LogWindow(currentFile, this, nullptr);
        LogWindow::setUpForRunOutput(*logWindow);
    }
    // The cursor goes to the end so that the output written next is appended below the existing
    // text.
    logWindow->moveCursor(QTextCursor::End);
    logWindow->setWindowTitle(QString("VARNOK-GUI - Output - %1 - Run %2").arg(currentFile).arg(runCounter));
    setViewChrome(logWindow);
    // The window is placed before setVisible because show and hide act through the slot's
    // presenter, which is null while the slot is empty.
    windowLayout->place(ViewSlot::Log, logWindow);
    windowLayout->setVisible(ViewSlot::Log, readSetting(settings, Decl::VIEWLOG));
}

void VarnokGui::createChartWindow(QSettings &settings)
{
    if (chartWindow) {
        chartWindow->reset(currentFile);
    } else {
        chartWindow = new ChartWindow(currentFile, this, nullptr);
        // This is connected only when the window is created; a reused window keeps its connection.
        // A result window is connected the same way in adoptChartResult, so results of results
        // also become auxiliary views.
        connect(chartWindow, &ChartWindow::resultWindowCreated, this, &VarnokGui::adoptChartResult);
        // Wide enough for the controls above the chart, as far as the screen allows.
        if (!dockedLayout())
            chartWindow->resize(chartWindow->size().expandedTo(QSize(chartWindow->sizeHint().width(), 0)));
    }
    chartWindow->setWindowTitle(QString("VARNOK-GUI - Charts - %1 - Run %2").arg(currentFile).arg(runCounter));
    setViewChrome(chartWindow);
    // During a run the engine is not queried; the values from the last read are used.
    if (!runActive) readChartEngineInfo();
    // Units are applied only when the engine reported them; otherwise the window keeps the units
    // it already had.
    if (chartUnitsKnown) chartWindow->setUnits(chartUnits);
    chartWindow->setNorm(chartNorm);
    chartWindow->setRangeEnabled(false);
    windowLayout->place(ViewSlot::Chart, chartWindow);
    windowLayout->setVisible(ViewSlot::Chart, readSetting(settings, Decl::VIEWCHART));
}

void VarnokGui::readChartEngineInfo()
{
    // globalText returns an empty optional when there are no units; chartUnitsKnown then turns
    // false and chartUnits becomes an empty string.
    const std::optional<QString> units = wrapper.globalText("units");
    chartUnitsKnown = units.has_value();
    chartUnits = units.value_or(QString());
    // Any non-zero value of the setting turns normalisation on.
    chartNorm = wrapper.extractSetting("thermo_norm") != 0;
}

bool VarnokGui::viewSlides()
{
    // The slide show is created and placed on first use only; toggle then returns its new
    // visibility.
    if (!slideShow) {
        slideShow = new SlideShow(currentFile, this, nullptr);
        setViewChrome(slideShow);
        windowLayout->place(ViewSlot::Slides, slideShow);
    }
    return windowLayout->toggle(ViewSlot::Slides);
}

bool VarnokGui::viewVariables()
{
    if (!variablesLabel) createVariableWindow();
    return windowLayout->toggle(ViewSlot::Variables);
}

void VarnokGui::createVariableWindow()
{
    // The label has no parent, so it becomes a top-level window or a dock's content, depending on
    // the layout mode.
    variablesLabel = new QLabel(QString());
    // The engine's variable values are shown as they are, never read as markup.
    variablesLabel->setTextFormat(Qt::PlainText);
    variablesLabel->setWindowTitle("VARNOK-GUI - Current Variables");
    setProgramIcon(variablesLabel);
    variablesLabel->setMinimumSize(100, 50);
    variablesLabel->setText("(none)");
    variablesLabel->setFont(monoFontFromSettings());
    variablesLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    variablesLabel->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    variablesLabel->setContentsMargins(5, 5, 5, 5);
    variablesLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    applyWindowFlags(variablesLabel);
    windowLayout->place(ViewSlot::Variables, variablesLabel);
    // It is hidden right after placing, so the toggle in viewVariables is the step that first
    // shows it.
    windowLayout->hide(ViewSlot::Variables);
}

void VarnokGui::createCommandWindow()
{
    // Returns when the window already exists, so openCommandWindow can call this each time without
    // making a second one.
    if (commandWindow) return;
    commandWindow = new CommandWindow(this, nullptr);
    commandWindow->setWindowTitle("VARNOK-GUI - Commands");
    setProgramIcon(commandWindow);
    windowLayout->place(ViewSlot::Command, commandWindow);
}

void VarnokGui::openCommandWindow()
{
    createCommandWindow();
    // raise shows the window, activates it and moves focus into it.
    windowLayout->raise(ViewSlot::Command);
}

void VarnokGui::adoptChartResult(ChartWindow *window, const QString &title)
{
    // A null window is ignored and nothing is connected.
    if (!window) return;
    connect(window, &ChartWindow::resultWindowCreated, this, &VarnokGui::adoptChartResult);
    windowLayout->addAuxiliaryView(window, ViewSlot::Chart, title);
}

void VarnokGui::openImageFiles(const QList<QString> &files)
{
    if (files.isEmpty()) return;
    // Known image and movie files are skipped. The first other file asks the user once: declining
    // cancels the whole open, and accepting stops the checks for the rest. For example, with
    // a.png, b.txt and c.dat, only b.txt is asked about.
    for (const QString &file : files) {
        if (isImageFile(file) || isMovieFile(file)) continue;
        if (!confirmUnexpectedFile(this, file, "image or movie")) return;
        break;
    }
    // The show is named after the first file, has no parent and deletes itself on close. It opens
    // as an auxiliary view tabbed with the Slides slot.
    auto *show = new SlideShow(files.first(), nullptr, nullptr);
    show->setAttribute(Qt::WA_DeleteOnClose);
    setProgramIcon(show);
    windowLayout->addAuxiliaryView(show, ViewSlot::Slides,
                                   QString("Slides: %1").arg(QFileInfo(files.first()).fileName()));
    for (const QString &file : files) {
        if (isMovieFile(file))
            show->addMovie(file);
        else
            show->addImage(file, QString());
    }
    // When no file was added to imagefiles, the show closes, and WA_DeleteOnClose then deletes it.
    if (show->imagefiles.isEmpty()) show->close();
}

void VarnokGui::openImages()
{
    openImageFiles(QFileDialog::getOpenFileNames(this, "Open Image or Movie File(s)", currentDir, IMAGE_FILTER));
}

// Returns false only when the user cancels the plot dialog or does not accept it. Errors, warnings
// and successful plots all return true.
bool VarnokGui::plotFile(const QString &path)
{
    // Before the binary test, which would open a FIFO; a missing file is the reader's to report.
    if (const QString problem = userFileProblem(path); !problem.isEmpty() && QFileInfo::exists(path)) {
        critical(this, "Plot Data File", "Could not read data from file:", problem.toHtmlEscaped());
        return true;
    }
    // When a file looks binary and the user declines to go on, this counts as handled.
    if (looksLikeBinaryFile(path) && !confirmUnexpectedFile(this, path, "data")) return true;
    const PlotChoice choice = askPlotChoice(path, this);
    // A cancelled dialog and a read failure are checked before accepted, so a failure is reported
    // even if the dialog was not accepted.
    if (choice.cancelled) return false;
    if (!choice.read) {
        critical(this, "Plot Data File", "Could not read data from file:", choice.error);
        return true;
    }
    if (!choice.accepted) return false;
    if (choice.yColumns.isEmpty()) {
        warning(this, "Plot Data File", "No data columns were selected to plot.");
        return true;
    }
    const QString name = QFileInfo(path).fileName();
    // The plot window has no parent and deletes itself on close. Its own result windows are
    // adopted through adoptChartResult like those of the main chart window.
    auto *window = new ChartWindow(path, nullptr, nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QString("Plot: %1 - VARNOK-GUI").arg(name));
    setViewChrome(window);
    window->loadData(choice.data, choice.xColumn, choice.yColumns, choice.errors);
    connect(window, &ChartWindow::resultWindowCreated, this, &VarnokGui::adoptChartResult);
    windowLayout->addAuxiliaryView(window, ViewSlot::Chart, QString("Plot: %1").arg(name));
    return true;
}

void VarnokGui::plotDataFile()
{
    const QString path = QFileDialog::getOpenFileName(this, "Open Data File to Plot", QDir::currentPath(), Cfg::FILTER_DATA);
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty()) plotFile(path);
}

void VarnokGui::viewFile(const QString &path)
{
    if (path.isEmpty()) return;
    const QString name = QFileInfo(path).fileName();
    const QString hint = "\nUse \"View Image or Movie File(s)...\" (Ctrl+Shift+J) to open it.";
    // Images and movies are refused with a pointer to the image viewer before any file check is
    // made.
    if (isMovieFile(path)) {
        warning(this, "Cannot View Movie as Text",
                "\"" + name + "\" is a movie file and cannot be displayed in the text viewer." + hint);
        return;
    }
    if (isImageFile(path)) {
        warning(this, "Cannot View Image as Text",
                "\"" + name + "\" is an image file and cannot be displayed in the text viewer." + hint);
        return;
    }
    // Before the binary test, which would open a FIFO and wait for a writer.
    if (const QString problem = userFileProblem(path); !problem.isEmpty() && QFileInfo::exists(path)) {
        // The problem text is escaped so that characters in it are not read as markup.
        warning(this, "VARNOK-GUI Warning", "Cannot view file " + path + ":", problem.toHtmlEscaped());
        return;
    }
    if (looksLikeBinaryFile(path) && !confirmUnexpectedFile(this, path, "text")) return;
    // The file is opened only to test that it can be read. It is closed again before the viewer,
    // which is given only the path, opens it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        warning(this, "VARNOK-GUI Warning", "Cannot open file " + path + ":", file.errorString());
        return;
    }
    file.close();
    auto *viewer = new FileViewer(path, this, QString(), nullptr);
    setProgramIcon(viewer);
    // Text viewers are tabbed with the Charts slot, like plots.
    windowLayout->addAuxiliaryView(viewer, ViewSlot::Chart, name);
}

void VarnokGui::view()
{
    viewFile(QFileDialog::getOpenFileName(this, "Open the file", QDir::currentPath(), QString()));
}

void VarnokGui::closeOutputWindows()
{
    // Deleting a null pointer does nothing, so views that were never created need no check.
    delete chartWindow;
    delete logWindow;
    if (slideShow) {
        // A movie export or import under way keeps the slide show until it returns.
        windowLayout->place(ViewSlot::Slides, nullptr);
        slideShow->dispose();
    }
    delete imageWindow;
    delete variablesLabel;
    // The pointers are cleared so the next run creates new windows instead of reusing deleted
    // ones.
    chartWindow = nullptr;
    logWindow = nullptr;
    slideShow = nullptr;
    imageWindow = nullptr;
    variablesLabel = nullptr;
}
