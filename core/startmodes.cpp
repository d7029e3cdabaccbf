/*
 * Starts the stand-alone viewer modes: each builds a top-level window set to be deleted on close,
 * shows it and hands it back with status 0, or hands back no window with status 0, or 1 after an
 * error box. checkTextFile screens a path for the text viewer in this order: an existing file that
 * is not regular, a movie, an image, then binary content.
 */
#include "core/startmodes.h"

#include "charts/chartwindow.h"
#include "core/constants.h"
#include "core/fileutils.h"
#include "core/imagefiles.h"
#include "core/messages.h"
#include "core/userfile.h"
#include "core/viewchrome.h"
#include "output/fileviewer.h"
#include "plotdata/plotdatadialog.h"
#include "slideshow/slideshow.h"

#include <QFileInfo>
#include <QIcon>

TextFileCheck checkTextFile(const QString &path)
{
    TextFileCheck check;
    const QString quoted = '"' + QFileInfo(path).fileName() + '"';
    // Checked first: the binary test would open a FIFO and wait for a writer. A file
    // that is missing or unreadable is left to the viewer, which says so in its text.
    if (const QString problem = userFileProblem(path); !problem.isEmpty() && QFileInfo::exists(path)) {
        check = {false, "Cannot View File as Text", problem};
    } else if (isMovieFile(path)) {
        check = {false, "Cannot View Movie as Text",
                 quoted + " is a movie file. Use -i/--image to open it."};
    } else if (isImageFile(path)) {
        check = {false, "Cannot View Image as Text",
                 quoted + " is an image file. Use -i/--image to open it."};
    } else if (!decompressorFor(path) && looksLikeBinaryFile(path)) {
        // Compressed text is binary on disk; the viewer decompresses it.
        check = {false, "Cannot View Binary File as Text", quoted + " appears to be a binary file."};
    }
    return check;
}

ModeStart startChartMode(const QString &file)
{
    // The column dialog runs with no parent, before any window exists.
    PlotChoice choice = askPlotChoice(file, nullptr);
    if (choice.cancelled) return {nullptr, 0};
    if (!choice.read) {
        critical(nullptr, "Plot Data File", "Could not read data from file:", choice.error);
        return {nullptr, 1};
    }
    if (!choice.accepted) return {nullptr, 0};
    // With no y column chosen the x column is plotted against itself, so loadData always gets at
    // least one y column.
    if (choice.yColumns.isEmpty()) choice.yColumns.append(choice.xColumn);

    auto *chart = new ChartWindow(file, nullptr, nullptr);
    chart->setAttribute(Qt::WA_DeleteOnClose);
    chart->setWindowTitle(QString("Plot: %1 - VARNOK-GUI").arg(QFileInfo(file).fileName()));
    setProgramIcon(chart);
    chart->setMinimumSize(400, 300);
    chart->loadData(choice.data, choice.xColumn, choice.yColumns, choice.errors);
    chart->show();
    return {chart, 0};
}

ModeStart startImageMode(const QStringList &files)
{
    if (files.isEmpty()) return {nullptr, 0};
    auto *slides = new SlideShow(files.first(), nullptr, nullptr);
    slides->setAttribute(Qt::WA_DeleteOnClose);
    setProgramIcon(slides);
    slides->show();
    for (const QString &file : files) {
        if (isMovieFile(file))
            slides->addMovie(file);
        else
            slides->addImage(file, QString());
    }
    // When no file could be added the window, though already shown, is deleted here and no window
    // is handed back.
    if (slides->imagefiles.isEmpty()) {
        delete slides;
        return {nullptr, 0};
    }
    return {slides, 0};
}

ModeStart startTextMode(const QString &file)
{
    const TextFileCheck check = checkTextFile(file);
    // A refused file gets a box with the check's title and text and no detail, and the viewer is
    // never built.
    if (!check.ok) {
        critical(nullptr, check.title, check.text, QString());
        return {nullptr, 1};
    }
    auto *viewer = new FileViewer(file, nullptr, QString(), nullptr);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
    return {viewer, 0};
}
