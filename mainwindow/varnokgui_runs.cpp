// Runs: starting, watching and ending runs of the buffer or the input file, dry runs,
// stop, abort and extension, and the live hand-off to the output view, the charts
// and the slide show.
#include "mainwindow/varnokgui.h"

#include "charts/chartwindow.h"
#include "core/constants.h"
#include "core/memorysetup.h"
#include "core/messages.h"
#include "core/settingdecls.h"
#include "core/settings.h"
#include "editor/codeeditor.h"
#include "engine/enginecommands.h"
#include "engine/enginesetup.h"
#include "engine/enginetasks.h"
#include "engine/lastthermo.h"
#include "engine/stdcapture.h"
#include "engine/varnokrunner.h"
#include "mainwindow/runstatus.h"
#include "mainwindow/windowlayout.h"
#include "output/logwindow.h"
#include "slideshow/slideshow.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QSettings>
#include <QTimer>

namespace {

const QString WARNING_TITLE = QStringLiteral("VARNOK-GUI Warning");
const QString ERROR_TITLE = QStringLiteral("VARNOK-GUI Error");
const QString NO_SYSTEM_TEXT = QStringLiteral(
    "\nMust run the input at least to the point where the system is defined.");

bool confirmDryRun(QWidget *window)
{
    WindowBoxText box;
    box.title = QStringLiteral("  VARNOK-GUI - Dry Run  ");
    box.text = QStringLiteral(
        "<p>A dry run executes the setup phase of every command in the input without running any "
        "timesteps.</p><p>Output files (dumps, logs, data files) may still be created or "
        "overwritten, and shell commands in the input will be executed.</p><p>Continue?</p>");
    return askYesNo(window, box, true);
}

// The status bar without the run's progress and CPU figures.
void showIdleStatus(VarnokGui &gui)
{
    gui.progressBar->hide();
    gui.cpuLabel->hide();
    gui.dirLabel->show();
}

} // namespace

// ---- starting a run -------------------------------------------------------------------

void VarnokGui::runBuffer()
{
    doRun(true, false);
}

void VarnokGui::runFile()
{
    doRun(false, false);
}

void VarnokGui::dryRunBuffer()
{
    doRun(true, true);
}

void VarnokGui::doRun(bool useBuffer, bool dry)
{
    if (runInProgress()) {
        warning(this, WARNING_TITLE, "Must stop current run before starting a new run");
        return;
    }
    if (dry && !confirmDryRun(this)) return;

    purgeInspectList();
    autoSave();
    if (!useBuffer && editor->document()->isModified()) {
        const int answer = showUnsavedChangesDialog(
            this, currentFile, "Do you want to save the buffer before running VARNOK?");
        if (answer == QMessageBox::Yes)
            save();
        else if (answer != QMessageBox::No)
            return;
    }
    if (!useBuffer && currentFile.isEmpty()) {
        warning(this, WARNING_TITLE, "Cannot run VARNOK from a file: the editor buffer has no file name");
        return;
    }

    refreshVariables();
    QSettings settings;
    if (!dry && readSetting(settings, Decl::LINTCHECK) && !confirmLintIssues()) return;

    showSlides = readSetting(settings, Decl::VIEWSLIDE);
    beginRunStatus(runStatusText(dry, engineStart.accelerator, engineStart.threads));

    startVarnok();
    if (!engineOpen()) {
        statusLabel->setText("Failed.");
        showIdleStatus(*this);
        return;
    }

    capture->beginCapture();
    verifyLibraryCapture();

    ++runCounter;
    updateEditorTitle(currentFile);

    const QStringList skipped = presetRunVariables(wrapper, runCounter, variables);

    applyProxySetting(wrapper, settings);
    dryRun = dry;

    const std::string buffer =
        useBuffer ? (editor->document()->toPlainText() + "\n").toStdString() : std::string();
    if (!dry) {
        readChartEngineInfo();
        if (useBuffer)
            launchRunner(buffer, std::string(), true);
        else
            launchRunner(std::string(), currentFilePath().toStdString(), true);
        createLogWindow(settings);
        reportCaptureFailure();
        createChartWindow(settings);
        if (slideShow) {
            slideShow->setWindowTitle("VARNOK-GUI - Slide Show - " + currentFile);
            slideShow->clear();
            windowLayout->hide(ViewSlot::Slides);
        }
    } else {
        wrapper.command("clear");
        wrapper.command("timer timeout 0 every 1");
        launchRunner(buffer, std::string(), false);
        createLogWindow(settings);
        reportCaptureFailure();
        if (logWindow) logWindow->setWindowTitle(logWindow->windowTitle() + " (Dry Run)");
    }
    // A value the engine could not read as typed is left out rather than mangled.
    for (const QString &name : skipped)
        if (logWindow)
            logWindow->appendNote(QString("the value of variable %1 cannot be passed to VARNOK and was not set").arg(name));
}

