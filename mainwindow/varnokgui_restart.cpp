// Restart files and snapshots: writing and inspecting restart files, snapshot
// images of the current system and launching the outside viewers with its data.
#include "mainwindow/varnokgui.h"

#include "core/constants.h"
#include "core/fileutils.h"
#include "core/messages.h"
#include "core/outputsilencer.h"
#include "core/userfile.h"
#include "core/viewchrome.h"
#include "editor/codeeditor.h"
#include "engine/enginecommands.h"
#include "engine/enginetasks.h"
#include "engine/stdcapture.h"
#include "mainwindow/windowlayout.h"
#include "output/fileviewer.h"
#include "snapshot/imageviewer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString WARNING_TITLE = QStringLiteral("VARNOK-GUI Warning");
const QString ERROR_TITLE = QStringLiteral("VARNOK-GUI Error");
const QString SNAPSHOT_TITLE = QStringLiteral("Image Viewer File Creation Error");
const QString NO_SYSTEM_TEXT = QStringLiteral(
    "\nMust run the input at least to the point where the system is defined.");

bool confirmLargeRestart(QWidget *window, const QString &shortName, qint64 size)
{
    WindowBoxText box;
    box.title = QStringLiteral("  Warning:  Large Restart File  ");
    box.text = QStringLiteral("<center>The restart file ") + shortName.toHtmlEscaped()
        + QStringLiteral(" is large</center>");
    box.detailed = QStringLiteral("Inspecting the restart file %1 with VARNOK-GUI may need an "
                                  "additional %2 GB of free RAM (or more) to proceed")
                       .arg(shortName)
                       .arg(restartInspectGigabytes(size));
    box.informative = QStringLiteral("Do you want to continue?");
    return askYesNo(window, box);
}

} // namespace

void VarnokGui::writeRestart()
{
    if (runInProgress()) {
        // A warning is shown and nothing is written, because the engine can hold only one run at a
        // time.
        warning(this, WARNING_TITLE, "Must stop the current run before writing a restart file");
        return;
    }
    if (!hasSystemState()) {
        warning(this, WARNING_TITLE, "Cannot write a restart file without a system state." + NO_SYSTEM_TEXT);
        return;
    }
    // The proposed name is the current input's stem plus ".restart", placed in currentDir. A
    // cancelled dialog gives an empty name, and writeRestartTo ignores it.
    const QString proposal = QDir(currentDir).filePath(defaultFileStem(currentFile) + ".restart");
    writeRestartTo(QFileDialog::getSaveFileName(this, "Write Restart File", proposal, Cfg::FILTER_RESTART));
}

void VarnokGui::writeRestartTo(const QString &answer)
{
    // The run and engine checks are repeated because this method can be reached without going
    // through writeRestart's checks.
    if (answer.isEmpty() || runInProgress() || !engineOpen()) return;
    const QString path = ensureFileSuffix(answer, "restart");
    const QString command = writeRestartCommand(path);
    // An empty command means the path cannot be written into an engine command, so the problem is
    // reported instead of sent.
    if (command.isEmpty()) {
        critical(this, ERROR_TITLE, "<p>Error writing restart file:</p>",
                 preformattedHtml("The file name " + path + " cannot be passed to VARNOK."));
        return;
    }
    {
        // Screen output stays silenced only for this block. It is restored before the engine's
        // last error message is read.
        ScopedStdoutSilencer silenced;
        wrapper.command(command);
    }
    const QString message = wrapper.lastErrorMessage();
    // isEngineError separates a real failure from a harmless message, and only success updates the
    // status bar.
    if (isEngineError(message))
        critical(this, ERROR_TITLE, "<p>Error writing restart file:</p>", preformattedHtml(message));
    else
        statusLabel->setText(QString("Wrote restart file %1").arg(path));
}

void VarnokGui::inspect()
{
    // The dialog starts in the process's current directory. A cancelled dialog yields an empty
    // name, which inspectFile drops.
    inspectFile(QFileDialog::getOpenFileName(this, "Open the restart file", QDir::currentPath(), Cfg::FILTER_RESTART));
}

