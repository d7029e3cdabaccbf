// Runs through the main window with the real engine: runs and dry runs, failures and
// their marks, Stop and Extend, restart files and their inspection, the outside
// viewers and the input check before a run.
#include "mainwindow/varnokgui.h"

#include "charts/chartdata.h"
#include "charts/chartwindow.h"
#include "core/constants.h"
#include "core/layoutmode.h"
#include "core/relaunch.h"
#include "editor/codeeditor.h"
#include "engine/stdcapture.h"
#include "engine/varnokrunner.h"
#include "mainwindow/windowlayout.h"
#include "output/fileviewer.h"
#include "output/logwindow.h"
#include "plotdata/plotdata.h"
#include "slideshow/slideshow.h"
#include "snapshot/imageviewer.h"
#include "tests/support/ljmelt.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray LJ_SETUP = vgtest::ljMeltInput(vgtest::ljMeltCube(
    4, "velocity all create 3.0 87287",
    "neighbor 0.3 bin\nfix 1 all nve\nthermo_style custom step temp pe etotal press\nthermo 10\n"));

class TestGui : public VarnokGui
{
public:
    using VarnokGui::VarnokGui;
    // A failed check must not leave a worker thread behind the window.
    ~TestGui() override { abortRun(); }
    QString file() const { return currentFile; }
};

// An input printing `lines` lines of 2,000 characters and their number, as fast as
// the engine can.
QString longLineFlood(qint64 lines)
{
    return QString("variable i loop %1\nlabel l\nprint \"%2 $i\"\nnext i\njump SELF l\n")
        .arg(lines)
        .arg(QString(2000, 'X'));
}

void setBuffer(VarnokGui &gui, const QString &text)
{
    gui.editor->document()->setPlainText(text);
}

bool waitForRunEnd(VarnokGui &gui, int timeoutMs = 120000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (gui.runInProgress() && !deadline.hasExpired()) QTest::qWait(5);
    return !gui.runInProgress();
}

QString logText(const VarnokGui &gui)
{
    return gui.logWindow ? gui.logWindow->toPlainText() : QString();
}

QStringList chartNames(const ChartWindow *charts)
{
    QStringList names;
    for (const auto &column : charts->columns) names << column->raw->name;
    return names;
}

QAction *findAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

QStringList filesBelow(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}

// Answers each message box by the first entry of `answers` whose key its text holds.
std::function<bool(QWidget *)> answerByText(QList<QPair<QString, QMessageBox::StandardButton>> answers)
{
    return [answers](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box) return false;
        for (const auto &answer : answers)
            if (box->text().contains(answer.first) && box->button(answer.second)) {
                box->button(answer.second)->click();
                return true;
            }
        return false;
    };
}

// What standard output was when the relaunch seam ran.
struct stat stdoutAtExec;
int recordingExec(const char *, char *const[])
{
    fstat(1, &stdoutAtExec);
    return -1;
}