void VarnokGui::launchRunner(std::string text, std::string file, bool clearFirst)
{
    runner = new VarnokRunner(this);
    runner->setupRun(&wrapper, std::move(text), std::move(file), clearFirst);
    connect(runner, &VarnokRunner::resultReady, this, &VarnokGui::runDone);
    connect(runner, &QThread::finished, runner, &QObject::deleteLater);
    runActive = true;
    stopRequested = false;
    runner->start(QThread::InheritPriority);
    editor->beginRunMarking();

    QSettings settings;
    rowSerial = -1;
    rowTaken.reset();
    shownImage.clear();
    pacer.restart(readSetting(settings, Decl::UPDFREQ));
    updateTimer = new QTimer(this);
    connect(updateTimer, &QTimer::timeout, this, &VarnokGui::logUpdate);
    updateTimer->start(pacer.interval());
}

void VarnokGui::beginRunStatus(const QString &text)
{
    progressBar->setValue(0);
    dirLabel->hide();
    progressBar->show();
    cpuLabel->show();
    cpuState = -1;
    statusLabel->setText(text);
    statusLabel->repaint();
}


// ---- while the run executes -------------------------------------------------------------
void VarnokGui::logUpdate()
{
    if (stopRequested && wrapper.isRunning()) wrapper.forceTimeout();
    if (pacer.statusDue()) progressBar->setValue(updateRunStatus());

    const OutputTake output = takeRunOutput();
    bool activity = !output.bytes.empty();

    // Until the engine runs this run's input, what it publishes is an earlier input's:
    // its start resets rows and image names, and from then on they are this run's.
    if (wrapper.isRunning()) activity = followEngine() || activity;
    const int interval = pacer.next(activity);
    // While more output waits than a tick takes, the next tick comes as soon as the
    // events that wait (the user's among them) are handled.
    if (updateTimer) updateTimer->setInterval(output.moreWaits ? 0 : interval);
}

OutputTake VarnokGui::takeRunOutput()
{
    // Taken even without an output view: the capture holds only so much for us.
    OutputTake output = outputPacing().take();
    if (logWindow && !output.bytes.empty())
        logWindow->appendCapturedOutput(
            QByteArrayView(output.bytes.data(), qsizetype(output.bytes.size())),
            qint64(output.following));
    return output;
}

bool VarnokGui::followEngine()
{
    const ThermoRow row = readLastThermo(wrapper, -1, false);
    bool news = false;
    if (row.line) {
        news = editor->highlightLine != *row.line;
        editor->markRunLine(*row.line);
    }
    if (row.inSetup) return news;
    if (chartWindow && !dryRun) news = takeThermoRows() || news;
    return updateSlideShow(row.imageName) || news;
}

bool VarnokGui::takeThermoRows()
{
    // A tick can come long after several rows: every one of them is charted.
    const ThermoRows fresh = readThermoRows(wrapper, rowSerial);
    rowSerial = fresh.serial;
    if (fresh.rows.isEmpty()) return false;
    const std::optional<ThermoGap> gap =
        thermoGapBefore(rowTaken, fresh, wrapper.extractSetting("thermo_every"));
    for (qsizetype i = 0; i < fresh.rows.size(); ++i) {
        const ThermoRow &row = fresh.rows[i];
        if (!row.isEmpty()) chartWindow->takeThermoRow(row.step, row.keywords, row.values);
        // Noted after the first row: charts that it starts anew have the gap before them.
        if (i == 0 && gap) chartWindow->noteMissingRows(*gap);
    }
    rowTaken = ThermoRowPlace{fresh.rows.last().number, fresh.rows.last().step};
    if (gap && logWindow) logWindow->appendNote(missedRowsNote(*gap));
    return true;
}

