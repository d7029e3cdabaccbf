// The road of a run: starting, watching and ending runs, dry runs and extensions;
// the live hand-off to the output views; restart files, snapshots and the outside
// viewers; the input check before runs and from the menu; the input-script variables.
#include "mainwindow/varnokgui.h"

#include "charts/chartwindow.h"
#include "core/constants.h"
#include "core/fileutils.h"
#include "core/messages.h"
#include "core/outputsilencer.h"
#include "core/windowhelpers.h"
#include "editor/codeeditor.h"
#include "editor/setvariablesdialog.h"
#include "editor/syntaxchecker.h"
#include "engine/stdcapture.h"
#include "engine/varnokrunner.h"
#include "mainwindow/mainwindowdata.h"
#include "mainwindow/mainwindowlogic.h"
#include "mainwindow/runsupport.h"
#include "mainwindow/windowlayout.h"
#include "output/fileviewer.h"
#include "output/logwindow.h"
#include "slideshow/slideshow.h"
#include "snapshot/imageviewer.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

// These are the titles of the message boxes raised in this file. The snapshot title is used only
// by renderImage.
const QString WARNING_TITLE = QStringLiteral("VARNOK-GUI Warning");
const QString ERROR_TITLE = QStringLiteral("VARNOK-GUI Error");
const QString SNAPSHOT_TITLE = QStringLiteral("Image Viewer File Creation Error");
// This text is appended to a warning sentence, so it starts with a line break that puts the hint
// on its own line.
const QString NO_SYSTEM_TEXT = QStringLiteral(
    "\nMust run the input at least to the point where the system is defined.");
// verifyLibraryCapture prints this text through the engine and looks for it in the captured
// output.
const char *const LIBCAP_MARKER = "__VGUI_LIBCAP__";

// Engine commands whose screen output nobody wants; output comes back on every exit.
class SilencedOutput
{
public:
    // Silencing starts in the constructor and is undone in the destructor. Copying is deleted so
    // that a single restore matches each silence.
    SilencedOutput() { silenceStdout(); }
    ~SilencedOutput() { restoreStdout(); }
    SilencedOutput(const SilencedOutput &) = delete;
    SilencedOutput &operator=(const SilencedOutput &) = delete;
};

void executeSilently(VarnokWrapper &wrapper, const QString &command)
{
    // The silencer lives until the method returns, so output is back before the caller reads any
    // error message.
    SilencedOutput silenced;
    wrapper.command(command);
}

// A question box in the look of the main window: its icon, font and the warning picture.
void prepareQuestionBox(QMessageBox &box, QWidget *window)
{
    box.setWindowIcon(window->windowIcon());
    // The picture is drawn at 64 by 64 logical pixels scaled by the box's device pixel ratio, so
    // it stays sharp on high-density screens.
    box.setIconPixmap(QIcon(QStringLiteral(":/icons/warning.svg"))
                          .pixmap(QSize(64, 64), box.devicePixelRatio()));
    box.setFont(window->font());
}

int showLintDialog(QWidget *parent, const QList<LintIssue> &issues, bool askToRun)
{
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("  VARNOK-GUI - Input Check  "));
    box.setText(lintDialogText(issues, askToRun));
    // With more than eight issues, lintDialogText shows a summary and the full list goes into the
    // expandable detailed text.
    if (issues.size() > 8) box.setDetailedText(SyntaxChecker::formatIssues(issues, -1));
    prepareQuestionBox(box, parent);
    // When asking whether to run, No is both the default and the escape button. Pressing Enter or
    // Esc therefore never starts a run with errors.
    if (askToRun) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    styleMessageBoxButtons(box);
    // The result is the QMessageBox button code. confirmLintIssues compares it with
    // QMessageBox::Yes.
    return box.exec();
}

bool confirmDryRun(QWidget *window)
{
    QMessageBox box(window);
    box.setWindowTitle(QStringLiteral("  VARNOK-GUI - Dry Run  "));
    box.setText(QStringLiteral(
        "<p>A dry run executes the setup phase of every command in the input without running any "
        "timesteps.</p><p>Output files (dumps, logs, data files) may still be created or "
        "overwritten, and shell commands in the input will be executed.</p><p>Continue?</p>"));
    prepareQuestionBox(box, window);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Here Yes is the default, because the user has already chosen a dry run. Esc still answers
    // No.
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    styleMessageBoxButtons(box);
    return box.exec() == QMessageBox::Yes;
}

bool confirmLargeRestart(QWidget *window, const QString &shortName, qint64 size)
{
    // This box is built without a parent, unlike the other question boxes. It takes the window's
    // icon and font only through prepareQuestionBox.
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("  Warning:  Large Restart File  "));
    box.setText(QStringLiteral("<center>The restart file ") + shortName.toHtmlEscaped()
                + QStringLiteral(" is large</center>"));
    box.setDetailedText(QStringLiteral("Inspecting the restart file %1 with VARNOK-GUI may need an "
                                       "additional %2 GB of free RAM (or more) to proceed")
                            .arg(shortName)
                            .arg(restartInspectGigabytes(size)));
    box.setInformativeText(QStringLiteral("Do you want to continue?"));
    prepareQuestionBox(box, window);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Only an explicit Yes continues the inspection. The default and Esc both decline.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    styleMessageBoxButtons(box);
    return box.exec() == QMessageBox::Yes;
}