QStringList inspectFolders()
{
    return QDir(QDir::tempPath()).entryList({"varnok-gui-inspect-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// A hang guard for a wait on a run that prints: when the window has not returned
// within half a minute, takes the captured output in its place, so that the engine can
// end and the check fails instead of hanging.
class OutputRescue
{
public:
    explicit OutputRescue(StdCapture &capture)
        : guard([this, &capture] {
              std::unique_lock<std::mutex> lock(mutex);
              if (changed.wait_for(lock, std::chrono::seconds(30), [this] { return done; })) return;
              rescued = true;
              while (!changed.wait_for(lock, std::chrono::milliseconds(10), [this] { return done; })) {
                  lock.unlock();
                  capture.getChunk();
                  lock.lock();
              }
          })
    {
    }
    ~OutputRescue() { stop(); }
    // Ends the guard; true when it had to take the output.
    bool stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        changed.notify_all();
        if (guard.joinable()) guard.join();
        return rescued;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool rescued = false;
    std::thread guard;
};

// Whether standard output is a full pipe, whose writer waits. The pipe keeps its bytes
// in pages that two lines of a print flood do not quite fill.
bool stdoutPipeFull()
{
    const int fd = ::open("/proc/self/fd/1", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int waiting = 0;
    const int size = fcntl(fd, F_GETPIPE_SZ);
    const bool full = size > 0 && ioctl(fd, FIONREAD, &waiting) == 0 && waiting > size - size / 32;
    ::close(fd);
    return full;
}

} // namespace

class TestRun : public QObject
{
    Q_OBJECT

    QTemporaryDir work;

    QString writeScript(const QString &name, const QByteArray &text)
    {
        const QString path = work.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return QString();
        f.write(text);
        return path;
    }

private slots:
    void initTestCase()
    {
        forceLayout(false);
        QVERIFY(work.isValid());
    }

    void init()
    {
        vgtest::clearSettings();
        QSettings settings;
        settings.setValue(Keys::ACCELERATOR, 0);
        settings.setValue(Keys::LINTCHECK, false);
        qunsetenv("VARNOK_ENGINE_FAIL_OPEN");
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", "0");
        QDir::setCurrent(work.path());
    }

    // The main road: status texts, output, charts, slide show and the run counter.
    void runToReady()
    {
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", "5000");
        vgtest::AutoAnswer answer;
        TestGui gui;
        QVERIFY(gui.engineOpen());
        setBuffer(gui, QString(LJ_SETUP)
                           + "dump d1 all image 50 'snap.*.ppm' type type\n"
                             "print \"GUIRUN=${gui_run}\"\n"
                             "run 200\n");
        gui.runBuffer();
        QCOMPARE(gui.statusLabel->text(), QString("Running VARNOK ..."));
        QVERIFY(!gui.progressBar->isHidden());
        QVERIFY(gui.dirLabel->isHidden());
        QVERIFY(gui.runInProgress());
        QVERIFY(waitForRunEnd(gui));
        // Live rows reached the charts while the engine ran: the end adds only one.
        QVERIFY(gui.chartWindow && !gui.chartWindow->columns.empty());
        QVERIFY(gui.chartWindow->columns.front()->raw->points.size() >= 2);

        QCOMPARE(gui.statusLabel->text(), QString("Ready."));
        QCOMPARE(gui.cpuLabel->text(), Cfg::STATUS_ZERO_CPU);
        QVERIFY(gui.progressBar->isHidden());
        QVERIFY(!gui.dirLabel->isHidden());
        QCOMPARE(answer.count(), 0);
        QCOMPARE(gui.runCounter, 1);

        const QString log = logText(gui);
        QVERIFY(log.contains("GUIRUN=1"));
        QVERIFY(log.contains(QRegularExpression("^\\s+200\\s+\\S+", QRegularExpression::MultilineOption)));
        QVERIFY(log.contains("Loop time of"));
        QVERIFY(!log.contains("[VARNOK output"));
        QVERIFY(!log.contains("[no VARNOK output"));

        QCOMPARE(chartNames(gui.chartWindow), QStringList({"Temp", "PotEng", "TotEng", "Press"}));
        for (const auto &column : gui.chartWindow->columns)
            QCOMPARE(column->raw->points.last().x(), 200.0);

        QVERIFY(gui.slideShow);
        QVERIFY(gui.slideShow->imagefiles.contains("snap.200.ppm"));
        QVERIFY(gui.windowLayout->isVisible(ViewSlot::Slides));
        QCOMPARE(gui.editor->highlightLine, int(CodeEditor::NO_LINE));

        // A second run counts on and starts its charts and slides afresh.
        QSettings().setValue(Keys::VIEWSLIDE, false);
        gui.runBuffer();
        QVERIFY(!gui.windowLayout->isVisible(ViewSlot::Slides));
        QVERIFY(waitForRunEnd(gui));
        QCOMPARE(gui.runCounter, 2);
        QVERIFY(logText(gui).contains("GUIRUN=2"));
        QVERIFY(!logText(gui).contains("GUIRUN=1"));
        QVERIFY(!gui.windowLayout->isVisible(ViewSlot::Slides));
        QVERIFY(gui.slideShow->imagefiles.contains("snap.200.ppm"));

        // A tick before the engine runs the next input shows nothing of this one.
        gui.slideShow->clear();
        gui.logUpdate();
        QVERIFY(gui.slideShow->imagefiles.isEmpty());
    }

    // A run renames the window; unsaved text keeps its mark through it.
    void runKeepsModifiedMark()
    {
        vgtest::AutoAnswer answer;
        TestGui gui;
        setBuffer(gui, "print first\n");
        gui.editor->moveCursor(QTextCursor::End);
        gui.editor->insertPlainText("print unsaved\n");
        QVERIFY(gui.windowTitle().endsWith(" - *modified*"));
        gui.runBuffer();
        QVERIFY(gui.windowTitle().endsWith(" - *modified*"));
        QVERIFY(waitForRunEnd(gui));
        QVERIFY(logText(gui).contains("unsaved"));
        QVERIFY(gui.windowTitle().endsWith(" - *modified*"));
        gui.editor->document()->setModified(false);
        QVERIFY(!gui.windowTitle().contains("*modified*"));
    }

    // Run from the file: a changed buffer asks first, and No runs the file from disk.
    void runFromFile()
    {
        vgtest::AutoAnswer answer(QMessageBox::No);
        TestGui gui;
        gui.runFile();
        QCOMPARE(answer.count(), 1);
        QVERIFY(answer.seen[0].text.startsWith("Cannot run VARNOK from a file"));
        QCOMPARE(gui.runCounter, 0);

        gui.openFile(writeScript("in.fromdisk", "print FROM_DISK\n"));
        gui.editor->selectAll();
        gui.editor->insertPlainText("print FROM_BUFFER\n");
        QVERIFY(gui.editor->document()->isModified());
        gui.runFile();
        QVERIFY(waitForRunEnd(gui));
        QCOMPARE(answer.count(), 2);
        QVERIFY(logText(gui).contains("FROM_DISK"));
        QVERIFY(!logText(gui).contains("FROM_BUFFER"));
        QVERIFY(gui.logWindow->windowTitle().contains("in.fromdisk - Run 1"));
    }

    void failingScripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");
        QTest::newRow("first line") << "no_such_command <b>1</b>" + QString(300, 'x') + "\nunits lj\n" << 0
                                    << "Unknown command: no_such_command &lt;b&gt;1&lt;/b&gt;";
        QTest::newRow("middle of a run") << QString(LJ_SETUP) + "run 20\nno_such_command_mid\nrun 20\n" << 15
                                         << "Unknown command: no_such_command_mid";
        QTest::newRow("included file") << "units lj\nprint hello\ninclude in.broken\nprint never\n" << 2
                                       << "bad_command_inside";
    }

    void failingScripts()
    {
        QFETCH(QString, script);
        QFETCH(int, line);
        QFETCH(QString, message);
        writeScript("in.broken", "print inside\nbad_command_inside 1 2\n");
        vgtest::AutoAnswer answer;
        TestGui gui;
        gui.show();
        // What the window shows behind the error box: no finished-looking progress.
        bool progressShown = true, cpuShown = true;
        int progress = -1;
        answer.setHook([&](QWidget *) {
            progressShown = !gui.progressBar->isHidden();
            cpuShown = !gui.cpuLabel->isHidden();
            progress = gui.progressBar->value();
            return false;
        });
        setBuffer(gui, script);
        gui.runBuffer();
        QVERIFY(waitForRunEnd(gui));
        QCOMPARE(gui.statusLabel->text(), QString("Failed."));
        QCOMPARE(answer.count(), 1);
        QVERIFY(!progressShown);
        QVERIFY(!cpuShown);
        QCOMPARE(progress, 0);
        // The start of the long error line stays in view. The view learns the line's width
        // when it lays the line out, at its next paint.
        QVERIFY(gui.logWindow);
        QScrollBar *across = gui.logWindow->horizontalScrollBar();
        if (line == 0) QVERIFY(QTest::qWaitFor([&] { return across->maximum() > 0; }, 10000));
        QCOMPARE(across->value(), 0);
        // Charts only where a thermo row came before the error.
        QCOMPARE(gui.windowLayout->isVisible(ViewSlot::Chart), line == 15);
        QCOMPARE(answer.seen[0].title, QString("VARNOK-GUI Error"));
        QCOMPARE(answer.seen[0].text, QString("<p>Error running VARNOK:</p>"));
        QVERIFY2(answer.seen[0].informative.contains(message), qPrintable(answer.seen[0].informative));
        QCOMPARE(gui.editor->highlightLine, line);
        QVERIFY(gui.editor->highlightError);
        QCOMPARE(gui.editor->textCursor().blockNumber(), line);
        QVERIFY(gui.progressBar->isHidden());

        // A following good run clears the mark.
        setBuffer(gui, "units lj\n");
        gui.runBuffer();
        QVERIFY(waitForRunEnd(gui));
        QCOMPARE(gui.statusLabel->text(), QString("Ready."));
        QCOMPARE(gui.editor->highlightLine, int(CodeEditor::NO_LINE));
    }

    void dryRun()
    {
        vgtest::AutoAnswer answer(QMessageBox::Yes);
        TestGui gui;
        setBuffer(gui, QString(LJ_SETUP) + "run 100000\n");
        gui.dryRunBuffer();
        QCOMPARE(gui.statusLabel->text(), QString("Checking input with a dry run ..."));
        QVERIFY(waitForRunEnd(gui));
        QCOMPARE(gui.statusLabel->text(), QString("Input check passed."));
        QCOMPARE(answer.count(), 2);
        QCOMPARE(answer.seen[0].title, QString("  VARNOK-GUI - Dry Run  "));
        QCOMPARE(answer.seen[1].title, QString("VARNOK-GUI - Dry Run"));
        QVERIFY(answer.seen[1].text.contains("The input passed the dry run"));
        QVERIFY(logText(gui).contains("for 0 steps"));
        QVERIFY(gui.logWindow->windowTitle().endsWith(" (Dry Run)"));
        QVERIFY(!gui.chartWindow);
        QCOMPARE(gui.runCounter, 1);
        QVERIFY(!gui.dryRun);

        // Declined: nothing happens at all.
        answer.setButton(QMessageBox::No);
        gui.dryRunBuffer();
        QVERIFY(!gui.runInProgress());
        QCOMPARE(gui.runCounter, 1);

        // A set-up error fails the dry run.
        answer.setButton(QMessageBox::Yes);
        setBuffer(gui, "units lj\npair_coeff 1 1 1.0 1.0\n");
        gui.dryRunBuffer();
        QVERIFY(waitForRunEnd(gui));
        QCOMPARE(gui.statusLabel->text(), QString("Failed."));
        QCOMPARE(answer.seen.last().text, QString("<p>Error during input dry run:</p>"));
        QCOMPARE(gui.editor->highlightLine, 1);
    }

    // Stop ends a long run early, twice is harmless, and the engine is refused to every
    // operation that needs it idle while the run goes on.
    void stopAndRefusals()
    {
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", "5000");
        vgtest::PathFixture path;
        path.addRecorder("vmd");
        vgtest::AutoAnswer answer;
        TestGui gui;
        setBuffer(gui, QString(LJ_SETUP) + "run 1000000\n");
        gui.runBuffer();
        QTRY_VERIFY_WITH_TIMEOUT(gui.chartWindow && !gui.chartWindow->columns.empty(), 60000);

        gui.runBuffer();
        gui.extendRun();
        gui.writeRestart();
        gui.renderImage();
        findAction(gui.runMenu, "View in VM&D")->trigger();
        const int before = answer.count();
        // Inspection returns without a word while the engine is busy.
        gui.inspectFile(writeScript("busy.restart", QByteArray("VarnoK RestartT\0junk", 20)));
        QCOMPARE(answer.count(), before);
        QVERIFY(!gui.inspectList.last()->infoView);
        QCOMPARE(answer.seen[0].text, QString("Must stop current run before starting a new run"));
        QCOMPARE(answer.seen[1].text, QString("Must stop the current run before extending it"));
        QCOMPARE(answer.seen[2].text, QString("Must stop the current run before writing a restart file"));
        QCOMPARE(answer.seen[3].text, QString("Cannot create snapshot image while VARNOK is running"));
        QVERIFY(answer.seen[4].text.startsWith("Must stop the current run"));
        QVERIFY(path.recordedArgs("vmd").isEmpty());
        QCOMPARE(gui.runCounter, 1);

        gui.stopRun();
        gui.stopRun();
        QVERIFY(waitForRunEnd(gui, 60000));
        QCOMPARE(gui.statusLabel->text(), QString("Ready."));
        QCOMPARE(answer.count(), before);
        QVERIFY(gui.chartWindow->getStep() < 1000000);

        // Stopped right at the start, during the set-up.
        gui.runBuffer();
        gui.stopRun();
        QVERIFY(waitForRunEnd(gui, 60000));
        QCOMPARE(gui.statusLabel->text(), QString("Ready."));
        QCOMPARE(answer.count(), before);
    }

    // While the view is open, each tick shows the engine's variables as plain text.
    void variablesView()
    {
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", "5000");
        vgtest::AutoAnswer answer;
        TestGui gui;
        QVERIFY(gui.viewVariables());
        setBuffer(gui, QString("variable tag string <b>bold</b>\n") + LJ_SETUP + "run 1000000\n");
        gui.runBuffer();
        QTRY_VERIFY_WITH_TIMEOUT(gui.variablesLabel->text().contains("<b>bold</b>"), 60000);
        QCOMPARE(gui.variablesLabel->textFormat(), Qt::PlainText);
        QVERIFY(gui.variablesLabel->text().contains("gui_run"));
        gui.stopRun();
        QVERIFY(waitForRunEnd(gui, 60000));
        QCOMPARE(answer.count(), 0);
    }

    void closedDuringRun()
    {
        // Destroying the window with a worker still inside a long run must wind the
        // worker up first instead of leaving it running against a deleted capture.
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", "5000");
        auto *gui = new VarnokGui;
        setBuffer(*gui, QString(LJ_SETUP) + "run 1000000\n");
        gui->runBuffer();
        QTRY_VERIFY_WITH_TIMEOUT(gui->chartWindow && !gui->chartWindow->columns.empty(), 60000);
        delete gui;
        QVERIFY(true);
    }

    // The output view, the charts and the slide show that a run opens leave the keyboard
    // with the editor, so Stop typed right after Run reaches the main window.
    void runViewsLeaveTheFocus()
    {
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", "2000");
        TestGui gui;
        gui.show();
        gui.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&gui));
        gui.editor->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(gui.editor));
        setBuffer(gui, QString(LJ_SETUP) + "dump d1 all image 50 'focus.*.ppm' type type\nrun 300\n");
        gui.runBuffer();
        QTRY_VERIFY_WITH_TIMEOUT(gui.slideShow && gui.windowLayout->isVisible(ViewSlot::Slides), 60000);
        QVERIFY(gui.windowLayout->isVisible(ViewSlot::Log));
        QVERIFY(gui.windowLayout->isVisible(ViewSlot::Chart));
        QCoreApplication::processEvents();
        for (ViewSlot slot : {ViewSlot::Log, ViewSlot::Chart, ViewSlot::Slides}) {
            QWidget *shown = gui.windowLayout->presenter(slot);
            QVERIFY(shown);
            if (shown->isWindow()) QVERIFY(shown->testAttribute(Qt::WA_ShowWithoutActivating));
        }
        // The offscreen platform activates every window it shows, whatever it is asked;
        // a real window system keeps the main window active.
        const bool honoursActivation = QGuiApplication::platformName() != QLatin1String("offscreen");
        if (honoursActivation) {
            QCOMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&gui));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(gui.editor));
        }
        QVERIFY(waitForRunEnd(gui));
        if (honoursActivation) QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(gui.editor));
        // Raising a view on request still gives it the keyboard.
        gui.windowLayout->raise(ViewSlot::Log);
        QTRY_COMPARE(QApplication::activeWindow(), gui.windowLayout->presenter(ViewSlot::Log));
    }

    // A "shell cd" in the input moves the process folder; Save, autosave and the next
    // Run from File still use the input's own file, and the folder is put back.
    void shellCdKeepsTheFile()
    {
        vgtest::AutoAnswer answer;
        QSettings().setValue(Keys::GROUP_REFORMAT + "/" + Keys::AUTOSAVE, true);
        QVERIFY(QDir(work.path()).mkpath("cdsub"));
        const QString path = writeScript("in.cd", "shell cd cdsub\nprint RUN_ONE\n");
        TestGui gui;
        gui.openFile(path);
        gui.runFile();
        QVERIFY(waitForRunEnd(gui));
        QVERIFY(logText(gui).contains("RUN_ONE"));
        QCOMPARE(QDir::currentPath(), work.path());
        // Run from File after a run of the buffer that changed folder: autosave, then run.
        setBuffer(gui, "shell cd cdsub\nprint RUN_TWO\n");
        gui.editor->document()->setModified(true);
        gui.runBuffer();
        QVERIFY(waitForRunEnd(gui));
        QCOMPARE(QDir::currentPath(), work.path());
        QVERIFY(QDir::setCurrent(work.filePath("cdsub"))); // as if the folder had not been restored
        gui.editor->selectAll();
        gui.editor->insertPlainText("print RUN_THREE\n");
        gui.runFile();
        QVERIFY(waitForRunEnd(gui));
        QVERIFY(logText(gui).contains("RUN_THREE"));
        gui.editor->moveCursor(QTextCursor::End);
        gui.editor->insertPlainText("print SAVED\n");
        gui.save();
        QVERIFY(!QFile::exists(work.filePath("cdsub/in.cd")));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("print RUN_THREE\nprint SAVED\n"));
        QCOMPARE(answer.count(), 0);
    }

    // Quit and closing the window ask about the run before anything ends it; a Cancel
    // on any question keeps the run going.
    void quitDuringRun_data()
    {
        QTest::addColumn<bool>("byClose");
        QTest::addColumn<int>("stopAnswer");
        QTest::addColumn<int>("saveAnswer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("cancel stop") << false << int(QMessageBox::Cancel) << int(QMessageBox::No) << false;
        QTest::newRow("close, cancel stop") << true << int(QMessageBox::Cancel) << int(QMessageBox::No) << false;
        QTest::newRow("stop, cancel save") << false << int(QMessageBox::Ok) << int(QMessageBox::Cancel) << false;
        QTest::newRow("stop, no save") << true << int(QMessageBox::Ok) << int(QMessageBox::No) << true;
    }
    void quitDuringRun()
    {
        QFETCH(bool, byClose);
        QFETCH(int, stopAnswer);
        QFETCH(int, saveAnswer);
        QFETCH(bool, ends);
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", "5000");
        vgtest::AutoAnswer answer;
        answer.setHook(answerByText({{"VARNOK is still running", QMessageBox::StandardButton(stopAnswer)},
                                     {"has changes", QMessageBox::StandardButton(saveAnswer)}}));
        TestGui gui;
        setBuffer(gui, QString(LJ_SETUP) + "run 1000000\n");
        gui.editor->document()->setModified(true);
        gui.runBuffer();
        QTRY_VERIFY_WITH_TIMEOUT(gui.chartWindow && !gui.chartWindow->columns.empty(), 60000);
        if (byClose)
            gui.close();
        else
            gui.quit();
        QVERIFY(answer.sawText("VARNOK is still running"));
        QCOMPARE(answer.sawText("has changes"), stopAnswer == QMessageBox::Ok);
        if (!ends) {
            QVERIFY(gui.wrapper.isRunning());
            QVERIFY(gui.engineOpen());
            const int before = gui.chartWindow->columns.front()->raw->points.size();
            QTRY_VERIFY_WITH_TIMEOUT(gui.chartWindow->columns.front()->raw->points.size() > before, 60000);
            gui.stopRun();
        } else {
            QVERIFY(!gui.wrapper.isRunning());
            QVERIFY(!gui.engineOpen());
        }
        QVERIFY(waitForRunEnd(gui));
    }

    // New, Open and changed variables right after Run end the run at once, however long
    // its input, and leave no worker behind.
    void abortRightAfterRun_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("new") << "new";
        QTest::newRow("open") << "open";
        QTest::newRow("variables") << "variables";
        QTest::newRow("quit") << "quit";
    }
    void abortRightAfterRun()
    {
        QFETCH(QString, operation);
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", "5000");
        vgtest::AutoAnswer answer(QMessageBox::Ok);
        TestGui gui;
        const QString other = writeScript("in.other", "print OTHER\n");
        // Hours of steps, after a set-up of its own.
        setBuffer(gui, QString(LJ_SETUP) + "run 10000000\n");
        gui.editor->document()->setModified(false);
        QElapsedTimer clock;
        clock.start();
        gui.runBuffer();
        if (operation == "new")
            gui.newDocument();
        else if (operation == "open")
            gui.openFile(other);
        else if (operation == "variables")
            gui.editVariables();
        else
            gui.quit();
        QVERIFY(!gui.wrapper.isRunning());
        QVERIFY(!gui.runner);
        QVERIFY(waitForRunEnd(gui, 60000));
        QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
    }

    // New, Open, Quit and changed variables while a run prints faster than the view takes
    // its output: the capture holds no more, so the engine waits in a write. Ending the
    // run must take that output, or the engine never sees the stop.
    void abortDuringOutputFlood_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("new") << "new";
        QTest::newRow("open") << "open";
        QTest::newRow("quit") << "quit";
        QTest::newRow("variables") << "variables";
    }
    void abortDuringOutputFlood()
    {
        QFETCH(QString, operation);
        vgtest::AutoAnswer answer(QMessageBox::Ok);
        TestGui gui;
        // A small hold limit, reached at once.
        delete gui.capture;
        gui.capture = new StdCapture(64 * 1024);
        const QString other = writeScript("in.other", "print OTHER\n");
        setBuffer(gui, longLineFlood(6000000));
        gui.editor->document()->setModified(false);
        gui.runBuffer();
        QTRY_VERIFY_WITH_TIMEOUT(logText(gui).contains("XXXX"), 60000);
        // The window falls behind: no tick takes output (not even while opening a file
        // processes events), until the capture holds no more and the engine waits in a
        // write to the full pipe.
        gui.updateTimer->stop();
        QDeadlineTimer held(60000);
        while (!stdoutPipeFull() && !held.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QVERIFY(stdoutPipeFull());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

        OutputRescue rescue(*gui.capture);
        if (operation == "new")
            gui.newDocument();
        else if (operation == "open")
            gui.openFile(other);
        else if (operation == "quit")
            gui.quit();
        else
            gui.editVariables();
        const bool rescued = rescue.stop();
        const bool workerEnded = !gui.wrapper.isRunning() && !gui.runner;
        // Checked once the run has ended and standard output is the test's own again.
        QVERIFY(waitForRunEnd(gui, 60000));
        QVERIFY2(!rescued, "the window waited for an engine blocked on its output");
        QVERIFY(workerEnded);
    }

    // A run that kept the engine waiting on its output gets the advice box when it is
    // stopped or ends by itself, never when the user threw it away with New, Open, Quit
    // or a relaunch: the box would stand over the next document.
    void bufferAdviceOnlyForKeptRuns_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("advice");
        QTest::newRow("new") << "new" << false;
        QTest::newRow("open") << "open" << false;
        QTest::newRow("quit") << "quit" << false;
        QTest::newRow("relaunch") << "relaunch" << false;
        QTest::newRow("stop") << "stop" << true;
        QTest::newRow("own end") << "end" << true;
    }
    void bufferAdviceOnlyForKeptRuns()
    {
        QFETCH(QString, ending);
        QFETCH(bool, advice);
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", "5000");
        vgtest::AutoAnswer answer(QMessageBox::Ok);
        TestGui gui;
        delete gui.capture;
        gui.capture = new StdCapture(64 * 1024);
        const QString other = writeScript("in.other", "print OTHER\n");
        // A run that ends by itself: more than the capture holds, less than it and the
        // pipe hold together, then seconds of steps without output.
        if (ending == "end")
            setBuffer(gui, longLineFlood(50) + LJ_SETUP + "thermo 0\nrun 400\n");
        else // far more than the pipe and the capture hold together
            setBuffer(gui, longLineFlood(6000000));
        gui.editor->document()->setModified(false);
        gui.runBuffer();
        // Started after the capture: the share of this time is less than the time held.
        QElapsedTimer sinceStart;
        sinceStart.start();
        // No tick takes the output: the capture stays full for most of the run.
        gui.updateTimer->stop();
        if (ending == "end") {
            QVERIFY(waitForRunEnd(gui, 60000));
        } else {
            // The engine waits in a write to the full pipe. A stopped run is held for
            // 3 s first: the engine's and the window's ends, slow under load, count as
            // time not held, and the share must stay over the advice's threshold.
            const double heldSeconds = ending == "stop" ? 3.0 : 0.0;
            auto waited = [&] {
                const double use = gui.capture->getBufferUse();
                return stdoutPipeFull() && use >= 0.7
                    && use * double(sinceStart.elapsed()) / 1000 >= heldSeconds;
            };
            QDeadlineTimer held(60000);
            while (!waited() && !held.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const bool wasHeld = waited();

            OutputRescue rescue(*gui.capture);
            if (ending == "new") {
                gui.newDocument();
            } else if (ending == "open") {
                gui.openFile(other);
            } else if (ending == "quit") {
                gui.quit();
            } else if (ending == "relaunch") {
                // A new layout in the preferences; the relaunch is replaced, fails and returns.
                const RelaunchExecFunc oldExec = relaunchExec;
                const RelaunchExitFunc oldExit = relaunchExit;
                relaunchExec = [](const char *, char *const[]) { return -1; };
                relaunchExit = [](int) {};
                bool pressed = false;
                bool returned = false;
                answer.setHook([&](QWidget *w) {
                    auto *dialog = qobject_cast<QDialog *>(w);
                    if (!dialog || w->objectName() != "preferences") return false;
                    if (returned) dialog->reject();
                    if (pressed) return true;
                    pressed = true;
                    w->findChild<QRadioButton *>("layoutdocked")->setChecked(true);
                    QTimer::singleShot(0, dialog, [dialog, &returned] {
                        dialog->accept();
                        returned = true;
                    });
                    return true;
                });
                gui.preferences();
                answer.setHook({});
                relaunchExec = oldExec;
                relaunchExit = oldExit;
            } else {
                gui.stopRun();
                // Taken as the ticks take it, but not shown: the time the view needs for
                // it would thin out the engine's share of waiting.
                QDeadlineTimer deadline(60000);
                while (gui.wrapper.isRunning() && !deadline.hasExpired()) {
                    gui.capture->getChunk();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            const bool rescued = rescue.stop();
            QVERIFY(waitForRunEnd(gui, 60000));
            QVERIFY(wasHeld);
            QVERIFY(!rescued);
        }
        QStringList titles;
        for (const vgtest::SeenDialog &seen : answer.seen) titles << seen.title;
        QCOMPARE(titles.contains("VARNOK-GUI Warning: High I/O Buffer Usage"), advice);
        QCOMPARE(gui.statusLabel->text(), Cfg::STATUS_READY);
    }

    // A run's end that still drains a backlog of output can be thrown away by New: the
    // worker has ended and deleted itself meanwhile, and nothing may touch it.
    void newWhileTheEndDrains()
    {
        vgtest::AutoAnswer answer(QMessageBox::Ok);
        TestGui gui;
        setBuffer(gui, longLineFlood(5000));
        gui.editor->document()->setModified(false);
        gui.runBuffer();
        // No tick takes the output: all of it waits when the run ends (it fits the capture).
        gui.updateTimer->stop();
        QVERIFY(gui.runner);
        bool gone = false;
        connect(gui.runner, &QObject::destroyed, [&gone] { gone = true; });
        // One pass of events at a time: the end takes one tick's part of the backlog a
        // pass, so the worker is gone long before the backlog is.
        QDeadlineTimer deadline(120000);
        while (!gone && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!gone) QThread::msleep(1);
        }
        QVERIFY(gone);
        QVERIFY(gui.runInProgress());
        gui.newDocument();
        QVERIFY(waitForRunEnd(gui, 60000));
        QVERIFY(!gui.runner);
    }

    // Text typed during a run stays whole where it was typed, however the run ends: the
    // end marks the engine's last line without taking the cursor there.
    void typingAcrossTheRunEnd_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("run end") << "end";
        QTest::newRow("stop") << "stop";
        QTest::newRow("extend") << "extend";
        QTest::newRow("failure") << "failure";
    }
    void typingAcrossTheRunEnd()
    {
        QFETCH(QString, ending);
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", "2000");
        vgtest::AutoAnswer answer;
        TestGui gui;
        const QString rest = QString(LJ_SETUP) + (ending == "stop" ? "run 1000000\n" : "run 100\n")
                             + (ending == "failure" ? "no_such_command\n" : "");
        setBuffer(gui, "# notes\n" + rest);
        gui.runBuffer();
        if (ending == "extend") {
            QVERIFY(waitForRunEnd(gui));
            gui.lastExtend = 100;
            gui.extendRun();
        }
        QVERIFY(gui.runInProgress());
        QTest::keyClick(gui.editor, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(gui.editor, Qt::Key_End);
        QTest::keyClicks(gui.editor, " typed");
        if (ending == "stop") gui.stopRun();
        QVERIFY(waitForRunEnd(gui));
        QTest::keyClicks(gui.editor, " on");
        QCOMPARE(gui.editor->toPlainText(), "# notes typed on\n" + rest);
        QCOMPARE(gui.editor->textCursor().blockNumber(), 0);
        if (ending == "failure") {
            QCOMPARE(gui.statusLabel->text(), QString("Failed."));
            QCOMPARE(gui.editor->highlightLine, int(rest.count('\n')));
            QVERIFY(gui.editor->highlightError);
        } else {
            QCOMPARE(gui.statusLabel->text(), QString("Ready."));
        }
    }

    void extendRun()
    {
        vgtest::AutoAnswer answer;
        TestGui gui;
        setBuffer(gui, QString(LJ_SETUP) + "run 100\n");
        gui.runBuffer();
        QVERIFY(waitForRunEnd(gui));
        gui.lastExtend = 50;
        gui.extendRun();
        QCOMPARE(gui.statusLabel->text(), QString("Extending run by 50 steps ..."));
        QVERIFY(waitForRunEnd(gui));
        QCOMPARE(answer.count(), 1); // the step count question
        QCOMPARE(gui.statusLabel->text(), QString("Ready."));
        const QString log = logText(gui);
        QVERIFY(log.contains("\n========== Extending run by 50 steps ==========\n\n"));
        QVERIFY(log.indexOf("Extending run") < log.lastIndexOf("Loop time of"));
        QCOMPARE(gui.chartWindow->getStep(), qint64(150));
        QCOMPARE(gui.runCounter, 1);

        // Stop pressed before the worker reached the engine is not lost: the
        // extension's own "timer timeout off" comes after it.
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", "5000");
        gui.lastExtend = 1000000;
        gui.extendRun();
        gui.stopRun();
        QVERIFY(waitForRunEnd(gui, 60000));
        QCOMPARE(gui.statusLabel->text(), QString("Ready."));
        QVERIFY(gui.chartWindow->getStep() < 1000150);
    }

    // The charts start anew when the thermo columns change or the step goes back in
    // the middle of a run; the engine is slowed so that ticks see both parts.
    void chartsFollowThermoChanges()
    {
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", "2000");
        vgtest::AutoAnswer answer;
        TestGui gui;
        setBuffer(gui, QString(LJ_SETUP)
                           + "thermo_style custom step temp\nrun 100\n"
                             "thermo_style custom step temp press\nrun 100\n");
        gui.runBuffer();
        QVERIFY(waitForRunEnd(gui));
        QCOMPARE(chartNames(gui.chartWindow), QStringList({"Temp", "Press"}));
        // Temp was charted before the change too: its points now start after it.
        const auto &temp = gui.chartWindow->columns.front()->raw->points;
        QVERIFY(temp.size() >= 2);
        QVERIFY(temp.first().x() >= 100);
        QCOMPARE(temp.last().x(), 200.0);

        setBuffer(gui, QString(LJ_SETUP) + "run 100\nreset_timestep 0\nrun 50\n");
        gui.runBuffer();
        QVERIFY(waitForRunEnd(gui));
        for (const auto &column : gui.chartWindow->columns) {
            QVERIFY(!column->raw->points.isEmpty());
            QCOMPARE(column->raw->points.last().x(), 50.0);
        }
        QCOMPARE(answer.count(), 0);
    }

    // A run far faster than the chart ticks: every thermo row it prints reaches the
    // charts and their export, the step-0 row of the hot start included, whether ticks
    // come during the run or none comes before its end.
    void chartsHoldEveryRow_data()
    {
        QTest::addColumn<bool>("ticks");
        QTest::newRow("ticks during the run") << true;
        QTest::newRow("no tick before the end") << false;
    }

    void chartsHoldEveryRow()
    {
        QFETCH(bool, ticks);
        vgtest::AutoAnswer answer;
        TestGui gui;
        setBuffer(gui, QString(vgtest::ljMeltInput(vgtest::ljMeltCube(
                           5, "velocity all create 3.0 87287 loop geom",
                           "neighbor 0.3 bin\nneigh_modify every 20 delay 0 check no\nfix 1 all nve\n"
                           "thermo_style custom step temp pe etotal press\nthermo 25\nrun 1000\n"))));
        gui.runBuffer();
        if (!ticks) QVERIFY(gui.runner->wait(QDeadlineTimer(120000)));
        QVERIFY(waitForRunEnd(gui));
        QCOMPARE(gui.statusLabel->text(), QString("Ready."));

        QList<double> printed;
        const QRegularExpression row("^\\s*(\\d+)(\\s+\\S+){4}$", QRegularExpression::MultilineOption);
        for (const QRegularExpressionMatch &m : row.globalMatch(logText(gui))) printed << m.captured(1).toDouble();
        QCOMPARE(printed.size(), 41);
        QCOMPARE(printed.first(), 0.0);
        for (const auto &column : gui.chartWindow->columns) {
            QList<double> charted;
            for (const QPointF &p : column->raw->points) charted << p.x();
            QCOMPARE(charted, printed);
        }
        const QStringList csv = writePlotCsv(gui.chartWindow->chartsToPlotData(), EXPORT_EXACT_COLUMNS)
                                    .split('\n', Qt::SkipEmptyParts);
        QList<double> exported;
        for (const QString &line : csv.mid(1)) exported << line.section(',', 0, 0).toDouble();
        QCOMPARE(exported, printed);
        QVERIFY(!logText(gui).contains("[the charts miss"));
        QCOMPARE(answer.count(), 0);
    }

    // More rows between two ticks than the engine keeps: the charts take the newest
    // it kept, in a bounded amount, and the output view says that rows are missing.
    void chartsBehindTheEngine()
    {
        vgtest::AutoAnswer answer;
        TestGui gui;
        setBuffer(gui, QString(vgtest::ljMeltInput(vgtest::ljMeltCube(1, {}, "thermo 1\nrun 20000\n"))));
        gui.runBuffer();
        QVERIFY(gui.runner->wait(QDeadlineTimer(120000)));
        QVERIFY(waitForRunEnd(gui));
        const auto &points = gui.chartWindow->columns.front()->raw->points;
        QVERIFY(points.size() > 1000 && points.size() < 20001);
        QCOMPARE(points.last().x(), 20000.0);
        QCOMPARE(points.first().x(), 20001.0 - double(points.size()));
        // Steps 0 to the first kept one went: the engine's row numbers count them.
        QCOMPARE(
            logText(gui).count(QString("[the charts miss thermo rows before step %1 (%1 rows): ")
                                   .arg(points.first().x())),
            1);
        QCOMPARE(logText(gui).count("[the charts miss thermo rows"), 1);
        QCOMPARE(gui.chartWindow->missingRows().size(), 1);
        QCOMPARE(answer.count(), 0);
    }

    // Rows lost between readings: every gap gets its own note with its first and last
    // missing step, and the chart window knows each. The test holds the engine's thermo
    // lock, where the engine waits before its next row, and reads in place of the ticks,
    // letting the engine print more rows than it keeps between two readings.
    void chartsNameEveryGap()
    {
        vgtest::AutoAnswer answer;
        TestGui gui;
        setBuffer(gui,
                  QString(vgtest::ljMeltInput(vgtest::ljMeltCube(1, {}, "thermo 1\nrun 80000\n"))));
        VarnokWrapper &engine = gui.wrapper;
        const auto *serial = static_cast<const qint64 *>(engine.lastThermo("serial", 0));
        QVERIFY(serial);
        auto counter = [serial] { return __atomic_load_n(serial, __ATOMIC_ACQUIRE); };
        struct Held { // a failed check must not leave the engine waiting for the lock
            VarnokWrapper &engine;
            bool held = false;
            void take(bool on)
            {
                if (on != held) engine.lastThermo(on ? "lock" : "unlock", 0);
                held = on;
            }
            ~Held() { take(false); }
        } lock{engine};
        // Lets the engine print until its counter reaches `target`, then stops it.
        auto runTo = [&](qint64 target) {
            lock.take(false);
            QDeadlineTimer deadline(120000);
            while (counter() < target && !deadline.hasExpired())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            lock.take(true);
            return counter() >= target;
        };
        const qint64 start = counter();
        gui.runBuffer();
        gui.updateTimer->stop();
        QVERIFY(runTo(start + 60));
        gui.logUpdate();
        for (int reading = 0; reading < 2; ++reading) {
            QVERIFY(runTo(gui.rowSerial + 16384 + 60));
            gui.logUpdate();
        }
        lock.take(false);
        QVERIFY(waitForRunEnd(gui));

        // The gaps in the charted steps, each named once.
        const auto &points = gui.chartWindow->columns.front()->raw->points;
        QCOMPARE(points.last().x(), 80000.0);
        QStringList gaps;
        qint64 next = 0;
        for (const QPointF &p : points) {
            const qint64 step = qint64(p.x());
            if (step > next && next == 0)
                gaps << QString("before step %1 (%1 rows)").arg(step);
            else if (step > next)
                gaps << QString("from step %1 to step %2 (%3 rows)")
                            .arg(next)
                            .arg(step - 1)
                            .arg(step - next);
            next = step + 1;
        }
        QVERIFY2(gaps.size() >= 2, qPrintable(gaps.join(", ")));
        const QString log = logText(gui);
        for (const QString &gap : gaps)
            QCOMPARE(log.count("[the charts miss thermo rows " + gap
                               + ": VARNOK printed them faster than they could be taken]"),
                     1);
        QCOMPARE(log.count("[the charts miss thermo rows"), gaps.size());
        QStringList noted;
        for (const ThermoGap &gap : gui.chartWindow->missingRows()) noted << thermoGapText(gap);
        QCOMPARE(noted, gaps);
        QCOMPARE(answer.count(), 0);
    }

    // Steps beyond the 32-bit range reach the charts intact.
    // The chart window's engine values are read before the worker runs: a second run of
    // an input shows the units its first run set, whatever the worker is doing.
    void chartUnitsReadBeforeLaunch()
    {
        vgtest::AutoAnswer answer;
        TestGui gui;
        setBuffer(gui, QString(LJ_SETUP).replace("units lj", "units real") + "thermo_modify norm yes\nrun 0\n");
        gui.runBuffer();
        QVERIFY(waitForRunEnd(gui));
        for (int i = 0; i < 3; ++i) {
            gui.runBuffer();
            QCOMPARE(gui.chartWindow->unitsText(), QString("real"));
            QVERIFY(gui.chartWindow->normChecked());
            QVERIFY(waitForRunEnd(gui));
        }
        QCOMPARE(answer.count(), 0);
    }

    // A relaunch during a run ends the capture first: the new program must not start
    // with standard output on a pipe whose reader goes away with this process.
    void relaunchDuringCapture()
    {
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", "5000");
        struct stat before;
        QVERIFY(fstat(1, &before) == 0);
        vgtest::AutoAnswer answer;
        TestGui gui;
        setBuffer(gui, QString(LJ_SETUP) + "run 1000000\n");
        gui.runBuffer();
        QVERIFY(gui.capture->ok);
        struct stat during;
        QVERIFY(fstat(1, &during) == 0);
        QVERIFY(during.st_ino != before.st_ino || during.st_dev != before.st_dev);
        const RelaunchExecFunc oldExec = relaunchExec;
        relaunchExec = recordingExec;
        relaunchApplication();
        relaunchExec = oldExec;
        QCOMPARE(stdoutAtExec.st_dev, before.st_dev);
        QCOMPARE(stdoutAtExec.st_ino, before.st_ino);
        gui.stopRun();
        QVERIFY(waitForRunEnd(gui));
    }

    void bigSteps()
    {
        vgtest::AutoAnswer answer;
        TestGui gui;
        setBuffer(gui, QString(LJ_SETUP) + "reset_timestep 4000000000\nrun 20\n");
        gui.runBuffer();
        QVERIFY(waitForRunEnd(gui));
        QCOMPARE(gui.statusLabel->text(), QString("Ready."));
        QCOMPARE(gui.chartWindow->getStep(), qint64(4000000020));
    }

    void extendWithoutSystem()
    {
        vgtest::AutoAnswer answer;
        TestGui gui;
        gui.extendRun();
        QCOMPARE(answer.count(), 1);
        QVERIFY(answer.seen[0].text.startsWith("Cannot extend a run without a system state."));
        QVERIFY(!gui.runInProgress());
    }

    // A restart file written to a path that needs quoting, and its inspection in three
    // views that leaves no file behind.
    void restartFiles()
    {
        vgtest::AutoAnswer answer;
        TestGui gui;
        setBuffer(gui, QString(LJ_SETUP) + "run 20\n");
        gui.runBuffer();
        QVERIFY(waitForRunEnd(gui));

        const QString dir = work.filePath("it's a dir");
        QVERIFY(QDir().mkpath(dir));
        gui.writeRestartTo(dir + "/melt");
        const QString restart = dir + "/melt.restart";
        QCOMPARE(gui.statusLabel->text(), "Wrote restart file " + restart);
        QFile file(restart);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(16), QByteArray("VarnoK RestartT\0", 16));
        file.close();

        const QStringList filesBefore = filesBelow(dir);
        const QStringList foldersBefore = inspectFolders();
        gui.inspectFile(restart);
        QCOMPARE(answer.count(), 0);
        QVERIFY(!gui.inspectList.isEmpty());
        const VarnokGui::InspectData *views = gui.inspectList.last();
        QVERIFY(views->infoView && views->dataView && views->imageView);
        QVERIFY(views->dataView->toPlainText().contains("Atoms"));
        QVERIFY(!views->infoView->toPlainText().isEmpty());
        QCOMPARE(filesBelow(dir), filesBefore);
        QCOMPARE(inspectFolders(), foldersBefore);

        // Damaged and foreign files are reported, and open no views.
        QByteArray head;
        QVERIFY(file.open(QIODevice::ReadOnly));
        head = file.read(40);
        file.close();
        const QString truncated = writeScript("cut.restart", head);
        const QString foreign = writeScript("in.text", "units lj\n");
        gui.inspectFile(truncated);
        gui.inspectFile(foreign);
        QCOMPARE(answer.count(), 2);
        QVERIFY(answer.seen[0].text.startsWith("Cannot read restart file " + truncated));
        QCOMPARE(answer.seen[1].text, "File " + foreign + " is not a VARNOK restart file.");
        QCOMPARE(inspectFolders(), foldersBefore);

        // A very large file asks first; No leaves it alone.
        {
            QFile big(work.filePath("big.restart"));
            QVERIFY(big.open(QIODevice::WriteOnly));
            big.write(QByteArray("VarnoK RestartT\0", 16));
            QVERIFY(big.resize(262144001)); // sparse: takes no room
        }
        answer.setButton(QMessageBox::No);
        gui.inspectFile(work.filePath("big.restart"));
        answer.setButton(QMessageBox::Ok);
        QCOMPARE(answer.count(), 3);
        QCOMPARE(answer.seen[2].title, QString("  Warning:  Large Restart File  "));
        QVERIFY(!gui.inspectList.last()->infoView);
        QFile::remove(work.filePath("big.restart"));

        // From the menu through the file question.
        vgtest::answerFileDialog(answer, restart);
        gui.inspect();
        for (qsizetype i = 3; i < answer.count(); ++i) QCOMPARE(answer.seen[i].className, QString("QFileDialog"));
        QVERIFY(gui.inspectList.last()->imageView);
    }

    void restartWithoutSystem()
    {
        vgtest::AutoAnswer answer;
        TestGui gui;
        gui.writeRestart();
        QCOMPARE(answer.count(), 1);
        QVERIFY(answer.seen[0].text.startsWith("Cannot write a restart file without a system state."));
    }

    // The outside viewer gets the loader script and a uniquely named data file, also for
    // an unnamed buffer; a program not on PATH is not offered.
    void outsideViewers()
    {
        vgtest::PathFixture path;
        path.addRecorder("vmd");
        path.isolate({"/usr/bin", "/bin"});
        vgtest::AutoAnswer answer;
        TestGui gui;
        QAction *vmd = findAction(gui.runMenu, "View in VM&D");
        QAction *ovito = findAction(gui.runMenu, "View in &OVITO");
        QVERIFY(vmd && vmd->isEnabled());
        QVERIFY(ovito && !ovito->isEnabled());

        // Without a system the viewer starts empty and nothing is written.
        // Output-view spool files of tests running beside this one come and go.
        const auto viewerFiles = [] {
            QStringList files = QDir::temp().entryList({"varnok-gui-*", "tmp-loader*"});
            files.removeIf([](const QString &name) { return name.startsWith("varnok-gui-log-"); });
            return files;
        };
        const QStringList tempBefore = viewerFiles();
        vmd->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(path.recordedArgs("vmd").contains("--end--"), 30000);
        QCOMPARE(path.recordedArgs("vmd"), QStringList({"--end--"}));
        QCOMPARE(viewerFiles(), tempBefore);
        QFile::remove(path.dir() + "/vmd.args");

        setBuffer(gui, QString(LJ_SETUP) + "run 0\n");
        gui.runBuffer();
        QVERIFY(waitForRunEnd(gui));
        QVERIFY(gui.file().isEmpty());
        vmd->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(path.recordedArgs("vmd").contains("--end--"), 30000);
        QStringList args = path.recordedArgs("vmd");
        QCOMPARE(args.size(), 3);
        QCOMPARE(args[0], QString("-e"));
        QFile loader(args[1]);
        QVERIFY(loader.open(QIODevice::ReadOnly));
        const QString script = QString::fromLocal8Bit(loader.readAll());
        const QRegularExpressionMatch data =
            QRegularExpression("topo readvarnokdata \\{([^}]*)\\}").match(script);
        QVERIFY(data.hasMatch());
        const QString dataPath = data.captured(1);
        QVERIFY(QFileInfo(dataPath).fileName().startsWith("varnok-gui-"));
        QCOMPARE(QFileInfo(dataPath).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QVERIFY(script.contains("file delete {" + dataPath + "} {" + args[1] + "}"));
        QFile dataFile(dataPath);
        QVERIFY(dataFile.open(QIODevice::ReadOnly));
        QVERIFY(dataFile.readAll().contains("Atoms"));

        // A second launch does not reuse the first one's files.
        vmd->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(path.recordedArgs("vmd").count("--end--") == 2, 30000);
        args = path.recordedArgs("vmd");
        QVERIFY(args[4] != args[1]);
        QCOMPARE(answer.count(), 0);
        for (const QString &file : {dataPath, args[1], args[4]}) QFile::remove(file);
        for (QProcess *process : gui.findChildren<QProcess *>()) process->waitForFinished(30000);
    }

    void lintBeforeRun()
    {
        QSettings().setValue(Keys::LINTCHECK, true);
        vgtest::AutoAnswer answer(QMessageBox::No);
        TestGui gui;
        setBuffer(gui, "units lj\natom_style atomic\nbogus_command 1\nprint done\n");
        gui.runBuffer();
        QVERIFY(!gui.runInProgress());
        QCOMPARE(gui.runCounter, 0);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen[0].title, QString("  VARNOK-GUI - Input Check  "));
        QVERIFY(answer.seen[0].text.contains("Do you want to run the input anyway?"));
        QCOMPARE(gui.editor->highlightLine, 2);
        QVERIFY(gui.editor->highlightError);
        QCOMPARE(gui.editor->textCursor().blockNumber(), 2);

        // Yes runs it anyway; the engine then fails on that line.
        answer.setButton(QMessageBox::Yes);
        gui.runBuffer();
        QVERIFY(waitForRunEnd(gui));
        QCOMPARE(gui.runCounter, 1);
        QCOMPARE(gui.statusLabel->text(), QString("Failed."));

        // From the menu: a clean buffer removes the mark.
        setBuffer(gui, "units lj\n");
        gui.checkInput();
        QCOMPARE(answer.seen.last().text, QString("No problems found."));
        QCOMPARE(gui.editor->highlightLine, int(CodeEditor::NO_LINE));
    }

    // Values with blanks and quotes reach the engine as the user typed them.
    void variableValues()
    {
        vgtest::AutoAnswer answer;
        TestGui gui;
        setBuffer(gui, "variable a index 1\nprint \"A=${a}\"\nnext a\nprint \"A2=${a}\"\n"
                       "print \"M=${msg}\"\n");
        gui.refreshVariables();
        QCOMPARE(gui.variables.size(), 2);
        gui.variables[0].value = "2 3";
        gui.variables[1].value = "it's";
        // A value no quote of the engine can hold is left out, and said so.
        gui.variables.append({"bad", "x'\"\"\"", QString()});
        QCOMPARE(gui.presetVariableNames(), QStringList({"gui_run", "a", "msg"}));
        gui.runBuffer();
        QVERIFY(waitForRunEnd(gui));
        QCOMPARE(gui.statusLabel->text(), QString("Ready."));
        const QString log = logText(gui);
        QVERIFY(log.contains("A=2\n"));
        QVERIFY(log.contains("A2=3\n"));
        QVERIFY2(log.contains("M=it's"), qPrintable(log.right(200)));
        QVERIFY(log.contains("[the value of variable bad cannot be passed to VARNOK and was not set]"));
        // Earlier runs' variables are gone before the next run starts.
        gui.clearVariables();
        QCOMPARE(gui.wrapper.idCount("variable"), 0);
    }

    // The values of an index line with a comment reach the engine as the script says
    // them: a next/jump sweep runs once per value, and never over the comment's words.
    void indexSweepWithComment()
    {
        vgtest::AutoAnswer answer;
        TestGui gui;
        const QString path = writeScript("in.sweep", "variable T index 300 400 # two temperatures\n"
                                                     "print \"SWEEP=${T}\"\n"
                                                     "next T\n"
                                                     "jump SELF\n");
        gui.openFile(path);
        gui.refreshVariables();
        QCOMPARE(gui.variables.size(), 1);
        gui.runFile();
        QVERIFY(waitForRunEnd(gui));
        // Whole lines: the last one may end the view without a line feed.
        const QStringList lines = logText(gui).split('\n');
        QCOMPARE(lines.filter("SWEEP=").size(), 2);
        QVERIFY(lines.contains("SWEEP=300"));
        QVERIFY(lines.contains("SWEEP=400"));
        QCOMPARE(answer.count(), 0);
    }

    // Accepted values close the instance, but only after the worker has stopped.
    void acceptedVariablesDuringRun()
    {
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", "5000");
        vgtest::AutoAnswer answer;
        TestGui gui;
        setBuffer(gui, QString(LJ_SETUP) + "variable n index 5\nrun 1000000\n");
        gui.runBuffer();
        QTRY_VERIFY_WITH_TIMEOUT(gui.chartWindow && !gui.chartWindow->columns.empty(), 60000);
        // Cancel on the question about the run keeps the run and the old values.
        answer.setHook(answerByText({{"VARNOK is still running", QMessageBox::Cancel}}));
        gui.editVariables();
        QCOMPARE(answer.count(), 2);
        QCOMPARE(answer.seen[0].title, QString("VARNOK-GUI - Set Variables"));
        QVERIFY(answer.sawText("VARNOK is still running"));
        QVERIFY(gui.wrapper.isRunning());
        QVERIFY(gui.engineOpen());
        answer.setHook(answerByText({{"VARNOK is still running", QMessageBox::Ok}}));
        gui.editVariables();
        QCOMPARE(answer.count(), 4);
        QVERIFY(!gui.engineOpen());
        QVERIFY(!gui.runner);
        QCOMPARE(gui.variables.size(), 1);
        QCOMPARE(gui.variables[0].name, QString("n"));
        // The run is wound up by its own end, without an error.
        QVERIFY(waitForRunEnd(gui));
        QCOMPARE(gui.statusLabel->text(), QString("Ready."));
        QCOMPARE(answer.count(), 4);
        // Rejected: nothing changes, the next run's instance stays open.
        QVERIFY(gui.variables[0].value == "5");
        gui.startVarnok();
        answer.setAcceptDialogs(false);
        gui.editVariables();
        QVERIFY(gui.engineOpen());
    }

    void snapshot()
    {
        vgtest::AutoAnswer answer;
        TestGui gui;
        // Without a system the buffer up to its first run sets one up; its dumps go.
        setBuffer(gui, QString(LJ_SETUP) + "dump d1 all image 50 'never.*.ppm' type type\nrun 100\n");
        gui.editor->moveCursor(QTextCursor::End);
        const int cursor = gui.editor->textCursor().position();
        gui.renderImage();
        QCOMPARE(answer.count(), 0);
        QVERIFY(gui.imageWindow);
        // The viewer shows the engine's picture of the system.
        QCOMPARE(gui.imageWindow->currentImage().size(), QSize(600, 600));
        QVERIFY(gui.wrapper.extractSetting("box_exist") != 0);
        QCOMPARE(gui.wrapper.idCount("dump"), 0);
        QCOMPARE(gui.editor->textCursor().position(), cursor);
        QVERIFY(gui.windowLayout->isVisible(ViewSlot::Image));

        // A set-up that fails is reported with the engine's message shown literally.
        gui.startVarnok();
        gui.wrapper.command("clear");
        setBuffer(gui, "units lj\nbogus <x>\nrun 0\n");
        gui.renderImage();
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen[0].text, QString("VARNOK failed to create the image:"));
        QVERIFY(answer.seen[0].informative.contains("bogus &lt;x&gt;"));

        // Nothing that creates a box.
        setBuffer(gui, "units lj\nprint hello\n");
        gui.renderImage();
        QCOMPARE(answer.count(), 2);
        QCOMPARE(answer.seen[1].text,
                 QString("Cannot create snapshot image from an input not creating a system box"));
    }

    // A capture that failed its self-test says so in the output view; the run still runs.
    void captureReports()
    {
        vgtest::AutoAnswer answer;
        TestGui gui;
        gui.capture->ok = false;
        gui.capture->error = "pipe trouble";
        setBuffer(gui, "units lj\n");
        gui.runBuffer();
        QVERIFY(waitForRunEnd(gui));
        QCOMPARE(gui.statusLabel->text(), QString("Ready."));
        QVERIFY(logText(gui).contains("[VARNOK output cannot be captured: pipe trouble]\n"));
        QVERIFY(!logText(gui).contains("[VARNOK output will not be shown"));
        QCOMPARE(answer.count(), 0);
    }

    void engineCannotOpen()
    {
        qputenv("VARNOK_ENGINE_FAIL_OPEN", "1");
        vgtest::AutoAnswer answer;
        TestGui gui;
        QVERIFY(!gui.engineOpen());
        const int seen = answer.count();
        setBuffer(gui, "units lj\n");
        gui.runBuffer();
        QCOMPARE(gui.statusLabel->text(), QString("Failed."));
        QVERIFY(gui.progressBar->isHidden());
        QVERIFY(gui.cpuLabel->isHidden());
        QVERIFY(!gui.dirLabel->isHidden());
        QVERIFY(!gui.runInProgress());
        QCOMPARE(gui.runCounter, 0);
        QCOMPARE(answer.count(), seen + 1);
        QVERIFY(answer.seen.last().text.contains("Error launching VARNOK:"));
    }

    // Almost a megabyte (the engine's longest line) without a line end passes through
    // the capture whole; the engine never waited for it, so no buffer warning comes.
    // A run printing long lines far faster than one tick takes them: the output view
    // ends with the last of them, and the saved log has every one, in order.
    void floodOfLongLines()
    {
        const QString xs(2000, 'X');
        vgtest::AutoAnswer answer;
        TestGui gui;
        setBuffer(gui, longLineFlood(3000));
        gui.runBuffer();
        QVERIFY(waitForRunEnd(gui));
        QCOMPARE(gui.statusLabel->text(), QString("Ready."));
        const QStringList shown = logText(gui).split('\n', Qt::SkipEmptyParts);
        QVERIFY(shown.size() > 100);
        QCOMPARE(shown.last(), xs + " 3000");
        QCOMPARE(shown.at(shown.size() - 100), xs + " 2901");

        QVERIFY(gui.logWindow->saveToFile(work.filePath("flood.log")));
        QFile saved(work.filePath("flood.log"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        int next = 1;
        for (const QByteArray &line : saved.readAll().split('\n'))
            if (line.startsWith("XXXX"))
                QCOMPARE(line, (xs + " " + QString::number(next++)).toUtf8());
        QCOMPARE(next, 3001);
        QCOMPARE(answer.count(), 0);
    }

    void megabyteWithoutLineEnd()
    {
        QByteArray script = "variable s0 string 0123456789abcde\n";
        for (int i = 1; i <= 16; ++i)
            script += QString("variable s%1 string ${s%2}${s%2}\n").arg(i).arg(i - 1).toLatin1();
        script += "print \"<${s16}>\"\n";
        vgtest::AutoAnswer answer;
        TestGui gui;
        setBuffer(gui, QString::fromLatin1(script));
        gui.runBuffer();
        QVERIFY(waitForRunEnd(gui));
        QCOMPARE(gui.statusLabel->text(), QString("Ready."));
        const QString log = logText(gui);
        const int start = log.indexOf('<');
        const int end = log.indexOf('>');
        QVERIFY(start >= 0);
        // The view may show an overlong line in pieces; no character may be lost.
        QString between = log.mid(start + 1, end - start - 1);
        between.remove('\n');
        QCOMPARE(between.size(), 15 << 16);
        QCOMPARE(answer.count(), 0);
    }
};

VG_TEST_MAIN(TestRun)
#include "tst_run.moc"