void VarnokGui::inspectFile(const QString &fileName)
{
    if (fileName.isEmpty()) return;
    const QFileInfo info(fileName);
    const QString shortName = info.fileName();
    // Old inspection records are purged first. The new record is appended before any check, so a
    // failed attempt leaves an empty record until the next purge.
    purgeInspectList();
    auto *record = new InspectData;
    inspectList.append(record);

    if (const QString problem = userFileProblem(fileName); !problem.isEmpty()) {
        warning(this, WARNING_TITLE, "Cannot open file " + fileName + ":", problem.toHtmlEscaped());
        return;
    }
    // The size question comes before the file is even opened, so declining costs no read.
    // restartInspectGigabytes turns the size into the figure shown in the box.
    if (isLargeRestartFile(info.size()) && !confirmLargeRestart(this, shortName, info.size())) return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        warning(this, WARNING_TITLE, "Cannot open file " + fileName + ":", file.errorString());
        return;
    }
    // The file is opened only to prove it is readable. isRestartFile is given the name, not this
    // handle.
    file.close();
    if (!isRestartFile(fileName)) {
        warning(this, WARNING_TITLE, "File " + fileName + " is not a VARNOK restart file.");
        return;
    }
    if (runInProgress()) return;
    if (readRestartCommand(fileName).isEmpty()) {
        warning(this, WARNING_TITLE, "Cannot read restart file " + fileName + ":",
                "The file name cannot be passed to VARNOK.");
        return;
    }
    // The helper files go into a private folder, never beside the user's file.
    QTemporaryDir scratch(QDir::temp().filePath("varnok-gui-inspect-XXXXXX"));
    // QTemporaryDir removes its folder and contents when scratch goes out of scope. So the helper
    // files written by inspectRestartFile exist only until this method returns, and the views are
    // built before that.
    if (!scratch.isValid()) {
        warning(this, WARNING_TITLE, "Cannot inspect restart file " + fileName + ":",
                "No temporary folder could be created: " + scratch.errorString());
        return;
    }

    startVarnok();
    if (!engineOpen()) return;
    // The inspection may stop part-way. Whatever file it did produce still gets its view before
    // the warning appears.
    const RestartInspection inspection = inspectRestartFile(wrapper, *capture, fileName, scratch.path());
    if (!inspection.infoPath.isEmpty()) {
        auto *infoView = new FileViewer(inspection.infoPath, this, "VARNOK-GUI: restart info for " + shortName, nullptr);
        windowLayout->addAuxiliaryView(infoView, ViewSlot::Log, "Info: " + shortName);
        record->infoView = infoView;
    }
    if (!inspection.dataPath.isEmpty()) {
        auto *dataView = new FileViewer(inspection.dataPath, this, "VARNOK-GUI: data file for " + shortName, nullptr);
        windowLayout->addAuxiliaryView(dataView, ViewSlot::Chart, "Data: " + shortName);
        record->dataView = dataView;
    }
    if (!inspection.ok()) {
        warning(this, WARNING_TITLE, inspection.problem, inspection.detail);
        return;
    }

    // The image view is added only when the whole inspection succeeded.
    auto *imageView = new ImageViewer(fileName, &wrapper, this, nullptr);
    imageView->setFont(font());
    setViewChrome(imageView);
    windowLayout->addAuxiliaryView(imageView, ViewSlot::Chart, "Image: " + shortName);
    record->imageView = imageView;
}

void VarnokGui::renderImage()
{
    if (runInProgress()) {
        warning(this, SNAPSHOT_TITLE, "Cannot create snapshot image while VARNOK is running");
        return;
    }
    startVarnok();
    if (!engineOpen()) return;
    // prepareSnapshot receives the editor text and must leave a system the viewer can draw.
    // Otherwise its problem and detail are shown and no viewer is made.
    const SnapshotSetup setup = prepareSnapshot(wrapper, editor->document()->toPlainText());
    if (!setup.ok()) {
        warning(this, SNAPSHOT_TITLE, setup.problem, setup.detail);
        return;
    }

    // Any earlier image viewer is destroyed before its replacement is placed. Deleting a null
    // pointer does nothing.
    delete imageWindow;
    imageWindow = new ImageViewer(currentFile, &wrapper, this, nullptr);
    setViewChrome(imageWindow);
    windowLayout->place(ViewSlot::Image, imageWindow);
    windowLayout->raise(ViewSlot::Image);
}

void VarnokGui::viewImage()
{
    // The first call renders. Later calls only show or hide the existing image slot without
    // rendering again.
    if (imageWindow)
        windowLayout->toggle(ViewSlot::Image);
    else
        renderImage();
}

void VarnokGui::startExe()
{
    // This is the slot for a viewer menu action. The action's data holds the viewer name, and
    // calls that did not come from an action are ignored.
    const auto *action = qobject_cast<const QAction *>(sender());
    if (!action) return;
    const QString name = action->data().toString();
    // The engine serves one thread at a time: no data file while the worker runs.
    if (runInProgress()) {
        warning(this, WARNING_TITLE, "Must stop the current run before viewing the system in " + name);
        return;
    }
    // The data is prepared in the system temporary folder. The launched process is parented to the
    // window and not waited for, so its exit is not checked here.
    const ViewerLaunch launch = prepareViewerData(wrapper, name, QDir::tempPath(), currentFile);
    if (!launch.ok()) {
        warning(this, ERROR_TITLE, launch.problem, launch.detail);
        return;
    }
    auto *process = new QProcess(this);
    process->start(findExe(name), launch.arguments, QIODevice::ReadWrite);
}