int VarnokGui::updateRunStatus()
{
    if (!wrapper.isRunning()) return 1000;
    const int progress = ::runProgress(wrapper.getThermo("cpu"), wrapper.getThermo("cpuremain"));
    const int use = int(wrapper.getThermo("cpuuse"));
    cpuLabel->setText(cpuUseText(use));
    const int state = cpuUseState(use, engineStart.threads);
    if (state != cpuState) {
        cpuLabel->setStyleSheet(cpuStateStyle(state));
        cpuState = state;
    }
    if (variablesLabel && windowLayout->isVisible(ViewSlot::Variables)) {
        variablesLabel->setText(variablesViewText(wrapper.variableInfos()));
        variablesLabel->adjustSize();
    }
    return progress;
}

bool VarnokGui::updateSlideShow(const QString &name)
{
    if (name.isEmpty()) return false;
    if (slideShow) {
        slideShow->setWindowTitle(
            QString("VARNOK-GUI - Slide Show - %1 - Run %2").arg(currentFile).arg(runCounter));
        if (showSlides && !windowLayout->isVisible(ViewSlot::Slides)) windowLayout->show(ViewSlot::Slides);
    } else {
        slideShow = new SlideShow(currentFile, this, nullptr);
        windowLayout->place(ViewSlot::Slides, slideShow);
        windowLayout->setVisible(ViewSlot::Slides, showSlides);
    }
    slideShow->addImage(name, QString());
    if (name == shownImage) return false;
    shownImage = name;
    return true;
}


// ---- capture checks ------------------------------------------------------------------------
void VarnokGui::verifyLibraryCapture()
{
    captureProblem.clear();
    if (!capture->ok || !engineOpen()) return;
    captureProblem = checkLibraryCapture(wrapper, *capture);
}

void VarnokGui::reportCaptureFailure()
{
    if (!logWindow) return;
    if (!capture->ok)
        logWindow->appendNote(QString("VARNOK output cannot be captured: %1").arg(QString::fromStdString(capture->error)));
    if (!captureProblem.isEmpty())
        logWindow->appendNote(QString("VARNOK output will not be shown: %1").arg(captureProblem));
}

void VarnokGui::warnHighBufferUsage()
{
    QSettings settings;
    const BufferAdvice advice =
        bufferUsageAdvice(capture->getBufferUse(), wrapper.extractSetting("thermo_every"),
                          readSetting(settings, Decl::UPDFREQ));
    if (!advice.show) return;
    critical(
        this, "VARNOK-GUI Warning: High I/O Buffer Usage",
        QString(
            "<p align=\"justify\">The I/O buffer for capturing the VARNOK screen output was used "
            "by up to %1%.</p><p align=\"justify\"><b>This can slow down the simulation.</b></p>")
            .arg(advice.percent),
        bufferAdviceText(advice));
}