// The status bar without the run's progress and CPU figures.
void showIdleStatus(VarnokGui &gui)
{
    // This undoes beginRunStatus: the progress bar and CPU label are hidden and the directory
    // label comes back.
    gui.progressBar->hide();
    gui.cpuLabel->hide();
    gui.dirLabel->show();
}

void appendToLog(LogWindow *log, const QString &text)
{
    // A missing log window or empty text is ignored. Moving the cursor to the end keeps the view
    // following new output.
    if (!log || text.isEmpty()) return;
    log->appendOutput(text);
    log->moveCursor(QTextCursor::End);
}

// The result is the polling timer's period in milliseconds, read from the UPDFREQ setting with a
// default of 10. For example, a stored 0 becomes 1.
int updateInterval(const QSettings &settings)
{
    // An interval of 0 would keep the event loop busy with ticks.
    return qMax(1, settingInt(settings, Keys::UPDFREQ, 10));
}

QString thermoKeyword(VarnokWrapper &wrapper, int column)
{
    // A null pointer from the engine gives an empty keyword instead of a crash.
    const auto *keyword = static_cast<const char *>(wrapper.lastThermo("keyword", column));
    return keyword ? QString::fromLocal8Bit(keyword) : QString();
}

double thermoColumnValue(VarnokWrapper &wrapper, int column)
{
    // The raw value and its type tag for the same column are both passed to thermoValue, which
    // turns them into a double.
    const void *data = wrapper.lastThermo("data", column);
    const auto *type = static_cast<const int *>(wrapper.lastThermo("type", column));
    return thermoValue(data, type);
}

int thermoInt(VarnokWrapper &wrapper, const char *item)
{
    // This always reads column 0. A missing item counts as 0, so an absent "setup" flag is treated
    // as not in setup and an absent "num" as no columns.
    const auto *value = static_cast<const int *>(wrapper.lastThermo(item, 0));
    return value ? *value : 0;
}

} // namespace

// ---- starting a run -------------------------------------------------------------------

void VarnokGui::runBuffer()
{
    // This runs the editor text, not a file, and does so for real.
    doRun(true, false);
}

void VarnokGui::runFile()
{
    // This runs the input file on disk, which is why doRun asks to save unsaved changes first.
    doRun(false, false);
}

void VarnokGui::dryRunBuffer()
{
    // This is a dry run of the editor text. It skips the input check and draws no charts.
    doRun(true, true);
}