// ---- the end of a run --------------------------------------------------------------------
void VarnokGui::runDone()
{
    // Each run ends once, however many times its end is reported.
    if (!runActive) return;
    // What the engine printed before its end is shown before the end: a backlog of a
    // flood is taken a tick at a time, with the user's events handled in between.
    if (outputPacing().backlog()) {
        takeRunOutput();
        QTimer::singleShot(0, this, &VarnokGui::runDone);
        return;
    }
    runActive = false;
    stopRequested = false;
    runner = nullptr; // it deletes itself when its thread has finished
    // A "shell cd" of the input moved the process folder; the next run, save and file
    // dialog start from the input's folder again.
    QDir::setCurrent(currentDir);

    delete updateTimer;
    updateTimer = nullptr;
    progressBar->setValue(1000);
    // Where the user typed or moved during the run, the end leaves the cursor alone: the
    // next keys must go on where the last ones went.
    const bool keepCursor = editor->endRunMarking();
    editor->setMark(CodeEditor::NO_LINE, false);

    std::string note;
    if (capture->ok && capture->total == 0) note = capture->probeRunEnd();
    capture->endCapture();
    if (logWindow) {
        bool any = false;
        outputPacing().drainEnded([this, &any](std::string_view piece) {
            any = true;
            logWindow->appendCapturedOutput(QByteArrayView(piece.data(), qsizetype(piece.size())));
        });
        if (!note.empty() && !any)
            logWindow->appendNote(QString("no VARNOK output was captured during this run: %1")
                                      .arg(QString::fromStdString(note)));
        logWindow->followEnd();
    }
    // What the output's growth left freed in the heap goes back to the system.
    releaseFreedMemory();
    // Advice about a run the user threw away would stand over what came after it.
    if (!runDiscarded) warnHighBufferUsage();
    runDiscarded = false;
    // The worker has ended: the last row needs no counter.
    const ThermoRow last = readLastThermo(wrapper, -1, !dryRun);
    if (!dryRun) {
        if (chartWindow) {
            takeThermoRows();
            chartWindow->finishRun(last.step, last.keywords, last.values);
        }
        // An image written after the last tick would be missing from the slide show.
        updateSlideShow(last.imageName);
    }

    const QString message = wrapper.lastErrorMessage();
    int line = last.line ? *last.line : CodeEditor::NO_LINE;
    if (isEngineError(message)) {
        statusLabel->setText("Failed.");
        editor->setMark(line, true);
        if (!keepCursor) editor->setCursor(line);
        // Behind the error box the status bar must not read like a finished run, and a
        // run that failed before its first thermo row leaves no empty chart behind.
        progressBar->setValue(0);
        showIdleStatus(*this);
        if (chartWindow && !dryRun && chartWindow->chartNames().isEmpty()) windowLayout->hide(ViewSlot::Chart);
        critical(this, ERROR_TITLE,
                 dryRun ? "<p>Error during input dry run:</p>" : "<p>Error running VARNOK:</p>",
                 preformattedHtml(message));
    } else {
        if (!message.isEmpty()) line = CodeEditor::NO_LINE;
        statusLabel->setText(dryRun ? QStringLiteral("Input check passed.") : Cfg::STATUS_READY);
        cpuLabel->setText(Cfg::STATUS_ZERO_CPU);
        if (dryRun)
            information(this, "VARNOK-GUI - Dry Run",
                        "<p>The input passed the dry run (setup executed, no timesteps).</p><p>Check the "
                        "Output window for VARNOK warnings.</p>");
    }
    dryRun = false;
    if (!keepCursor) editor->setCursor(line);
    editor->setFileList();
    showIdleStatus(*this);
}


// ---- stop, abort, extend -----------------------------------------------------------------
void VarnokGui::stopRun()
{
    if (!runInProgress()) return;
    stopRequested = true;
    wrapper.forceTimeout();
}

void VarnokGui::abortRun(RunOutput output)
{
    if (!runner && !runInProgress()) return;
    if (output == RunOutput::Drop && runActive) runDiscarded = true;
    wrapper.forceTimeout();
    if (runner) {
        // The request is repeated until the worker has ended: one that the engine did not
        // see (sent before the input began, or consumed by its set-up) must not leave
        // the window waiting for the whole input. The output is taken meanwhile: an
        // engine waiting for room in a full capture would never reach the request.
        for (;;) {
            if (output == RunOutput::Keep)
                takeRunOutput();
            else
                capture->getChunk();
            if (runner->wait(QDeadlineTimer(20))) break;
            wrapper.forceTimeout();
        }
        runner->deleteLater();
        runner = nullptr;
    }
    // The run stays active until its queued end arrives, so no new run can start
    // before the old one is wound up.
}

void VarnokGui::extendRun()
{
    if (runInProgress()) {
        warning(this, WARNING_TITLE, "Must stop the current run before extending it");
        return;
    }
    if (!hasSystemState()) {
        warning(this, WARNING_TITLE, "Cannot extend a run without a system state." + NO_SYSTEM_TEXT);
        return;
    }
    bool ok = false;
    const int steps = QInputDialog::getInt(this, "Extend Run", "Number of steps to add:", lastExtend, 1,
                                           2147483647, 1, &ok);
    if (!ok) return;
    lastExtend = steps;

    beginRunStatus(QString("Extending run by %1 steps ...").arg(steps));
    capture->beginCapture();
    verifyLibraryCapture();

    QSettings settings;
    if (!logWindow) createLogWindow(settings);
    if (!chartWindow) createChartWindow(settings);
    reportCaptureFailure();
    logWindow->appendEngineOutput(extendRunSeparator(steps));
    dryRun = false;
    launchRunner(extendRunCommands(steps).toStdString(), std::string(), false);
}