void VarnokGui::doRun(bool useBuffer, bool dry)
{
    if (runInProgress()) {
        warning(this, WARNING_TITLE, "Must stop current run before starting a new run");
        return;
    }
    // The confirmation comes before anything is saved or purged, so declining leaves all state
    // untouched.
    if (dry && !confirmDryRun(this)) return;

    purgeInspectList();
    autoSave();
    // Only a run from a file needs the buffer saved. Yes saves and No runs the old file. Any other
    // answer, such as Cancel, stops the run.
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

    // Variables are refreshed before the input check so the checker sees the current preset names.
    refreshVariables();
    QSettings settings;
    // The input check is skipped for dry runs, since the dry run itself serves as the check.
    if (!dry && settingBool(settings, Keys::LINTCHECK, true) && !confirmLintIssues()) return;

    showSlides = settingBool(settings, Keys::VIEWSLIDE, true);
    const int accelerator = settingInt(settings, Keys::ACCELERATOR, 2);
    // nthreads goes into the status text and later decides the CPU-use colour in updateRunStatus.
    beginRunStatus(runStatusText(dry, accelerator, nthreads));

    startVarnok();
    // If the engine cannot be started, the status shows Failed and the bar returns to its idle
    // form before anything is captured.
    if (!engineOpen()) {
        statusLabel->setText("Failed.");
        showIdleStatus(*this);
        return;
    }

    // Capture starts and the decoder is reset before the marker check, so the marker text is read
    // from the new capture and then discarded.
    capture->beginCapture();
    logDecoder.resetState();
    verifyLibraryCapture();

    // runCounter is raised before the preset commands are built and before the slide show title
    // uses it, so both see the new run's number.
    ++runCounter;
    updateEditorTitle(currentFile);

    clearVariables();
    QStringList skipped;
    // The engine's old variables are deleted first. Names whose values cannot be passed are
    // collected in skipped and reported once the log window exists.
    for (const QString &command : presetVariableCommands(runCounter, variables, &skipped))
        wrapper.command(command);

    applyProxySetting(wrapper, settings);
    // dryRun is set before the worker starts, because runDone reads it to choose its messages and
    // whether to finalize charts.
    dryRun = dry;

    // A trailing newline is added so the last line of the buffer is complete. A file run passes an
    // empty text.
    const std::string buffer =
        useBuffer ? (editor->document()->toPlainText() + "\n").toStdString() : std::string();
    if (!dry) {
        if (useBuffer)
            launchRunner(buffer, std::string(), true);
        else
            launchRunner(std::string(), currentFile.toStdString(), true);
        // The log window is created after the worker is started. Output produced meanwhile is not
        // lost, because logUpdate reads the capture only on timer ticks and runDone collects the
        // rest.
        createLogWindow(settings);
        reportCaptureFailure();
        createChartWindow(settings);
        if (slideShow) {
            slideShow->setWindowTitle("VARNOK-GUI - Slide Show - " + currentFile);
            slideShow->clear();
            windowLayout->hide(ViewSlot::Slides);
        }
    } else {
        // The dry run sends its own clear and timer command first. It then launches with
        // clearFirst false, so the runner is not asked to clear again after them.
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
            logWindow->appendNote(
                QString("[the value of variable %1 cannot be passed to VARNOK and was not set]\n").arg(name));
}

void VarnokGui::launchRunner(std::string text, std::string file, bool clearFirst)
{
    // The runner deletes itself once its thread finishes. Only the raw pointer is kept here, and
    // runDone nulls it.
    runner = new VarnokRunner(this);
    runner->setupRun(&wrapper, std::move(text), std::move(file), clearFirst);
    connect(runner, &VarnokRunner::resultReady, this, &VarnokGui::runDone);
    connect(runner, &QThread::finished, runner, &QObject::deleteLater);
    // runActive is set before the thread starts, so a result reported immediately still finds the
    // run active in runDone.
    runActive = true;
    stopRequested = false;
    runner->start(QThread::InheritPriority);

    QSettings settings;
    // Each run gets a fresh timer parented to the window. runDone deletes it, which stops the
    // ticks.
    updateTimer = new QTimer(this);
    connect(updateTimer, &QTimer::timeout, this, &VarnokGui::logUpdate);
    updateTimer->start(updateInterval(settings));
}

void VarnokGui::beginRunStatus(const QString &text)
{
    progressBar->setValue(0);
    dirLabel->hide();
    progressBar->show();
    cpuLabel->show();
    // -1 matches no real state, so the first update always sets the CPU label's style.
    cpuState = -1;
    statusLabel->setText(text);
    // The repaint shows the text at once, before the engine start and command sending that follow
    // can delay the event loop.
    statusLabel->repaint();
}

// ---- while the run executes -------------------------------------------------------------

void VarnokGui::logUpdate()
{
    // stopRun's single forceTimeout may arrive before the engine is running. Repeating it on every
    // tick while a stop is pending makes sure it takes effect.
    if (stopRequested && wrapper.isRunning()) wrapper.forceTimeout();
    // The bar uses a scale of 0 to 1000, and updateRunStatus returns 1000 once the engine is not
    // running.
    progressBar->setValue(updateRunStatus());

    // Read even without an output view: a full pipe would stall the engine.
    const std::string chunk = capture->getChunk();
    if (!chunk.empty() && logWindow) appendToLog(logWindow, decodeLog(chunk));

    const qint64 step = thermoStep(wrapper.lastThermo("step", 0));
    if (chartWindow && !dryRun && wrapper.isRunning()) {
        // While the engine is in setup, the thermo columns are not read. Returning here also skips
        // the slide show for this tick.
        if (thermoInt(wrapper, "setup") != 0) return;
        // The lock and unlock calls bracket every read of thermo columns, so the keywords and
        // values belong to one output step.
        wrapper.lastThermo("lock", 0);
        const int columns = thermoInt(wrapper, "num");
        if (columns > 0) updateChartData(step, columns);
        wrapper.lastThermo("unlock", 0);
    }
    updateSlideShow();
}

int VarnokGui::updateRunStatus()
{
    if (!wrapper.isRunning()) return 1000;
    // runProgress derives the progress value from the CPU time used and the CPU time remaining.
    const int progress = ::runProgress(wrapper.getThermo("cpu"), wrapper.getThermo("cpuremain"));
    const int use = int(wrapper.getThermo("cpuuse"));
    cpuLabel->setText(cpuUseText(use));
    const int state = cpuUseState(use, nthreads);
    // The style sheet is changed only when the state changes, avoiding a restyle on every tick.
    if (state != cpuState) {
        cpuLabel->setStyleSheet(cpuStateStyle(state));
        cpuState = state;
    }
    // The input line being executed is highlighted without the error marking.
    if (const auto *line = static_cast<const int *>(wrapper.lastThermo("line", 0)))
        editor->setHighlight(*line, false);

    // The variables list is rebuilt only when its view is visible, because each refresh queries
    // every variable from the engine.
    if (variablesLabel && windowLayout->isVisible(ViewSlot::Variables)) {
        QStringList infos;
        const int count = wrapper.idCount("variable");
        for (int i = 0; i < count; ++i) infos << wrapper.variableInfo(i);
        variablesLabel->setText(variablesViewText(infos));
        variablesLabel->adjustSize();
    }
    return progress;
}

QString VarnokGui::decodeLog(const std::string &chunk)
{
    // logDecoder carries state from one chunk to the next, which is why doRun and extendRun reset
    // it before each new capture.
    return logDecoder.decode(QByteArrayView(chunk.data(), qsizetype(chunk.size())));
}

void VarnokGui::updateChartData(qint64 step, int columns)
{
    QStringList keywords;
    for (int i = 0; i < columns; ++i) keywords << thermoKeyword(wrapper, i);

    // Existing charts are kept only when chartsFitThermo accepts the current combo entries, the
    // last charted step and the new keywords. Otherwise they are reset and rebuilt below.
    if (!chartWindow->columns.empty()) {
        QStringList names;
        for (int j = 0; j < chartWindow->columnsCombo->count(); ++j)
            names << chartWindow->columnsCombo->itemText(j);
        if (!chartsFitThermo(names, chartWindow->getStep(), step, keywords)) chartWindow->resetCharts();
    }
    // Charts are created once per layout, using the column index as the chart id and leaving out
    // Step. For example, the columns Step, Temp and Press give charts for Temp at 1 and Press at
    // 2.
    if (chartWindow->columns.empty())
        for (int i = 0; i < columns; ++i)
            if (keywords[i] != QLatin1String("Step")) chartWindow->addChart(keywords[i], i);
    for (int i = 0; i < columns; ++i) chartWindow->addData(step, thermoColumnValue(wrapper, i), i);
}

void VarnokGui::updateSlideShow()
{
    // The engine's latest image name drives the slide show. An empty or missing name means no new
    // image.
    const auto *item = static_cast<const char *>(wrapper.lastThermo("imagename", 0));
    const QString name = item ? QString::fromLocal8Bit(item) : QString();
    if (name.isEmpty()) return;
    if (slideShow) {
        slideShow->setWindowTitle(
            QString("VARNOK-GUI - Slide Show - %1 - Run %2").arg(currentFile).arg(runCounter));
        // The slide show is shown only if the preference allows it and it is not already visible,
        // so a user who hid it mid-run sees it again on the next image.
        if (showSlides && !windowLayout->isVisible(ViewSlot::Slides)) windowLayout->show(ViewSlot::Slides);
    } else {
        // The first image of a session creates the slide show. Its visibility follows the
        // preference from the start.
        slideShow = new SlideShow(currentFile, this, nullptr);
        windowLayout->place(ViewSlot::Slides, slideShow);
        windowLayout->setVisible(ViewSlot::Slides, showSlides);
    }
    slideShow->addImage(name, QString());
}

void VarnokGui::finalizeChartData()
{
    // This adds the final thermo values after the run, creating charts first when none exist yet,
    // as after a run too short for any tick to chart.
    if (!chartWindow) return;
    const qint64 step = thermoStep(wrapper.lastThermo("step", 0));
    const auto *num = static_cast<const int *>(wrapper.lastThermo("num", 0));
    if (num && *num > 0) {
        const int columns = *num;
        const bool hadCharts = !chartWindow->columns.empty();
        for (int i = 0; i < columns; ++i) {
            if (!hadCharts) {
                const QString keyword = thermoKeyword(wrapper, i);
                if (keyword == QLatin1String("Step")) continue;
                chartWindow->addChart(keyword, i);
            }
            chartWindow->addData(step, thermoColumnValue(wrapper, i), i);
        }
    }
    // Zoom is reset and range selection enabled only now that the data is complete.
    chartWindow->resetZoom();
    chartWindow->setRangeEnabled(true);
}

// ---- capture checks ------------------------------------------------------------------------

void VarnokGui::verifyLibraryCapture()
{
    captureProblem.clear();
    // Nothing is checked when capture failed outright or the engine is not open;
    // reportCaptureFailure covers the first case.
    if (!capture->ok || !engineOpen()) return;
    wrapper.command(QStringLiteral("print \"%1\"").arg(LIBCAP_MARKER));
    std::string seen;
    // The check polls up to 100 times with about 1 ms sleeps, so a missing marker costs at least
    // about 100 ms. Chunks read here are discarded and never reach the log.
    for (int i = 0; i < 100; ++i) {
        seen += capture->getChunk();
        if (seen.find(LIBCAP_MARKER) != std::string::npos) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // This text is stored only when the marker never arrived. reportCaptureFailure prints it as a
    // note.
    captureProblem = "the library's own output does not reach the capture although the executable's "
                     "does; loaded library: (linked into the executable)";
}

void VarnokGui::reportCaptureFailure()
{
    if (!logWindow) return;
    // Both notes can appear: a capture that cannot start at all, and library output that misses
    // the capture.
    if (!capture->ok)
        logWindow->appendNote(QString("[VARNOK output cannot be captured: %1]\n")
                                       .arg(QString::fromStdString(capture->error)));
    if (!captureProblem.isEmpty())
        logWindow->appendNote(QString("[VARNOK output will not be shown: %1]\n").arg(captureProblem));
}

void VarnokGui::warnHighBufferUsage()
{
    QSettings settings;
    // The advice is derived from the peak buffer use, the engine's thermo interval and the update
    // interval setting. The message is shown only when advice.show is set.
    const BufferAdvice advice =
        bufferUsageAdvice(capture->getBufferUse(), wrapper.extractSetting("thermo_every"),
                          settingInt(settings, Keys::UPDFREQ, 10));
    if (!advice.show) return;
    critical(this, "VARNOK-GUI Warning: High I/O Buffer Usage",
             QString("<p align=\"justify\">The I/O buffer for capturing the VARNOK screen output was used "
                     "by up to %1%.</p><p align=\"justify\"><b>This can slow down the simulation.</b></p>")
                 .arg(advice.percent),
             QString("<p align=\"justify\">Please consider reducing the amount of output to the screen, for "
                     "example by increasing the thermo interval in the input from %1 to %2, or reducing "
                     "the data update interval in the preferences from %3 to %4, or something similar.</p>")
                 .arg(advice.thermoEvery)
                 .arg(advice.thermoTo)
                 .arg(advice.updfreq)
                 .arg(advice.updTo));
}

// ---- the end of a run --------------------------------------------------------------------

void VarnokGui::runDone()
{
    // Each run ends once, however many times its end is reported.
    if (!runActive) return;
    // The flags are cleared first so that stopRun, abortRun and a second result report all see the
    // run as over.
    runActive = false;
    stopRequested = false;
    runner = nullptr; // it deletes itself when its thread has finished

    // Deleting the timer stops further logUpdate ticks before the last output is collected below.
    delete updateTimer;
    updateTimer = nullptr;
    progressBar->setValue(1000);
    editor->setHighlight(CodeEditor::NO_LINE, false);

    std::string note;
    // The probe runs only when capture worked but nothing at all arrived. Its note is shown only
    // if the final read is empty too.
    if (capture->ok && capture->total == 0) note = capture->probeRunEnd();
    capture->endCapture();
    if (logWindow) {
        // endCapture comes before getCapture, so this read collects everything left after the last
        // tick.
        const QString rest = decodeLog(capture->getCapture());
        appendToLog(logWindow, rest);
        if (!note.empty() && rest.isEmpty())
            logWindow->appendNote(QString("[no VARNOK output was captured during this run: %1]\n")
                                           .arg(QString::fromStdString(note)));
        logWindow->moveCursor(QTextCursor::End);
    }
    warnHighBufferUsage();
    // Charts and slides are only updated after real runs. Dry runs never created charts.
    if (!dryRun) {
        finalizeChartData();
        // An image written after the last tick would be missing from the slide show.
        updateSlideShow();
    }

    const QString message = wrapper.lastErrorMessage();
    const auto *lineItem = static_cast<const int *>(wrapper.lastThermo("line", 0));
    // The line comes from the engine's last thermo entry; NO_LINE stands in when it is missing.
    int line = lineItem ? *lineItem : CodeEditor::NO_LINE;
    if (isEngineError(message)) {
        statusLabel->setText("Failed.");
        editor->setHighlight(line, true);
        critical(this, ERROR_TITLE,
                 dryRun ? "<p>Error during input dry run:</p>" : "<p>Error running VARNOK:</p>",
                 preformattedHtml(message));
    } else {
        // A non-error message, such as a warning, does not point the cursor at the last executed
        // line.
        if (!message.isEmpty()) line = CodeEditor::NO_LINE;
        statusLabel->setText(dryRun ? QStringLiteral("Input check passed.") : Cfg::STATUS_READY);
        cpuLabel->setText(Cfg::STATUS_ZERO_CPU);
        if (dryRun)
            information(this, "VARNOK-GUI - Dry Run",
                        "<p>The input passed the dry run (setup executed, no timesteps).</p><p>Check the "
                        "Output window for VARNOK warnings.</p>");
    }
    // The flag is cleared before the idle status, so a later extendRun or normal run does not
    // inherit dry-run wording.
    dryRun = false;
    // On an error this line is also where the highlight was set, so the cursor lands on the
    // failing input line.
    editor->setCursor(line);
    editor->setFileList();
    showIdleStatus(*this);
}

// ---- stop, abort, extend -----------------------------------------------------------------

void VarnokGui::stopRun()
{
    // Only the flag and a timeout are set here. The run ends through runDone as usual, and
    // logUpdate keeps forcing the timeout while the flag stays set.
    if (!runInProgress()) return;
    stopRequested = true;
    wrapper.forceTimeout();
}

void VarnokGui::abortRun()
{
    // This also acts when a runner object still exists after runInProgress reports false.
    if (!runner && !runInProgress()) return;
    wrapper.forceTimeout();
    if (runner) {
        // wait blocks the interface until the worker thread has finished, so the engine is no
        // longer in use when this returns.
        runner->wait();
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
    // The step count ranges from 1 to the largest int, in steps of 1, and defaults to the last
    // value entered. Cancel leaves lastExtend unchanged.
    const int steps = QInputDialog::getInt(this, "Extend Run", "Number of steps to add:", lastExtend, 1,
                                           2147483647, 1, &ok);
    if (!ok) return;
    lastExtend = steps;

    // There is no startVarnok here: extending needs the existing engine and its system.
    beginRunStatus(QString("Extending run by %1 steps ...").arg(steps));
    capture->beginCapture();
    logDecoder.resetState();
    verifyLibraryCapture();

    QSettings settings;
    // Windows are created only when missing, so the earlier log and charts stay and the extension
    // is appended to them.
    if (!logWindow) createLogWindow(settings);
    if (!chartWindow) createChartWindow(settings);
    reportCaptureFailure();
    // A separator with the step count marks in the log where the extension starts.
    appendToLog(logWindow, extendRunSeparator(steps));
    dryRun = false;
    // clearFirst is false so the current system is kept and the extension commands run on top of
    // it.
    launchRunner(extendRunCommands(steps).toStdString(), std::string(), false);
}

// ---- restart files, snapshots, outside viewers ---------------------------------------------

void VarnokGui::writeRestart()
{
    if (runInProgress()) {
        warning(this, WARNING_TITLE, "Must stop the current run before writing a restart file");
        return;
    }
    // A box_exist of 0 is read as "no system box defined yet".
    if (!engineOpen() || wrapper.extractSetting("box_exist") == 0) {
        warning(this, WARNING_TITLE, "Cannot write a restart file without a system state." + NO_SYSTEM_TEXT);
        return;
    }
    // The proposed name is the input stem plus ".restart" in the process's current directory.
    const QString proposal = QDir(QDir::currentPath()).filePath(defaultFileStem(currentFile) + ".restart");
    writeRestartTo(QFileDialog::getSaveFileName(this, "Write Restart File", proposal, Cfg::FILTER_RESTART));
}

void VarnokGui::writeRestartTo(const QString &answer)
{
    if (answer.isEmpty() || runInProgress() || !engineOpen()) return;
    const QString path = ensureFileSuffix(answer, "restart");
    const QString command = writeRestartCommand(path);
    if (command.isEmpty()) {
        critical(this, ERROR_TITLE, "<p>Error writing restart file:</p>",
                 preformattedHtml("The file name " + path + " cannot be passed to VARNOK."));
        return;
    }
    // Output is silenced only for the write. The error message is read after output is restored.
    executeSilently(wrapper, command);
    const QString message = wrapper.lastErrorMessage();
    if (isEngineError(message))
        critical(this, ERROR_TITLE, "<p>Error writing restart file:</p>", preformattedHtml(message));
    else
        statusLabel->setText(QString("Wrote restart file %1").arg(path));
}

void VarnokGui::inspect()
{
    inspectFile(askOpenFileName("Open the restart file", QDir::currentPath(), Cfg::FILTER_RESTART));
}

void VarnokGui::inspectFile(const QString &fileName)
{
    if (fileName.isEmpty()) return;
    const QFileInfo info(fileName);
    const QString shortName = info.fileName();
    purgeInspectList();
    auto *record = new InspectData;
    inspectList.append(record);

    // The size question comes before the file is opened, so declining costs no read.
    if (isLargeRestartFile(info.size()) && !confirmLargeRestart(this, shortName, info.size())) return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        warning(this, WARNING_TITLE, "Cannot open file " + fileName + ":", file.errorString());
        return;
    }
    // The file is opened only to prove it is readable. isRestartFile works from the name.
    file.close();
    if (!isRestartFile(fileName)) {
        warning(this, WARNING_TITLE, "File " + fileName + " is not a VARNOK restart file.");
        return;
    }
    // An active run makes the call return silently, after the checks that needed no engine.
    if (runInProgress()) return;
    const QString readCommand = readRestartCommand(fileName);
    if (readCommand.isEmpty()) {
        warning(this, WARNING_TITLE, "Cannot read restart file " + fileName + ":",
                "The file name cannot be passed to VARNOK.");
        return;
    }
    // The helper files go into a private folder, never beside the user's file.
    QTemporaryDir scratch(QDir::temp().filePath("varnok-gui-inspect-XXXXXX"));
    if (!scratch.isValid()) {
        warning(this, WARNING_TITLE, "Cannot inspect restart file " + fileName + ":",
                "No temporary folder could be created: " + scratch.errorString());
        return;
    }

    startVarnok();
    if (!engineOpen()) return;
    {
        // The engine is cleared and its variables deleted before the restart is read, so nothing
        // of the previous input mixes into the inspected system.
        SilencedOutput silenced;
        wrapper.command("clear");
        clearVariables();
        wrapper.command(readCommand);
    }
    const QString readError = wrapper.lastErrorMessage();
    if (isEngineError(readError)) {
        warning(this, WARNING_TITLE, "Cannot read restart file " + fileName + ":",
                preformattedHtml(readError));
        return;
    }

    // The capture is opened just around the info command, so the log gets only the description.
    capture->beginCapture();
    wrapper.command("info system group compute fix");
    capture->endCapture();
    const QByteArray description = QByteArray::fromStdString(capture->getCapture());

    const QString infoPath = scratch.filePath(shortName + ".info.log");
    QFile infoFile(infoPath);
    // A short write or failed flush counts as failure, just like a failed open.
    if (!infoFile.open(QIODevice::WriteOnly) || infoFile.write(description) != description.size()
        || !infoFile.flush()) {
        warning(this, WARNING_TITLE, "Cannot inspect restart file " + fileName + ":",
                "The temporary file " + infoPath + " cannot be written: " + infoFile.errorString());
        return;
    }
    infoFile.close();
    auto *infoView = new FileViewer(infoPath, this, "VARNOK-GUI: restart info for " + shortName, nullptr);
    windowLayout->addAuxiliaryView(infoView, ViewSlot::Log, "Info: " + shortName);
    record->infoView = infoView;
    // The helper file is deleted as soon as its view exists. The scratch folder itself goes when
    // this method returns.
    QFile::remove(infoPath);

    // A zero-step run without post output prepares the system for writing data. If the engine
    // reports that a KSpace style is required, a zero style is set instead.
    executeSilently(wrapper, "run 0 post no");
    if (wrapper.lastErrorMessage().contains("requires a KSpace style"))
        executeSilently(wrapper, "kspace_style zero 1.0e-6");

    const QString dataPath = scratch.filePath(shortName + ".tmp.data");
    // The extra options "pair ij noinit" are passed to writeDataCommand for the data file.
    executeSilently(wrapper, writeDataCommand(dataPath, "pair ij noinit"));
    const QString dataError = wrapper.lastErrorMessage();
    if (isEngineError(dataError)) {
        warning(this, WARNING_TITLE, "Cannot write a data file from restart file " + fileName + ":",
                preformattedHtml(dataError));
        return;
    }
    auto *dataView = new FileViewer(dataPath, this, "VARNOK-GUI: data file for " + shortName, nullptr);
    windowLayout->addAuxiliaryView(dataView, ViewSlot::Chart, "Data: " + shortName);
    record->dataView = dataView;
    QFile::remove(dataPath);

    auto *imageView = new ImageViewer(fileName, &wrapper, this, nullptr);
    imageView->setFont(font());
    // A minimum size is set only outside the docked layout.
    if (!dockedLayout()) imageView->setMinimumSize(400, 300);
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
    // Without a system box, the setup text derived from the editor is executed after a clear. The
    // box is then checked again, because the setup may not create one.
    if (wrapper.extractSetting("box_exist") == 0) {
        const QString setup = snapshotSetupText(editor->document()->toPlainText());
        if (!setup.isEmpty()) {
            {
                SilencedOutput silenced;
                wrapper.command("clear");
                clearVariables();
                wrapper.commandsString(setup);
            }
            const QString message = wrapper.lastErrorMessage();
            if (isEngineError(message)) {
                // The engine message is HTML-escaped before going into the code element.
                warning(this, SNAPSHOT_TITLE, "VARNOK failed to create the image:",
                        "<br><code>" + message.toHtmlEscaped() + "</code>");
                return;
            }
        }
        if (wrapper.extractSetting("box_exist") == 0) {
            warning(this, SNAPSHOT_TITLE,
                    "Cannot create snapshot image from an input not creating a system box");
            return;
        }
    }

    // Dump names are collected before any is removed, so removing dumps cannot disturb the index
    // loop. Empty names are skipped.
    QStringList dumps;
    const int count = wrapper.idCount("dump");
    for (int i = 0; i < count; ++i) dumps << wrapper.idName("dump", i);
    {
        SilencedOutput silenced;
        for (const QString &dump : dumps)
            if (!dump.isEmpty()) wrapper.command("undump " + dump);
    }

    // The old viewer is destroyed before its replacement is placed. Deleting a null pointer does
    // nothing.
    delete imageWindow;
    imageWindow = new ImageViewer(currentFile, &wrapper, this, nullptr);
    if (!dockedLayout()) imageWindow->setMinimumSize(400, 300);
    windowLayout->place(ViewSlot::Image, imageWindow);
    windowLayout->raise(ViewSlot::Image);
}

void VarnokGui::viewImage()
{
    if (imageWindow)
        windowLayout->toggle(ViewSlot::Image);
    else
        renderImage();
}

void VarnokGui::startExe()
{
    const auto *action = qobject_cast<const QAction *>(sender());
    if (!action) return;
    const QString name = action->data().toString();
    // The engine serves one thread at a time: no data file while the worker runs.
    if (runInProgress()) {
        warning(this, WARNING_TITLE, "Must stop the current run before viewing the system in " + name);
        return;
    }

    QStringList arguments;
    // A data file is written only for "vmd" or "ovito" and only when a system box exists.
    // Otherwise the viewer starts with no arguments.
    if (engineOpen() && wrapper.extractSetting("box_exist") != 0 && (name == "vmd" || name == "ovito")) {
        const QString data = reserveViewerDataFile(QDir::tempPath(), currentFile);
        if (data.isEmpty()) {
            warning(this, ERROR_TITLE,
                    "Cannot create temporary file for the system data in " + QDir::tempPath());
            return;
        }
        if (name == "vmd") {
            // A unique name, so that a second launch or another user cannot replace it.
            QTemporaryFile loader(QDir::temp().filePath("tmp-loader-XXXXXX.vmd"));
            // Auto-removal is off so the loader script outlives this method for the launched
            // program. On a failed write it is removed by hand.
            loader.setAutoRemove(false);
            bool written = loader.open();
            if (written) {
                const QByteArray script =
                    vmdLoaderScript(data.toLocal8Bit(), loader.fileName().toLocal8Bit());
                written = loader.write(script) == script.size() && loader.flush();
                if (!written) loader.remove();
            }
            if (!written) {
                QFile::remove(data);
                warning(this, ERROR_TITLE, "Cannot create temporary file for loading system in VMD",
                        loader.errorString());
                return;
            }
            // The loader script is passed with -e and refers to the data file; ovito gets the data
            // file directly.
            arguments << "-e" << loader.fileName();
        } else {
            arguments << data;
        }
        const QString command = writeDataCommand(data);
        if (!command.isEmpty()) executeSilently(wrapper, command);
        const QString message =
            command.isEmpty() ? QString("The file name " + data + " cannot be passed to VARNOK.")
                              : wrapper.lastErrorMessage();
        // On failure both the data file and, for vmd, the loader script are removed. The loader
        // name is the last argument.
        if (command.isEmpty() || isEngineError(message)) {
            QFile::remove(data);
            if (name == "vmd") QFile::remove(arguments.last());
            warning(this, ERROR_TITLE, "Cannot write the system data for " + name + ":",
                    preformattedHtml(message));
            return;
        }
    }
    // The process is parented to the window and not waited for.
    auto *process = new QProcess(this);
    process->start(findExe(name), arguments, QIODevice::ReadWrite);
}

// ---- the input check -----------------------------------------------------------------------

bool VarnokGui::confirmLintIssues()
{
    const SyntaxChecker checker(&syntax);
    const QList<LintIssue> issues =
        checker.check(editor->document()->toPlainText(), presetVariableNames(), QDir::currentPath());
    // No issues lets the run proceed without any dialog.
    if (issues.isEmpty()) return true;
    if (SyntaxChecker::countErrors(issues) > 0) {
        if (showLintDialog(this, issues, true) == QMessageBox::Yes) return true;
        const int line = firstErrorLine(issues);
        editor->setCursor(line - 1);
        editor->setHighlight(line - 1, true);
        return false;
    }
    // Warnings alone never block a run. Their count goes to the status bar instead.
    statusLabel->setText(
        QString("Ready. The input check found %1 warning(s) - see Run > Check Input").arg(issues.size()));
    return true;
}

void VarnokGui::checkInput()
{
    // Variables are refreshed first so the checker sees the same preset names as a real run.
    refreshVariables();
    const SyntaxChecker checker(&syntax);
    const QList<LintIssue> issues =
        checker.check(editor->document()->toPlainText(), presetVariableNames(), QDir::currentPath());
    if (issues.isEmpty()) {
        editor->setHighlight(CodeEditor::NO_LINE, false);
        information(this, "VARNOK-GUI - Input Check", "No problems found.", "");
        return;
    }
    showLintDialog(this, issues, false);
    const int errorLine = firstErrorLine(issues);
    // The first error line is highlighted. With warnings only, the cursor moves to the first issue
    // instead.
    if (errorLine > 0)
        editor->setHighlight(errorLine - 1, true);
    else
        editor->setCursor(issues.first().line - 1);
}

// ---- input-script variables ------------------------------------------------------------------

void VarnokGui::refreshVariables()
{
    // The variables parsed from the editor are combined with the current list, while
    // updateVariables replaces the list outright.
    variables = mergeInputVariables(parseInputVariables(editor->document()->toPlainText()), variables);
    editor->setVariableOverrides(variables);
}

void VarnokGui::updateVariables()
{
    variables = parseInputVariables(editor->document()->toPlainText());
    editor->setVariableOverrides(variables);
}

void VarnokGui::editVariables()
{
    refreshVariables();
    // The dialog edits a copy, so Cancel leaves the variables and the engine untouched.
    QList<VariableEntry> edited = variables;
    SetVariables dialog(edited, nullptr);
    dialog.setFont(font());
    if (dialog.exec() != QDialog::Accepted) return;
    variables = edited;
    editor->setVariableOverrides(variables);
    // The next run starts a fresh instance; never close one under a running worker.
    abortRun();
    // After an accepted edit the engine instance is closed, so the next run starts fresh with the
    // new values.
    closeVarnokInstance();
}

void VarnokGui::clearVariables()
{
    QStringList names;
    const int count = wrapper.idCount("variable");
    // All names are gathered before any delete command is sent, so the deletions cannot shift the
    // indices still being read.
    for (int i = 0; i < count; ++i) names << wrapper.idName("variable", i);
    for (const QString &command : deleteVariableCommands(names)) wrapper.command(command);
}

QStringList VarnokGui::presetVariableNames() const
{
    // This forwards to the free function of the same name.
    return ::presetVariableNames(variables);
}
