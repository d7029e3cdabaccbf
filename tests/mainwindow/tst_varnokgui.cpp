// The main window in the individual-windows layout with the real engine library:
// start-up, menus, documents, engine start arguments, about box and hand-offs.
#include "mainwindow/varnokgui.h"

#include "charts/chartwindow.h"
#include "core/constants.h"
#include "core/layoutmode.h"
#include "core/relaunch.h"
#include "core/settings.h"
#include "core/shortcutregistry.h"
#include "editor/codeeditor.h"
#include "editor/highlighter.h"
#include "mainwindow/aboutdialog.h"
#include "mainwindow/windowlayout.h"
#include "output/commandwindow.h"
#include "output/fileviewer.h"
#include "output/logwindow.h"
#include "slideshow/slideshow.h"
#include "snapshot/imageviewer.h"
#include "tests/support/ljmelt.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

// Widens access to two members of VarnokGui for the tests. file() returns currentFile as the
// window stores it, a bare name such as "test.vnk" rather than a path. setOpenProgressDelay sets
// how long an open must last before its progress dialog shows.
class TestGui : public VarnokGui
{
public:
    using VarnokGui::VarnokGui;
    QString file() const { return currentFile; }
    // largeFileProgress passes 0 so that the dialog appears during any real read, and an hour so
    // that it never appears while the test runs.
    void setOpenProgressDelay(int ms) { openProgressDelayMs = ms; }
};

// Answers the file dialogs with `path` (empty: cancels them) and records each dialog's
// title and proposed file as "title|proposal".
void answerAndRecord(vgtest::AutoAnswer &answer, const QString &path, QStringList &asked)
{
    // Both values are held through shared pointers so that they outlive this function and stay the
    // same across every call of the hook. current remembers which dialog was already recorded, and
    // attempts counts failed fills.
    auto current = std::make_shared<QPointer<QFileDialog>>();
    auto attempts = std::make_shared<int>(0);
    // asked is captured by reference, so the caller's list must live as long as the AutoAnswer can
    // still call this hook; each test keeps both in the same scope.
    answer.setHook([path, &asked, current, attempts](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (!dialog) return false;
        // The title and proposal are recorded only when a different dialog comes in. A hook called
        // again for the same dialog, after a failed fill, adds nothing. A deleted dialog turns the
        // QPointer null, so a later dialog never compares equal to it.
        if (*current != dialog) {
            *current = dialog;
            // This is read before anything is filled in, so selectedFiles still holds the dialog's
            // own proposal, such as the folder's "varnok.vnk" in saveNamesAndNewline.
            asked << dialog->windowTitle() + "|" + dialog->selectedFiles().value(0);
        }
        if (path.isEmpty()) dialog->reject();
        else if (!vgtest::fillAndAcceptFileDialog(dialog, path) && ++*attempts > 1000) dialog->reject();
        // True marks the widget as handled by this hook. Every file dialog is handled, whether it
        // was accepted, rejected or left for another try.
        return true;
    });
}

// Reads the file as UTF-8 text. An unreadable or absent file gives the marker "<missing>" instead
// of an empty string, so a comparison with any expected text fails visibly.
QString readAll(const QString &path)
{
    QFile f(path);
    // The marker also matters to engineStarts: with no log file the split gives the single entry
    // "<missing>", not an empty list.
    if (!f.open(QIODevice::ReadOnly)) return QString("<missing>");
    return QString::fromUtf8(f.readAll());
}

// QVERIFY inside a void helper returns only from the helper. A failed open is logged as a failure,
// but the calling test goes on to its next line.
void writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    // Opening WriteOnly truncates an existing file, so the file ends up holding exactly `text`.
    // Binary content such as "ab\0cd" keeps its length because the QByteArray carries its size.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Replaces the buffer the way typing does, so that it counts as modified.
void typeText(VarnokGui &gui, const QString &text)
{
    // The replacement goes through the editor's cursor as an edit. That sets the document's
    // modified flag and ends the banner state, whereas the tests that want an unmodified buffer
    // call setModified(false) afterwards.
    gui.editor->selectAll();
    gui.editor->insertPlainText(text);
}

// The comparison is exact and includes the '&' mnemonic, so callers pass "&Quit", not "Quit". It
// returns null when no entry matches; menus relies on that for "&Next Panel", and any caller that
// dereferences the result needs the entry to exist.
QAction *findAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

// The entries of a menu in order: "text|shortcut", or "-" for a separator.
QStringList menuEntries(QMenu *menu)
{
    // An action without a shortcut gives "text|" with nothing after the bar. NativeText spells the
    // sequence as the platform shows it, and the expected lists in menus use the spelled-out form
    // such as "Ctrl+Shift+S".
    QStringList entries;
    for (QAction *action : menu->actions())
        entries << (action->isSeparator() ? QString("-")
                                          : action->text() + "|" + action->shortcut().toString(QKeySequence::NativeText));
    return entries;
}

// -1 means that no exit was requested. init resets it before each test, and engineTooOld expects 1
// after an incompatible engine.
int exitStatus = -1;
// This is installed as the program's exit and as the relaunch's exit, so a requested exit only
// records its status and the test process keeps running.
void recordExit(int status)
{
    exitStatus = status;
}

// The relaunch seam: the arguments after the program name, per call.
QList<QStringList> relaunches;
// This stands in for the relaunch exec. It returns -1 as exec does when it fails, so the window
// carries on after the recorded call, and the tests can then inspect it.
int recordRelaunch(const char *, char *const argv[])
{
    QStringList args;
    // argv must end with a null pointer, as exec argument arrays do. Index 0, the program name, is
    // skipped; layoutRelaunchAsksFirst expects just the file path in each entry.
    for (int i = 1; argv[i]; ++i) args << QString::fromLocal8Bit(argv[i]);
    relaunches << args;
    return -1;
}

// Chooses the layout `button` in Preferences and presses OK. A relaunch it asks for is
// declined by cancelling the question about the buffer's changes, so the buffer must
// have some. Returns the texts of the boxes shown.
QStringList chooseLayoutDecliningRelaunch(VarnokGui &gui, const QString &button)
{
    // asked collects the main text of each message box in the order shown. pressed makes sure the
    // radio button is set and OK is scheduled only once, even if the hook sees the preferences
    // dialog again.
    QStringList asked;
    bool pressed = false;
    vgtest::AutoAnswer answer;
    answer.setHook([&](QWidget *w) {
        // The dialog is recognised by its object name "preferences", not by its class, so any
        // QDialog with that name would be treated the same way.
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && w->objectName() == "preferences") {
            if (pressed) return true;
            pressed = true;
            // The named radio button must exist in the dialog; the callers pass "layoutdocked" or
            // "layoutwindows".
            w->findChild<QRadioButton *>(button)->setChecked(true);
            // OK from the event loop, so that its boxes are answered here too.
            QTimer::singleShot(0, dialog, [dialog] { dialog->accept(); });
            return true;
        }
        // Widgets that are neither the preferences dialog nor a message box are left unhandled.
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box) return false;
        // Only the main text is recorded, not the informative part. In
        // layoutBackAfterDeclinedRelaunch the first entry is "The window layout was changed."
        // (answered Ok) and the second is the buffer question (answered Cancel), giving two
        // entries.
        asked << box->text();
        // Cancel keeps the unsaved buffer and with it the program.
        box->button(box->text().contains("has changes") ? QMessageBox::Cancel : QMessageBox::Ok)
            ->click();
        return true;
    });
    // All answering happens inside this call while the dialog runs, so asked is complete when
    // preferences() returns.
    gui.preferences();
    return asked;
}

// Engine-related environment that each test sets anew.
const char *const ENGINE_ENV[] = {"VARNOK_ENGINE_PACKAGES", "VARNOK_ENGINE_FAIL_OPEN",
                                  "VARNOK_ENGINE_VERSION", "VARNOK_ENGINE_GIT_BRANCH",
                                  "OMP_NUM_THREADS", "https_proxy"};

} // namespace

// Each test runs with `work` as the process folder. argvLog names the file where the engine writes
// one line per start, so tests can count and compare starts.
class TestVarnokGui : public QObject
{
    Q_OBJECT

    QTemporaryDir work;
    QString argvLog;

    // Splits the log into one entry per start and drops empty lines. init deletes the log before
    // each test, so only the current test's starts are counted.
    QStringList engineStarts() const { return readAll(argvLog).split('\n', Qt::SkipEmptyParts); }

private slots:
    // Runs once before all tests. forceLayout(false) puts the windows in the individual-windows
    // layout that startUp and menus expect. viewsFollowLayoutOnScreen changes that and restores it
    // through the same call.
    void initTestCase()
    {
        forceLayout(false);
        argvLog = work.filePath("argv.log");
        // This must be set before any window is built, so that every engine start, including one
        // in a child process, writes its arguments to the log.
        qputenv("VARNOK_ENGINE_ARGV_LOG", argvLog.toLocal8Bit());
        // The three seams are set once for the whole run. No exit or relaunch requested by the
        // window can end or replace the test process.
        VarnokGui::exitProgram = recordExit;
        relaunchExec = recordRelaunch;
        relaunchExit = recordExit;
    }

    // QtTest runs this before each test function and each data row. Settings, engine variables,
    // the argument log, the process folder and the recorded exit and relaunches are all reset, so
    // no row sees another row's leftovers.
    void init()
    {
        vgtest::clearSettings();
        for (const char *name : ENGINE_ENV) qunsetenv(name);
        QFile::remove(argvLog);
        // Several tests move the process folder, for example openRules to the opened file's folder
        // and startFolder to "/". Later tests build paths relative to work.
        QDir::setCurrent(work.path());
        exitStatus = -1;
        relaunches.clear();
    }

    void startUp()
    {
        vgtest::AutoAnswer answer;
        // The AutoAnswer is created before the window so that it would catch any box shown during
        // construction; a count of 0 proves there was none.
        TestGui gui;
        QVERIFY(gui.isVisible());
        QCOMPARE(answer.count(), 0);
        QCOMPARE(gui.windowTitle(), QString("VARNOK-GUI - Editor - *unknown*"));
        QSettings settings;
        // A fresh store gets both font families and sizes written at start-up, and the general
        // size is stored positive.
        for (const QString &key : {Keys::ALLFAMILY, Keys::ALLSIZE, Keys::MONOFAMILY, Keys::MONOSIZE})
            QVERIFY2(settings.contains(key), qPrintable(key));
        QVERIFY(settings.value(Keys::ALLSIZE).toInt() > 0);
        // Banner state until the first change.
        QVERIFY(gui.editor->toPlainText().startsWith("# When using VARNOK-GUI in your project"));
        QVERIFY(gui.editor->styleSheet().contains("varnok-gui-banner.png"));
        QVERIFY(!gui.editor->document()->isModified());
        gui.editor->insertPlainText("units lj\n");
        QCOMPARE(gui.windowTitle(), QString("VARNOK-GUI - Editor - *unknown* - *modified*"));
        QVERIFY(gui.editor->styleSheet().isEmpty());
        // Engine open with the base arguments and the engine icon shown.
        QVERIFY(gui.engineOpen());
        QVERIFY(!gui.engineIcon->isHidden());
        // baseArgs holds only the words every start shares. engineArguments shows that accelerator
        // words are added to the logged start while baseArgs stays unchanged.
        QCOMPARE(gui.baseArgs, (QList<QByteArray>{"VARNOK-GUI", "-log", "none"}));
        QCOMPARE(gui.dirLabel->text(), " Directory: " + QDir::currentPath());
        QCOMPARE(gui.statusLabel->text(), QString("Ready."));
        // Individual layout: 1024 x 512 unless the screen is smaller.
        QVERIFY(gui.width() <= 1024 && gui.height() <= 512);
        QVERIFY(gui.editor->minimumWidth() == 400);
        // The engine's style lists reached the syntax tables.
        QVERIFY(gui.syntax.completionList(StyleCat::Command, false).contains("variable"));
        QVERIFY(gui.syntax.completionList(StyleCat::Pair, true).contains("none"));
        QVERIFY(!gui.syntax.completionList(StyleCat::Fix, false).contains("none"));
        // A word of both the internal list and the engine's commands is offered once;
        // accelerated styles are known but not offered.
        const QStringList commands = gui.syntax.completionList(StyleCat::Command, false);
        // "clear" is in both the internal list and the engine's commands, and a count of exactly 1
        // shows the lists are merged without duplicates.
        QCOMPARE(commands.count("clear"), 1);
        QVERIFY(commands.contains("run"));
        QVERIFY(gui.syntax.knownStyle(StyleCat::Pair, "lj/cut/omp"));
        QVERIFY(!gui.syntax.completionList(StyleCat::Pair, true).contains("lj/cut/omp"));
        QVERIFY(gui.syntax.completionList(StyleCat::Pair, true).contains("lj/cut"));
    }

    // Rows: the program's own executable name is ignored without a word. The same name in capitals
    // is treated as an input file and gives one warning, so the match is case-sensitive. A
    // readable file loads silently. A folder is refused with one warning and no file.
    void fileArgument_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("warnings");
        QTest::newRow("own executable") << "/opt/x/varnok-gui.exe" << "VARNOK-GUI - Editor - *unknown*" << 0;
        QTest::newRow("capitals") << "VARNOK-GUI.EXE" << "VARNOK-GUI - Editor - VARNOK-GUI.EXE" << 1;
        QTest::newRow("input") << "in.arg" << "VARNOK-GUI - Editor - in.arg" << 0;
        QTest::newRow("folder refused") << "." << "VARNOK-GUI - Editor - *unknown*" << 1;
    }
    void fileArgument()
    {
        QFETCH(QString, file);
        QFETCH(QString, title);
        QFETCH(int, warnings);
        writeText(work.filePath("in.arg"), "units lj\n");
        vgtest::AutoAnswer answer;
        // The second constructor argument is the file to open at start-up.
        TestGui gui(nullptr, file);
        QCOMPARE(answer.count(), warnings);
        // For the refused rows the title still shows "*unknown*", meaning no file was taken.
        QCOMPARE(gui.windowTitle(), title);
        // The engine starts after the file was loaded.
        QVERIFY(gui.engineOpen());
        QVERIFY(!gui.engineIcon->isHidden());
    }

    void programOpensInputFile()
    {
        // The program itself, started without a viewer option: the main window opens the
        // first positional file (it enters the recent list) and starts the engine.
        const QString program = qEnvironmentVariable("VG_BUILD_DIR") + "/varnok-gui";
        if (!QFileInfo(program).isExecutable()) QSKIP("the program is not built in this configuration");
        QTemporaryDir config;
        writeText(work.filePath("in.first"), "units lj\n");
        writeText(work.filePath("in.second"), "units real\n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child keeps its settings under this temporary folder, so it neither reads nor writes
        // the test's own store. The search below expects exactly one .conf file there.
        env.insert("XDG_CONFIG_HOME", config.path());
        // This is set so that the child ends by itself; the test then waits up to 120 000 ms for a
        // normal exit with code 0.
        env.insert("VARNOK_GUI_QUIT_AFTER_SHOW", "1");
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(work.path());
        // The option and its value come before the two files. Only in.first ends up in the recent
        // list, so the second positional file is not opened.
        process.start(program, {"-x", "500", "in.first", "in.second"});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QStringList stores;
        QDirIterator it(config.path(), {"*.conf"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) stores << it.next();
        QCOMPARE(stores.size(), 1);
        const QSettings store(stores.first(), QSettings::IniFormat);
        QCOMPARE(store.value(Keys::RECENT).toStringList(), QStringList{work.filePath("in.first")});
        QVERIFY(store.contains(Keys::MONOFAMILY));
        // systemEnvironment() reads the test process's current environment, which includes the
        // VARNOK_ENGINE_ARGV_LOG set in initTestCase. The child's single engine start therefore
        // lands in the same log.
        QCOMPARE(engineStarts().size(), 1);
        QVERIFY(engineStarts().first().startsWith("VARNOK-GUI -log none"));
    }

    // The "root" row expects start-up in "/" to move to the home folder. The empty "ordinary" row
    // is filled in by the test with work.path().
    void startFolder_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("expected");
        QTest::newRow("root") << "/" << QDir::homePath();
        QTest::newRow("ordinary") << QString() << QString();
    }
    void startFolder()
    {
        QFETCH(QString, start);
        QFETCH(QString, expected);
        // Both start and expected become the work folder, so an ordinary folder is kept as it is.
        if (start.isEmpty()) start = expected = work.path();
        QDir::setCurrent(start);
        TestGui gui;
        // The window's own folder, the process folder and the status-bar label must all agree.
        QCOMPARE(gui.currentDir, expected);
        QCOMPARE(QDir::currentPath(), expected);
        QCOMPARE(gui.dirLabel->text(), " Directory: " + expected);
    }

    void closedInspectionViewsPurged()
    {
        writeText(work.filePath("in.inspect"), "units lj\n");
        writeText(work.filePath("info.txt"), "info\n");
        TestGui gui;
        gui.openFile(work.filePath("in.inspect"));
        // Two records are built by hand. closedRecord has one viewer that is never shown.
        // openRecord has a shown info viewer and a hidden data viewer.
        auto *closedRecord = new VarnokGui::InspectData;
        closedRecord->infoView = new FileViewer(work.filePath("info.txt"), &gui, QString(), nullptr);
        auto *openRecord = new VarnokGui::InspectData;
        openRecord->infoView = new FileViewer(work.filePath("info.txt"), &gui, QString(), nullptr);
        openRecord->dataView = new FileViewer(work.filePath("info.txt"), &gui, QString(), nullptr);
        openRecord->infoView->show();
        // These QPointers become null when their viewer is deleted, which is how the test observes
        // the purge.
        QPointer<FileViewer> hiddenData = openRecord->dataView.data();
        QPointer<FileViewer> shown = openRecord->infoView.data();
        // This replaces the window's list directly, so save() sees only these two records.
        gui.inspectList = {closedRecord, openRecord};
        // Save purges: hidden views go, a record without views goes, visible ones stay.
        gui.save();
        QCOMPARE(gui.inspectList, QList<VarnokGui::InspectData *>{openRecord});
        QVERIFY(!hiddenData);
        QVERIFY(shown);
        // The viewer that survived is deleted here, before the window goes at the end of the test.
        delete shown.data();
    }

    // The given size is used when it is at least 400 x 300. The row 399 x 299 is below that, so
    // the stored width 700 and the default height 512 apply. A non-numeric or negative stored
    // width falls back to the default.
    void windowSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QVariant>("storedX");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("given") << 400 << 300 << QVariant(900) << QSize(400, 300);
        QTest::newRow("too small uses stored") << 399 << 299 << QVariant(700) << QSize(700, 512);
        // An invalid expected size stands for the default, capped by the screen.
        QTest::newRow("garbage stored") << 0 << 0 << QVariant("wide") << QSize();
        QTest::newRow("negative stored") << 0 << 0 << QVariant(-5) << QSize();
    }
    void windowSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QVariant, storedX);
        QFETCH(QSize, expected);
        // The stored width must be in place before the constructor, which reads it.
        QSettings().setValue(Keys::MAINX, storedX);
        TestGui gui(nullptr, QString(), width, height);
        if (!expected.isValid()) {
            // The default, capped so that the window's frame and title fit on the screen too.
            const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
            // Each side must stay below the screen's available size by at least one pixel and at
            // most equal the 1024 x 512 default. This leaves room for the frame and title bar.
            QVERIFY(gui.mainWidth <= qMin(1024, available.width() - 1));
            QVERIFY(gui.mainHeight <= qMin(512, available.height() - 1));
            // The lower bound rules out a collapsed window; on a 1280-pixel-wide screen, for
            // example, the width must exceed 640.
            QVERIFY(gui.mainWidth > available.width() / 2 && gui.mainHeight > 0);
            return;
        }
        QCOMPARE(QSize(gui.mainWidth, gui.mainHeight), expected);
    }

    void menus()
    {
        // The fixture puts a recorder under the first viewer's command name on PATH. isolate()
        // then limits PATH to the fixture, so the second viewer's command cannot be found.
        vgtest::PathFixture path;
        path.addRecorder("ovito");
        path.isolate();
        TestGui gui;
        QStringList titles;
        for (QAction *action : gui.mainMenuBar->actions()) titles << action->text();
        QCOMPARE(titles, (QStringList{"&File", "&Edit", "&Run", "&View", "&Tutorials", "&About"}));
        // Only these four menus are shared with the other windows. File and Edit belong to the
        // main window alone, and the views in viewsFollowLayoutOnScreen show the shared set plus
        // their own File.
        QCOMPARE(gui.sharedMenus(), (QList<QMenu *>{gui.runMenu, gui.viewMenu, gui.tutorialsMenu, gui.aboutMenu}));

        // Every entry in order, "-" for a separator, with its shortcut after "|".
        const QStringList fileEntries = {
            "&New Input File|Ctrl+N", "&Open Input File|Ctrl+O", "&Save Input File|Ctrl+S",
            "Save Input File &As|Ctrl+Shift+S", "-", "&View Text File|Ctrl+Shift+F",
            "View &Image or Movie File(s)...|Ctrl+Shift+J", "&Plot Data File...|Ctrl+Shift+P", "-",
            "Inspect &Restart File|Ctrl+Shift+R", "&Write Restart File...|", "-", "&1.|", "&2.|",
            "&3.|", "&4.|", "&5.|", "-", "&Quit|Ctrl+Q"};
        const QStringList editEntries = {"&Undo|Ctrl+Z", "&Redo|Ctrl+Shift+Z", "-", "&Copy|Ctrl+C",
                                         "Cu&t|Ctrl+X", "&Paste|Ctrl+V", "-",
                                         "&Find and Replace...|Ctrl+F"};
        const QStringList runEntries = {
            "&Run VARNOK from Editor Buffer|Ctrl+Return", "Run VARNOK from &File|Ctrl+Shift+Return",
            "&Stop VARNOK|Ctrl+/", "&Extend Run...|Ctrl+E", "-", "Relaunch &VARNOK Instance|", "-",
            "Chec&k Input via Heuristics|Ctrl+K", "Check Input via &Dry Run|Ctrl+Shift+K", "-",
            "Set &Variables...|Ctrl+Shift+V", "-", "Create &Image|Ctrl+I", "-",
            "Open Comman&d Window|Ctrl+Shift+X", "-", "View in &OVITO|Ctrl+Shift+O",
            "View in VM&D|Ctrl+Shift+D"};
        const QStringList viewEntries = {
            "&Output Window|Ctrl+Shift+L", "&Charts Window|Ctrl+Shift+C", "&Image Window|Ctrl+Shift+I",
            "&Slide Show Window|Ctrl+L", "&Variables Window|Ctrl+Shift+W", "Co&mmand Window|", "-",
            "P&references...|Ctrl+P", "Reset Preferences to &Defaults|"};
        const QStringList aboutEntries = {
            "&About VARNOK-GUI|Ctrl+Shift+A", "Quick &Help|Ctrl+Shift+H",
            "VARNOK-&GUI Documentation|Ctrl+Shift+G", "VARNOK Online &Manual|Ctrl+Shift+M",
            "VARNOK &Tutorial Website|Ctrl+Shift+T"};
        QCOMPARE(menuEntries(gui.fileMenu), fileEntries);
        QCOMPARE(menuEntries(gui.editMenu), editEntries);
        QCOMPARE(menuEntries(gui.runMenu), runEntries);
        QCOMPARE(menuEntries(gui.viewMenu), viewEntries);
        QCOMPARE(menuEntries(gui.aboutMenu), aboutEntries);
        // The roles let Qt move Quit, Preferences and About to the platform's application menu
        // where one exists.
        QCOMPARE(findAction(gui.fileMenu, "&Quit")->menuRole(), QAction::QuitRole);
        QCOMPARE(findAction(gui.viewMenu, "P&references...")->menuRole(), QAction::PreferencesRole);
        QCOMPARE(findAction(gui.aboutMenu, "&About VARNOK-GUI")->menuRole(), QAction::AboutRole);
        // Everything is enabled but a viewer that is not on PATH.
        for (QMenu *menu : {gui.fileMenu, gui.editMenu, gui.runMenu, gui.viewMenu, gui.aboutMenu})
            for (QAction *action : menu->actions())
                if (!action->isSeparator() && action->isVisible() && action->text() != "View in VM&D")
                    QVERIFY2(action->isEnabled(), qPrintable(action->text()));
        // The recent entries stay hidden while the list is empty.
        for (QAction *action : gui.recentActions) QVERIFY(!action->isVisible());
        // Panel entries only in the docked layout; viewers only when found on PATH.
        QVERIFY(!findAction(gui.viewMenu, "&Next Panel"));
        QVERIFY(findAction(gui.runMenu, "View in &OVITO")->isEnabled());
        QVERIFY(!findAction(gui.runMenu, "View in VM&D")->isEnabled());
        // The disabled entry still carries its program name as data.
        QCOMPARE(findAction(gui.runMenu, "View in VM&D")->data().toString(), QString("vmd"));
        // File and Edit shortcuts work without their menus in the bar.
        QVERIFY(gui.actions().contains(findAction(gui.fileMenu, "&Save Input File")));
        QVERIFY(gui.actions().contains(findAction(gui.editMenu, "&Undo")));
        QVERIFY(isMainWindowShortcut(QKeySequence("Ctrl+S")));
        // The individual layout never swaps the menu bar.
        gui.updateMenuBarForFocus(gui.statusLabel);
        QCOMPARE(gui.mainMenuBar->actions().size(), 6);
        // There are always five recent slots, matching the five-entry cap of updatedRecentList.
        QVERIFY(gui.recentActions.size() == 5);
    }

    void saveNamesAndNewline()
    {
        TestGui gui;
        vgtest::AutoAnswer answer;
        QStringList asked;
        typeText(gui, "units lj");
        // The hook is set after typing so that only the save's file dialog is answered. The typed
        // name "test" has no suffix.
        answerAndRecord(answer, work.filePath("test"), asked);
        gui.save();
        // The proposal is "varnok.vnk" in the current folder. ".vnk" is added to the typed name,
        // and a final newline is appended to "units lj".
        QCOMPARE(asked, (QStringList{"Save|" + QDir(work.path()).filePath("varnok.vnk")}));
        QCOMPARE(readAll(work.filePath("test.vnk")), QString("units lj\n"));
        // The window keeps the bare name, while the recent list below holds full paths.
        QCOMPARE(gui.file(), QString("test.vnk"));
        QCOMPARE(gui.windowTitle(), QString("VARNOK-GUI - Editor - test.vnk"));
        QVERIFY(!gui.editor->document()->isModified());

        // A buffer that already ends in a newline gets none added; a suffix is kept.
        typeText(gui, "units real\n");
        answerAndRecord(answer, work.filePath("other.txt"), asked);
        gui.saveAs();
        QCOMPARE(readAll(work.filePath("other.txt")), QString("units real\n"));
        // A successful Save As puts the new file's full path first in the recent list.
        QCOMPARE(gui.recentFiles.first(), work.filePath("other.txt"));

        // Save As proposes the stem of in.melt.
        writeText(work.filePath("in.melt"), "units lj\n");
        gui.openFile(work.filePath("in.melt"));
        asked.clear();
        // An empty path cancels the dialog, so only its proposal is recorded and in.melt stays the
        // current file.
        answerAndRecord(answer, QString(), asked);
        gui.saveAs();
        QCOMPARE(asked, (QStringList{"Save as|" + QDir(work.path()).filePath("melt.vnk")}));
    }

    void saveThroughLink()
    {
        // Saving an input opened through a link writes the link's target.
        QTemporaryDir real;
        writeText(real.filePath("in.target"), "old\n");
        QVERIFY(QFile::link(real.filePath("in.target"), work.filePath("in.link")));
        TestGui gui;
        gui.openFile(work.filePath("in.link"));
        typeText(gui, "new");
        gui.save();
        // The link is written through rather than replaced: it must still be a link after the
        // save.
        QVERIFY(QFileInfo(work.filePath("in.link")).isSymLink());
        QCOMPARE(readAll(real.filePath("in.target")), QString("new\n"));
        // The link is removed so that later tests in the shared work folder do not meet it.
        QFile::remove(work.filePath("in.link"));
    }

    void failedSaveChangesNothing()
    {
        TestGui gui;
        writeText(work.filePath("in.keep"), "old\n");
        gui.openFile(work.filePath("in.keep"));
        typeText(gui, "new text");
        // The recent list and title are captured before the failing save, to show afterwards that
        // neither changed.
        const QStringList recent = gui.recentFiles;
        const QString title = gui.windowTitle();
        vgtest::AutoAnswer answer;
        // The folder "missing-folder" does not exist, so the chosen file cannot be created.
        vgtest::answerFileDialog(answer, work.filePath("missing-folder/out.vnk"));
        gui.saveAs();
        QVERIFY(answer.sawText("Cannot save to file " + work.filePath("missing-folder/out.vnk") + ":"));
        QCOMPARE(gui.file(), QString("in.keep"));
        QVERIFY(gui.editor->document()->isModified());
        QCOMPARE(gui.recentFiles, recent);
        QCOMPARE(gui.windowTitle(), title);
        QCOMPARE(readAll(work.filePath("in.keep")), QString("old\n"));
    }

    void autosaveFailureKeepsBufferOnQuit()
    {
        QTemporaryDir folder;
        TestGui gui;
        writeText(folder.filePath("in.gone"), "old\n");
        gui.openFile(folder.filePath("in.gone"));
        typeText(gui, "precious");
        QSettings().setValue(Keys::GROUP_REFORMAT + "/" + Keys::AUTOSAVE, true);
        // Removing the folder also deletes the open file, so both the autosave and the Yes answer
        // fail to write it.
        QVERIFY(folder.remove());
        // Autosave cannot write, then Yes in the question cannot either: quit is abandoned.
        vgtest::AutoAnswer answer(QMessageBox::Yes);
        gui.quit();
        // Saved by its absolute path, whatever the process folder is now.
        QVERIFY(answer.sawText("Cannot save to file " + folder.filePath("in.gone") + ":"));
        QVERIFY(answer.sawText("Do you want to save the file before exiting?"));
        // Quit stopped before storing the window size.
        QVERIFY(!QSettings().contains(Keys::MAINX));
        QCOMPARE(gui.editor->toPlainText(), QString("precious"));
        QVERIFY(gui.editor->document()->isModified());
    }

    void quitAutosave_data()
    {
        QTest::addColumn<bool>("autosave");
        QTest::newRow("autosave on") << true;
        QTest::newRow("autosave off") << false;
    }
    void quitAutosave()
    {
        QFETCH(bool, autosave);
        QSettings().setValue(Keys::GROUP_REFORMAT + "/" + Keys::AUTOSAVE, autosave);
        TestGui gui;
        writeText(work.filePath("in.q"), "old\n");
        gui.openFile(work.filePath("in.q"));
        typeText(gui, "changed");
        // With autosave on, no question appears and the file is written with a final newline. With
        // it off, the question appears and No discards the change, leaving "old\n" on disk.
        vgtest::AutoAnswer answer(QMessageBox::No);
        gui.quit();
        QCOMPARE(answer.sawText("Do you want to save the file before exiting?"), !autosave);
        QCOMPARE(readAll(work.filePath("in.q")), autosave ? QString("changed\n") : QString("old\n"));
        // A completed quit closes the engine instance and hides its icon.
        QVERIFY(!gui.engineOpen());
        QVERIFY(gui.engineIcon->isHidden());
        // A completed quit stores the window width under MAINX; autosaveFailureKeepsBufferOnQuit
        // shows that an abandoned quit stores nothing.
        QCOMPARE(QSettings().value(Keys::MAINX).toInt(), gui.width());
    }

    void cancelKeepsWindow()
    {
        TestGui gui;
        typeText(gui, "unsaved");
        vgtest::AutoAnswer answer(QMessageBox::Cancel);
        // A close event is sent directly, so the window's close handling runs exactly as for the
        // title-bar button. Cancel makes it refuse the close.
        QCloseEvent close;
        QApplication::sendEvent(&gui, &close);
        QCOMPARE(answer.count(), 1);
        QVERIFY(gui.isVisible());
        QVERIFY(gui.engineOpen());
        // New asks too, and Cancel keeps the buffer.
        gui.newDocument();
        QCOMPARE(gui.editor->toPlainText(), QString("unsaved"));
    }

    void openRules()
    {
        QTemporaryDir other;
        writeText(other.filePath("in.lj"), "units lj\n");
        TestGui gui;
        // A variable is defined in the running instance; the counts 1 before and 0 after show that
        // opening a file starts a fresh instance.
        gui.wrapper.command("variable before index 1");
        QCOMPARE(gui.wrapper.idCount("variable"), 1);
        gui.openFile(other.filePath("in.lj"));
        // canonicalFilePath resolves links, so a temporary folder reached through a link still
        // compares equal to the process folder.
        QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(other.path()).canonicalFilePath());
        QCOMPARE(gui.dirLabel->text(), " Directory: " + gui.currentDir);
        QCOMPARE(gui.editor->toPlainText(), QString("units lj\n"));
        QCOMPARE(gui.windowTitle(), QString("VARNOK-GUI - Editor - in.lj"));
        QVERIFY(gui.editor->styleSheet().isEmpty());
        // Open gives the new input a fresh instance, and the status bar shows it.
        QVERIFY(gui.engineOpen());
        QVERIFY(!gui.engineIcon->isHidden());
        QCOMPARE(gui.wrapper.idCount("variable"), 0);
        // The recent entry shows the file name and carries the path.
        QCOMPARE(gui.recentActions[0]->text(), QString("&1. in.lj"));
        QVERIFY(gui.recentActions[0]->isVisible());
        QCOMPARE(gui.recentActions[0]->data().toString(), other.filePath("in.lj"));
        QVERIFY(!gui.recentActions[1]->isVisible());
        // So does New.
        gui.wrapper.command("variable before index 1");
        gui.newDocument();
        QVERIFY(!gui.engineIcon->isHidden());
        QCOMPARE(gui.wrapper.idCount("variable"), 0);
    }

    // Opening a file of several megabytes: its progress dialog shows once the read lasts
    // past the delay, Cancel keeps the old buffer and file, and a finished read gives
    // the file's text exactly.
    void largeFileProgress()
    {
        // The loop makes the file at least 1.5 times LOAD_PIECE, with rows such as "set atom 1
        // charge 0.5 # row".
        QByteArray big;
        // Beyond one piece of loading and beyond the lines highlighted at once.
        for (int i = 0; big.size() < 3 * CodeEditor::LOAD_PIECE / 2; ++i)
            big += "set atom " + QByteArray::number(i) + " charge " + QByteArray::number(i * 0.5) + " # row\n";
        // The row count must exceed LAZY_MIN_LINES so that highlighting takes its deferred path,
        // which isPending checks below.
        QVERIFY(big.count('\n') > Highlighter::LAZY_MIN_LINES);
        const QString path = work.filePath("in.big");
        writeText(path, big);
        // No message box is expected here, and the helper that answers them would close
        // the progress dialog as well.

        // Cancel while reading, cancel while the text goes into the editor, no cancel,
        // and an open too quick for the dialog.
        struct Case { int delayMs; int cancelFrom; bool dialogShown; };
        // Each case is {delay before the dialog shows, progress value at which to cancel or -1 for
        // never, whether the dialog must appear}. The delay of 3 600 000 ms keeps the dialog
        // hidden for the whole open.
        const Case cases[] = {{0, 0, true}, {0, 600, true}, {0, -1, true}, {3600 * 1000, -1, false}};
        for (const Case &c : cases) {
            TestGui gui;
            gui.editor->document()->setPlainText("old text\n");
            gui.editor->document()->setModified(false);
            const QString oldFile = gui.file();
            const QTextDocument *oldDocument = gui.editor->document();
            gui.setOpenProgressDelay(c.delayMs);
            bool seen = false;
            // A zero-interval timer runs whenever openFile lets the event loop turn. It sees and
            // cancels the progress dialog from inside the open.
            QTimer watch;
            watch.setInterval(0);
            // The window is the connection's context, so the connection ends with the window at
            // the end of each loop pass.
            connect(&watch, &QTimer::timeout, &gui, [&]() {
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    auto *dialog = qobject_cast<QProgressDialog *>(w);
                    if (!dialog || !dialog->isVisible()) continue;
                    seen = true;
                    // Cancelling from value 0 hits the first visible moment. 600 cancels once the
                    // dialog reports that much progress.
                    if (c.cancelFrom >= 0 && dialog->value() >= c.cancelFrom) dialog->cancel();
                }
            });
            watch.start();
            gui.openFile(path);
            watch.stop();
            QCOMPARE(seen, c.dialogShown);
            // The busy cursor must be gone on every path, including both cancels.
            QVERIFY(QApplication::overrideCursor() == nullptr);
            if (c.cancelFrom >= 0) {
                // The old text was never touched, and its highlighter is back on it.
                QCOMPARE(gui.editor->document(), oldDocument);
                QCOMPARE(gui.editor->toPlainText(), QString("old text\n"));
                QCOMPARE(gui.file(), oldFile);
                QCOMPARE(gui.highlighter->document(), gui.editor->document());
                continue;
            }
            QCOMPARE(gui.editor->toPlainText(), QString::fromUtf8(big));
            QCOMPARE(gui.file(), QString("in.big"));
            // A finished load counts as unmodified, even though its text came through the editor.
            QVERIFY(!gui.editor->document()->isModified());
            // One load: nothing to undo. The first screen is highlighted at once, the rest
            // follows from the event loop.
            QVERIFY(!gui.editor->document()->isUndoAvailable());
            // The first block is formatted at once. The rest is highlighted later, and isPending
            // stays true until it is.
            QVERIFY(!gui.editor->document()->firstBlock().layout()->formats().isEmpty());
            QVERIFY(gui.highlighter->isPending());
            QCOMPARE(gui.highlighter->document(), gui.editor->document());
            QCOMPARE(gui.editor->textCursor().position(), 0);
            QVERIFY(!gui.windowTitle().contains("*modified*"));
            // The remaining highlighting may take up to 60 000 ms.
            QVERIFY(QTest::qWaitFor([&] { return !gui.highlighter->isPending(); }, 60000));
            // The text ends in a newline, so the last block is empty and has no formats; the block
            // before it holds the final row.
            QVERIFY(!gui.editor->document()->lastBlock().previous().layout()->formats().isEmpty());
            // Typing after the load marks the buffer modified and is undone as usual.
            QTest::keyClicks(gui.editor, "x");
            QVERIFY(gui.editor->document()->isModified());
            QVERIFY(gui.windowTitle().contains("*modified*"));
            gui.editor->undo();
            QCOMPARE(gui.editor->toPlainText(), QString::fromUtf8(big));
        }
    }

    // A file that is not UTF-8 comes back byte for byte, by Save and by autosave.
    void latin1FileKeepsItsBytes()
    {
        // These bytes are not valid UTF-8, so the open must read them in the single-byte encoding
        // the file comment names.
        const QByteArray bytes("# caf\xe9 \xb0" "C\nprint \"T = 300\xb0\"\n");
        const QString path = work.filePath("in.latin1");
        writeText(path, bytes);
        TestGui gui;
        vgtest::AutoAnswer answer;
        gui.openFile(path);
        QVERIFY(gui.editor->toPlainText().startsWith(QString::fromUtf8("# caf\xc3\xa9 \xc2\xb0" "C")));
        // The document is marked modified so that save() writes the file although nothing was
        // typed.
        gui.editor->document()->setModified(true);
        gui.save();
        auto bytesOf = [](const QString &p) {
            QFile f(p);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
        };
        // Saving unchanged text must reproduce the original bytes exactly, in the encoding the
        // file was read with.
        QCOMPARE(bytesOf(path), bytes);
        // Text Latin-1 cannot hold is saved as UTF-8, never replaced, and the user is told.
        gui.editor->moveCursor(QTextCursor::End);
        gui.editor->insertPlainText(QString::fromUtf8("# \xe2\x82\xac\n"));
        gui.save();
        // After a character the single-byte encoding cannot hold, the whole file is written as
        // UTF-8. The older text changes its byte form, and the new line keeps its character.
        QCOMPARE(bytesOf(path), QByteArray("# caf\xc3\xa9 \xc2\xb0" "C\nprint \"T = 300\xc2\xb0\"\n# \xe2\x82\xac\n"));
        QVERIFY(gui.mainStatusBar->currentMessage().contains("saved as UTF-8"));
        // The encoding switch is reported only in the status bar; no box is shown.
        QCOMPARE(answer.count(), 0);
    }

    // outcome tells the test what the buffer must hold afterwards. button answers the one box
    // expected, and message is a piece of that box's text.
    void openBadInput_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("outcome");
        // banner: the new name with the start-up text; kept: nothing changed; loaded: the file's text.
        QTest::newRow("missing") << "missing" << int(QMessageBox::Ok) << "Will create new file on saving editor buffer."
                                 << "banner";
        QTest::newRow("binary refused") << "binary" << int(QMessageBox::No) << "binary" << "kept";
        QTest::newRow("binary accepted") << "binary" << int(QMessageBox::Yes) << "binary" << "loaded";
        QTest::newRow("huge") << "huge" << int(QMessageBox::Ok) << "too large for the editor" << "kept";
        QTest::newRow("folder") << "folder" << int(QMessageBox::Ok) << "It is a folder" << "kept";
        QTest::newRow("missing folder") << "nofolder/in.x" << int(QMessageBox::Ok) << "does not exist" << "kept";
        // Neither may be opened at all: a FIFO blocks, a device never ends.
        QTest::newRow("fifo") << "fifo" << int(QMessageBox::Ok) << "is not a regular file (it is a FIFO)" << "kept";
        QTest::newRow("device") << "device" << int(QMessageBox::Ok) << "is not a regular file (it is a device)" << "kept";
    }
    void openBadInput()
    {
        QFETCH(QString, kind);
        QFETCH(int, button);
        QFETCH(QString, message);
        QFETCH(QString, outcome);
        // For the "missing folder" row the path becomes "bad.nofolder/in.x", inside a folder that
        // does not exist.
        const QString path = work.filePath("bad." + kind);
        // The relative expectations below assume that init moved the process to work.
        QCOMPARE(QDir::currentPath(), work.path());
        // A link to the device: the test never names a system file it might remove.
        if (kind == "device") QVERIFY(QFile::link("/dev/zero", path));
        if (kind == "fifo") QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        if (kind == "binary") writeText(path, QByteArray("ab\0cd", 5));
        if (kind == "huge") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // resize grows the file to 300 MiB (314 572 800 bytes) without writing data, and that
            // size is above the editor's limit.
            QVERIFY(f.resize(300LL * 1024 * 1024)); // sparse
        }
        // The folder row makes a directory at the path itself.
        if (kind == "folder") QDir(work.path()).mkpath(path);
        TestGui gui;
        typeText(gui, "kept");
        // The buffer is marked unmodified so that the open asks nothing about unsaved changes; the
        // single expected box is the one under test.
        gui.editor->document()->setModified(false);
        vgtest::AutoAnswer answer(static_cast<QMessageBox::StandardButton>(button));
        gui.openFile(path);
        QCOMPARE(answer.count(), 1);
        // On failure the first box's text and informative text are printed, to show which message
        // appeared instead.
        QVERIFY2(answer.sawText(message), qPrintable(answer.seen.first().text + answer.seen.first().informative));
        // A refused open leaves everything as before: buffer, empty file name, empty recent list,
        // running engine and folder.
        if (outcome == "kept") {
            QCOMPARE(gui.editor->toPlainText(), QString("kept"));
            QVERIFY(gui.file().isEmpty());
            QVERIFY(gui.recentFiles.isEmpty());
            QVERIFY(gui.engineOpen());
            QCOMPARE(gui.currentDir, work.path());
        } else {
            // A missing file and an accepted binary both become the current file, enter the recent
            // list and move the folder to theirs.
            QCOMPARE(gui.file(), "bad." + kind);
            QCOMPARE(gui.recentFiles.first(), path);
            QCOMPARE(gui.currentDir, QFileInfo(path).absolutePath());
            const QString text = gui.editor->toPlainText();
            QVERIFY(outcome == "banner" ? text.startsWith("# When using VARNOK-GUI") : text.startsWith("ab"));
        }
        // Both removals run, since a row may have made a file, link, FIFO or folder at the path.
        QFile::remove(path);
        QDir(path).removeRecursively();
    }

    void recentList()
    {
        QTemporaryDir folder;
        QStringList files;
        for (int i = 0; i < 6; ++i) {
            files << folder.filePath(QString("in.%1").arg(i));
            writeText(files.last(), "units lj\n");
        }
        TestGui gui;
        // Opening in order leaves the newest file, files[4], at the front.
        for (int i = 0; i < 5; ++i) gui.openFile(files[i]);
        QCOMPARE(gui.recentFiles.first(), files[4]);
        // A known file keeps its place.
        gui.openFile(files[2]);
        QCOMPARE(gui.recentFiles.first(), files[4]);
        // A sixth drops the oldest; a deleted file goes at the next update.
        gui.openFile(files[5]);
        QCOMPARE(gui.recentFiles.size(), 5);
        QVERIFY(!gui.recentFiles.contains(files[0]));
        // The file is deleted on disk only. updateRecents with an empty path adds nothing and only
        // prunes entries that can no longer be read.
        QFile::remove(files[3]);
        gui.updateRecents(QString());
        QVERIFY(!gui.recentFiles.contains(files[3]));
        // The store mirrors the pruned list.
        QCOMPARE(QSettings().value(Keys::RECENT).toStringList(), gui.recentFiles);
        // A damaged stored list is replaced by what is still readable.
        QSettings().setValue(Keys::RECENT, 42);
        gui.updateRecents(files[1]);
        // The update starts from the damaged stored value, not from gui.recentFiles. The four
        // readable files held in memory are lost, and only the new path remains.
        QCOMPARE(gui.recentFiles, QStringList{files[1]});
    }

    void engineArguments_data()
    {
        QTest::addColumn<QString>("packages");
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QByteArray>("omp");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("accelerator");
        // This mirrors the thread count the window derives when nothing else is valid: 16 from 34
        // ideal threads up, otherwise half, and at least 1. Ideal 8 gives 4, 1 gives 1 (0 raised
        // to 1), and 40 gives 16.
        const int derived = qMax(1, QThread::idealThreadCount() >= 34 ? 16 : QThread::idealThreadCount() / 2);
        const QString n = QString::number(derived);
        // A fresh store with OpenMP available chooses accelerator 2 and the derived threads. A
        // numeric OMP_NUM_THREADS such as 3 is used, while "abc" and "0" fall back to the derived
        // count.
        QTest::newRow("fresh store") << "OPENMP,OPT" << QVariantMap{} << QByteArray()
                                     << "-suffix omp -pk omp " + n << 2;
        QTest::newRow("omp env") << "OPENMP" << QVariantMap{} << QByteArray("3") << "-suffix omp -pk omp 3" << 2;
        QTest::newRow("omp env abc") << "OPENMP" << QVariantMap{} << QByteArray("abc")
                                     << "-suffix omp -pk omp " + n << 2;
        QTest::newRow("omp env zero") << "OPENMP" << QVariantMap{} << QByteArray("0")
                                      << "-suffix omp -pk omp " + n << 2;
        // A negative stored count is ignored in favour of OMP_NUM_THREADS=2.
        QTest::newRow("stored threads negative")
            << "OPENMP" << QVariantMap{{Keys::NTHREADS, -4}} << QByteArray("2") << "-suffix omp -pk omp 2" << 2;
        QTest::newRow("no openmp package") << "OPT" << QVariantMap{} << QByteArray() << "" << 0;
        // Accelerator 3 without its package falls back to 0 with no extra words, even though
        // OpenMP is present.
        QTest::newRow("intel missing") << "OPENMP" << QVariantMap{{Keys::ACCELERATOR, 3}} << QByteArray("4")
                                       << "" << 0;
        QTest::newRow("opt") << "OPT" << QVariantMap{{Keys::ACCELERATOR, 1}} << QByteArray("4") << "-suffix opt" << 1;
        // With accelerator 3, INTELPREC 0 gives "mode double" and 2 gives "mode single". With no
        // INTELPREC stored, the third row gives "mode mixed".
        QTest::newRow("intel hybrid")
            << "OPENMP,INTEL" << QVariantMap{{Keys::ACCELERATOR, 3}, {Keys::INTELPREC, 0}, {Keys::NTHREADS, 2}}
            << QByteArray() << "-suffix hybrid intel omp -pk omp 2 -pk intel 0 omp 2 mode double" << 3;
        QTest::newRow("intel single")
            << "OPENMP,INTEL" << QVariantMap{{Keys::ACCELERATOR, 3}, {Keys::INTELPREC, 2}, {Keys::NTHREADS, 2}}
            << QByteArray() << "-suffix hybrid intel omp -pk omp 2 -pk intel 0 omp 2 mode single" << 3;
        QTest::newRow("intel mixed without openmp")
            << "INTEL" << QVariantMap{{Keys::ACCELERATOR, 3}, {Keys::NTHREADS, 2}} << QByteArray()
            << "-suffix intel -pk intel 0 omp 2 mode mixed" << 3;
        QTest::newRow("kokkos") << "KOKKOS" << QVariantMap{{Keys::ACCELERATOR, 4}, {Keys::NTHREADS, 2}}
                                << QByteArray() << "-kokkos on t 2 -suffix kk" << 4;
        // Accelerator 5 maps GPUNEIGH false to "neigh no". With OpenMP also present the suffix
        // becomes hybrid and adds the omp package words first.
        QTest::newRow("gpu")
            << "GPU" << QVariantMap{{Keys::ACCELERATOR, 5}, {Keys::NTHREADS, 2}, {Keys::GPUNEIGH, false}}
            << QByteArray() << "-suffix gpu -pk gpu 1 omp 2 neigh no pair/only off" << 5;
        QTest::newRow("gpu hybrid")
            << "GPU,OPENMP" << QVariantMap{{Keys::ACCELERATOR, 5}, {Keys::NTHREADS, 2}, {Keys::GPUPAIRONLY, true}}
            << QByteArray() << "-suffix hybrid gpu omp -pk omp 2 -pk gpu 1 omp 2 neigh yes pair/only on" << 5;
        // A non-numeric accelerator is treated as unset, so OpenMP's 2 is chosen and stored.
        QTest::newRow("accelerator garbage") << "OPENMP" << QVariantMap{{Keys::ACCELERATOR, "fast"}}
                                             << QByteArray("2") << "-suffix omp -pk omp 2" << 2;
        // Echo and cite add their own words. Without OpenMP the accelerator stays 0.
        QTest::newRow("echo cite") << "OPT" << QVariantMap{{Keys::ECHO, true}, {Keys::CITE, true}}
                                   << QByteArray() << "-echo screen -cite screen" << 0;
    }
    void engineArguments()
    {
        QFETCH(QString, packages);
        QFETCH(QVariantMap, stored);
        QFETCH(QByteArray, omp);
        QFETCH(QString, expected);
        QFETCH(int, accelerator);
        // The package list must be set before the window is built, because the engine reads it at
        // start.
        qputenv("VARNOK_ENGINE_PACKAGES", packages.toLatin1());
        if (!omp.isNull()) qputenv("OMP_NUM_THREADS", omp);
        {
            QSettings settings;
            for (auto it = stored.cbegin(); it != stored.cend(); ++it) settings.setValue(it.key(), it.value());
        }
        vgtest::AutoAnswer answer;
        TestGui gui;
        QCOMPARE(answer.count(), 0);
        QVERIFY(gui.engineOpen());
        const QString base = "VARNOK-GUI -log none";
        // There must be exactly one start whose line is the base words, followed by the expected
        // accelerator words when there are any.
        QCOMPARE(engineStarts(), QStringList{expected.isEmpty() ? base : base + " " + expected});
        QCOMPARE(QSettings().value(Keys::ACCELERATOR).toInt(), accelerator);
        // With no accelerator or accelerator 1, the process's OMP_NUM_THREADS is set to 1 whatever
        // the user had.
        if (accelerator <= 1) QCOMPARE(qgetenv("OMP_NUM_THREADS"), QByteArray("1"));
        // A second start on the open instance changes nothing.
        gui.startVarnok();
        QCOMPARE(engineStarts().size(), 1);
        QCOMPARE(gui.baseArgs, (QList<QByteArray>{"VARNOK-GUI", "-log", "none"}));
        // After a relaunch the next start opens a new instance with the same words.
        gui.restartVarnok();
        QVERIFY(!gui.engineOpen());
        QVERIFY(gui.engineIcon->isHidden());
        gui.startVarnok();
        QVERIFY(!gui.engineIcon->isHidden());
        QCOMPARE(engineStarts().size(), 2);
        QCOMPARE(engineStarts().at(1), engineStarts().at(0));
    }

    void engineCannotOpen()
    {
        // This makes the engine fail to open, so construction shows the launch error but neither
        // exits nor reports a version problem.
        qputenv("VARNOK_ENGINE_FAIL_OPEN", "1");
        vgtest::AutoAnswer answer;
        TestGui gui;
        QCOMPARE(answer.count(), 1);
        QVERIFY(answer.sawText("Error launching VARNOK:"));
        QVERIFY(!answer.sawText("Incompatible"));
        QCOMPARE(exitStatus, -1);
        QVERIFY(gui.isVisible());
        QVERIFY(!gui.engineOpen());
        QVERIFY(gui.engineIcon->isHidden());
        // No engine lists: only the built-in ones.
        QVERIFY(gui.syntax.completionList(StyleCat::Pair, false).isEmpty());
        QVERIFY(!gui.syntax.completionList(StyleCat::Units, false).isEmpty());
        // The editor and files still work without an engine.
        writeText(work.filePath("in.noengine"), "units lj\n");
        gui.openFile(work.filePath("in.noengine"));
        QCOMPARE(gui.editor->toPlainText(), QString("units lj\n"));
        // The about box says what was captured (nothing) and the citation.
        answer.seen.clear();
        QString info;
        // The hook only reads the info label and returns false, so the about box itself is still
        // answered by the AutoAnswer.
        answer.setHook([&info](QWidget *w) {
            if (auto *dialog = qobject_cast<AboutDialog *>(w))
                info = qobject_cast<QLabel *>(dialog->infoScrollArea()->widget())->text();
            return false;
        });
        gui.about();
        // The launch error text is seen again among the boxes during about(), and the info text
        // falls back to the citation block.
        QVERIFY(answer.sawText("Error launching VARNOK:"));
        QVERIFY(info.startsWith("# When using VARNOK-GUI"));
    }

    void engineTooOld()
    {
        // The reported version is below the one required, so construction asks for exit status 1.
        // The exit is recorded, not performed, and no instance stays open.
        qputenv("VARNOK_ENGINE_VERSION", "20260901");
        vgtest::AutoAnswer answer;
        TestGui gui;
        QCOMPARE(exitStatus, 1);
        QVERIFY(answer.sawText("Incompatible VARNOK Version:"));
        QVERIFY(answer.sawText("a VARNOK version of at least 2 September 2026"));
        QVERIFY(!gui.engineOpen());
    }

    void packageMissingAfterStart()
    {
        // The preferences ask for a package this library lacks: the engine keeps its
        // instance and reports the problem, which the launch error shows.
        qputenv("VARNOK_ENGINE_PACKAGES", "OPENMP");
        TestGui gui;
        // Accelerator 5 is stored after construction. Once restartVarnok closes the instance, the
        // next start reads the new value.
        QSettings().setValue(Keys::ACCELERATOR, 5);
        gui.restartVarnok();
        vgtest::AutoAnswer answer;
        // The start goes ahead with the GPU words although the package is absent. The engine keeps
        // the instance and one error box names GPU.
        gui.startVarnok();
        QCOMPARE(answer.count(), 1);
        QVERIFY(answer.sawText("Error launching VARNOK:"));
        QVERIFY(answer.sawText("GPU"));
        QCOMPARE(exitStatus, -1);
        QVERIFY(gui.engineOpen());
        QVERIFY(!gui.engineIcon->isHidden());
        QVERIFY(engineStarts().last().startsWith("VARNOK-GUI -log none -suffix "));
        QVERIFY(engineStarts().last().contains(" -pk gpu 1 omp "));
    }

    void aboutText()
    {
        TestGui gui;
        vgtest::AutoAnswer answer;
        QString version, info, config;
        bool fits = false;
        answer.setHook([&](QWidget *w) {
            auto *dialog = qobject_cast<AboutDialog *>(w);
            if (!dialog) return false;
            // The version is the second label among the dialog's children, so this depends on the
            // order the dialog creates its labels.
            version = dialog->findChildren<QLabel *>().at(1)->text();
            info = qobject_cast<QLabel *>(dialog->infoScrollArea()->widget())->text();
            if (dialog->configScrollArea())
                config = qobject_cast<QLabel *>(dialog->configScrollArea()->widget())->text();
            // fits requires a fixed width, with minimum equal to maximum, and the current width
            // not above it.
            fits = dialog->width() <= dialog->maximumWidth() && dialog->minimumWidth() == dialog->maximumWidth();
            return false;
        });
        gui.about();
        QCOMPARE(answer.count(), 1);
        QVERIFY(fits);
        QVERIFY(version.startsWith("<b>This is VARNOK-GUI version 3.1.1</b>"));
        QVERIFY(version.contains("<li>with individual windows layout</li>"));
        QVERIFY(info.startsWith("VARNOK version"));
        QVERIFY(info.endsWith("please cite: https://varnok-gui.example/cite"));
        QVERIFY(!info.contains("Styles information"));
        QVERIFY(config.startsWith("Styles information"));
        // The configuration text is tidied: no space before a line end, no run of four newlines,
        // and no repeated "Info-Info-Info" header.
        QVERIFY(!config.contains(" \n"));
        QVERIFY(!config.contains("\n\n\n\n"));
        QVERIFY(!config.contains("Info-Info-Info"));
        // about() also places the configuration text on the clipboard.
        QVERIFY(QGuiApplication::clipboard()->text().contains(config));

        // While a run is active the engine is not touched.
        gui.runActive = true;
        info.clear();
        config.clear();
        gui.about();
        QVERIFY(info.startsWith("VARNOK is currently running. VARNOK config info not available."));
        QVERIFY(config.isEmpty());
        // Relaunch refuses during a run, too.
        answer.seen.clear();
        // Without a hook the refusal box is answered by the AutoAnswer's default handling.
        answer.setHook(nullptr);
        gui.restartVarnok();
        QVERIFY(answer.sawText("Must stop current run before relaunching VARNOK"));
        QVERIFY(gui.engineOpen());
        gui.runActive = false;
    }

    void manualBranch_data()
    {
        QTest::addColumn<QByteArray>("branch");
        QTest::addColumn<bool>("closeFirst");
        QTest::addColumn<QString>("url");
        // The branch picks the manual's path: maintenance gives the stable pages, release the root
        // and develop the latest. Without an open instance the branch is not read, so even release
        // gives the latest pages.
        QTest::newRow("maintenance") << QByteArray("maintenance") << false << "https://docs.varnok.example/stable/";
        QTest::newRow("release") << QByteArray("release") << false << "https://docs.varnok.example/";
        QTest::newRow("develop") << QByteArray("develop") << false << "https://docs.varnok.example/latest/";
        QTest::newRow("closed instance") << QByteArray("release") << true << "https://docs.varnok.example/latest/";
    }
    void manualBranch()
    {
        QFETCH(QByteArray, branch);
        QFETCH(bool, closeFirst);
        QFETCH(QString, url);
        qputenv("VARNOK_ENGINE_GIT_BRANCH", branch);
        // The recorder captures each address the window asks to open, in order.
        vgtest::UrlRecorder urls;
        TestGui gui;
        if (closeFirst) gui.restartVarnok(); // closes the instance until the next start
        gui.manual();
        // Fixed for the rest of the program, even with a new instance.
        gui.startVarnok();
        gui.manual();
        // Both calls give the same address, so the choice made at the first call holds after a new
        // instance starts.
        QCOMPARE(urls.urls, (QList<QUrl>{QUrl(url), QUrl(url)}));
    }

    // Without a browser that takes the address, the user is told and shown the
    // address, and its copy button puts it on the clipboard: for the manual, the
    // how-to pages, and the snapshot viewer's Help and its settings dialogs' Help.
    void documentationWithoutBrowser_data()
    {
        // page is the ending the copied address must have; an empty page, for the manual and
        // how-to rows, accepts any ending.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("page");
        QTest::newRow("manual") << "manual"
                                << "";
        QTest::newRow("howto") << "howto"
                               << "";
        QTest::newRow("snapshot viewer") << "viewer"
                                         << "/visualization.html";
        QTest::newRow("snapshot global settings") << "global settings"
                                                  << "/dump_image.html";
    }
    void documentationWithoutBrowser()
    {
        QFETCH(QString, source);
        QFETCH(QString, page);
        vgtest::PathFixture path; // no xdg-open or browser on PATH
        path.isolate();
        TestGui gui;
        vgtest::AutoAnswer answer;
        // The clipboard is cleared so that any address found later came from the Copy Address
        // button.
        QGuiApplication::clipboard()->clear();
        bool helpPressed = false;
        answer.setHook([&helpPressed](QWidget *w) {
            // A settings dialog: its Help first, then it is cancelled.
            if (auto *help = w->findChild<QPushButton *>("dump_image.html")) {
                if (helpPressed) return false;
                helpPressed = true;
                // The Help click is queued so that it runs once the settings dialog is open and
                // its own event loop is running.
                QMetaObject::invokeMethod(help, "click", Qt::QueuedConnection);
                return true;
            }
            const auto buttons = w->findChildren<QAbstractButton *>();
            // A box offering Copy Address is answered by clicking that button, which puts the
            // address on the clipboard.
            for (QAbstractButton *b : buttons)
                if (b->text() == "Copy Address") {
                    b->click();
                    return true;
                }
            return false;
        });
        if (source == "manual") {
            gui.manual();
        } else if (source == "howto") {
            gui.howto();
        } else {
            // The snapshot rows need an input that runs to a state the image can be made from, so
            // renderImage can open the image window.
            typeText(
                gui,
                "units lj\nlattice fcc 0.8442\nregion box block 0 2 0 2 0 2\ncreate_box 1 box\n"
                "create_atoms 1 box\nmass 1 1.0\nrun 0\n");
            gui.renderImage();
            QVERIFY(gui.imageWindow);
            if (source == "viewer") {
                QTest::mouseClick(gui.imageWindow->findChild<QPushButton *>("visualization.html"),
                                  Qt::LeftButton);
            } else {
                // The settings dialog is not accepted by the answer, which leaves the hook to
                // press Help once and then let the dialog close.
                answer.setAcceptDialogs(false);
                gui.imageWindow->globalSettings();
                QVERIFY(helpPressed);
            }
        }
        // The check waits, because the message may come from the queued click after renderImage or
        // the settings dialog has returned.
        QTRY_VERIFY(answer.sawText("Cannot open a web browser for the address:"));
        const QString address = QGuiApplication::clipboard()->text();
        QVERIFY2(address.startsWith("https://") && address.endsWith(page), qPrintable(address));
        bool shown = false;
        for (const vgtest::SeenDialog &seen : answer.seen)
            shown = shown
                || (seen.text == "Cannot open a web browser for the address:"
                    && seen.informative.contains(address.toHtmlEscaped()));
        QVERIFY(shown);
    }

    void hugeSettingsAreKeptInRange()
    {
        {
            QSettings settings;
            settings.setValue(Keys::ALLSIZE, 999999);
            settings.setValue(Keys::MONOSIZE, 999999);
            // 2147483647 is the largest int. The window must still fit on the screen, and neither
            // a size computation nor a frame addition may push it past the screen.
            settings.setValue(Keys::MAINX, 2147483647);
            settings.setValue(Keys::MAINY, 2147483647);
            QStringList recent;
            // 2000 entries, none readable, all dropped. The RECENT key is removed instead of being
            // stored as an empty list.
            for (int i = 0; i < 2000; ++i) recent << QString("/no/such/file%1").arg(i);
            settings.setValue(Keys::RECENT, recent);
        }
        TestGui gui;
        QVERIFY(gui.font().pointSize() <= FONT_SIZE_MAX);
        QVERIFY(gui.editor->font().pointSize() <= FONT_SIZE_MAX);
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        QVERIFY(gui.mainWidth <= screen.width() && gui.mainHeight <= screen.height());
        QVERIFY(gui.recentFiles.isEmpty());
        // Written back in range.
        QCOMPARE(QSettings().value(Keys::ALLSIZE).toInt(), FONT_SIZE_MAX);
        QVERIFY(!QSettings().contains(Keys::RECENT));
    }

    void damagedSettingsFallBack()
    {
        {
            QSettings settings;
            settings.setValue(Keys::ALLSIZE, "huge");
            settings.setValue(Keys::ALLFAMILY, "");
            settings.setValue(Keys::MAXIMIZED, "perhaps");
            settings.setValue(Keys::INTELPREC, 17);
            settings.setValue(Keys::GPUNEIGH, "sometimes");
            settings.setValue(Keys::GROUP_REFORMAT + "/" + Keys::AUTOMATIC, "x");
            settings.setValue(Keys::GROUP_REFORMAT + "/" + Keys::RETURN, 3.5);
            settings.setValue(Keys::HTTPS_PROXY, "http://127.0.0.1:3128");
        }
        vgtest::AutoAnswer answer;
        TestGui gui;
        QCOMPARE(answer.count(), 0);
        QSettings settings;
        QVERIFY(settings.value(Keys::ALLSIZE).toInt() > 0);
        QVERIFY(!settings.value(Keys::ALLFAMILY).toString().isEmpty());
        // Each damaged value falls back: INTELPREC 17 becomes 1, GPUNEIGH "sometimes" true,
        // automatic completion on, reformat on return off, and "perhaps" does not maximize.
        QCOMPARE(settings.value(Keys::INTELPREC).toInt(), 1);
        QCOMPARE(settings.value(Keys::GPUNEIGH).toBool(), true);
        QVERIFY(gui.editor->automaticCompletion);
        QVERIFY(!gui.editor->reformatOnReturn);
        QVERIFY(!gui.isMaximized());
        // The proxy setting reached the engine, which put it into the environment.
        QCOMPARE(qgetenv("https_proxy"), QByteArray("http://127.0.0.1:3128"));
    }

    void viewFileMessages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // Images and movies are refused as text, a missing name gives "Cannot open file", and a
        // binary is asked about with No answering. A FIFO or device is refused before opening, and
        // plain text opens a viewer without any box.
        QTest::newRow("movie") << "clip.mp4" << QByteArray("x") << "Cannot View Movie as Text";
        QTest::newRow("image") << "pic.png" << QByteArray("x") << "Cannot View Image as Text";
        QTest::newRow("missing") << "" << QByteArray() << "Cannot open file";
        QTest::newRow("binary refused") << "data.bin" << QByteArray("a\0b", 3) << "does not look like a text file";
        QTest::newRow("text") << "notes.txt" << QByteArray("hello\n") << "";
        QTest::newRow("fifo") << "pipe.txt" << QByteArray("<fifo>") << "is not a regular file (it is a FIFO)";
        QTest::newRow("device") << "zero.txt" << QByteArray("<device>") << "is not a regular file (it is a device)";
    }
    void viewFileMessages()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        // The "missing" row has no name; its path "absent.txt" is never created.
        const QString path = work.filePath(name.isEmpty() ? "absent.txt" : name);
        if (content == "<fifo>")
            QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        else if (content == "<device>")
            QVERIFY(QFile::link("/dev/zero", path));
        else if (!name.isEmpty())
            writeText(path, content);
        TestGui gui;
        vgtest::AutoAnswer answer(QMessageBox::No);
        gui.viewFile(path);
        if (message.isEmpty()) {
            QCOMPARE(answer.count(), 0);
            // The viewer may appear from the event loop, so the check waits for a top-level widget
            // before searching by title.
            QTRY_VERIFY(QApplication::topLevelWidgets().count() > 0);
            bool shown = false;
            for (QWidget *w : QApplication::topLevelWidgets())
                shown = shown || (w->isVisible() && w->windowTitle().contains("notes.txt"));
            QVERIFY(shown);
        } else {
            QCOMPARE(answer.count(), 1);
            QVERIFY2(answer.sawText(message), qPrintable(answer.seen.first().title + answer.seen.first().text + answer.seen.first().informative));
        }
        QFile::remove(path);
    }

    void auxiliaryFiles()
    {
        writeText(work.filePath("a.png"), "not really");
        writeText(work.filePath("b.txt"), "text");
        TestGui gui;
        // One question for the unexpected file; No opens nothing.
        vgtest::AutoAnswer answer(QMessageBox::No);
        const int before = QApplication::topLevelWidgets().size();
        // a.png exists, b.txt is not an image and c.png does not exist. Only b.txt is asked about,
        // and No opens nothing for the whole list.
        gui.openImageFiles({work.filePath("a.png"), work.filePath("b.txt"), work.filePath("c.png")});
        QCOMPARE(answer.count(), 1);
        QVERIFY(answer.sawText("b.txt"));
        QCOMPARE(QApplication::topLevelWidgets().size(), before);
        // Yes takes the whole list without asking about the rest.
        answer.seen.clear();
        // Later boxes are answered Yes; in the three-file list the single question about b.txt
        // admits d.txt too.
        answer.setButton(QMessageBox::Yes);
        const QStringList three = {work.filePath("a.png"), work.filePath("b.txt"), work.filePath("d.txt")};
        gui.openImageFiles(three);
        QCOMPARE(answer.count(), 1);
        SlideShow *show = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *s = qobject_cast<SlideShow *>(w); s && s != gui.slideShow) show = s;
        QVERIFY(show);
        QCOMPARE(show->imagefiles, three);
        QVERIFY(show->testAttribute(Qt::WA_DeleteOnClose));
        QPointer<SlideShow> closed(show);
        show->close();
        // With delete-on-close set, closing destroys the show and the QPointer becomes null.
        QTRY_VERIFY(!closed);
        answer.setButton(QMessageBox::No);
        // A data file that cannot be read reports it and lets a batch go on.
        answer.seen.clear();
        // plotFile returns true even when reading fails, so a caller looping over several files
        // carries on after the box.
        QVERIFY(gui.plotFile(work.filePath("b.txt")));
        QVERIFY(answer.sawText("Could not read data from file:"));
        // A missing one in the readers' own words.
        answer.seen.clear();
        QVERIFY(gui.plotFile(work.filePath("gone.dat")));
        QVERIFY(answer.sawText("cannot open file: " + work.filePath("gone.dat")));
        // The variables view comes back fresh after the views were closed.
        gui.variablesLabel->setText("x = 1");
        // Closing the output windows deletes the variables label, which the pointer then reads as
        // null.
        gui.closeOutputWindows();
        QVERIFY(!gui.variablesLabel);
        QVERIFY(gui.viewVariables());
        QCOMPARE(gui.variablesLabel->text(), QString("(none)"));
        // In this layout the variables window is the label itself.
        QCOMPARE(gui.variableWindow, gui.variablesLabel);
        QVERIFY(gui.variablesLabel->isVisible());
    }

    // File > New while a movie export runs: the slide show stays until the export
    // returns, then goes; the movie is written.
    void newDuringMovieExport()
    {
        vgtest::PathFixture path;
        const QString go = path.dir() + "/go";
        // The script takes its last argument as the output file, waits polling every 0.05 s until
        // the file `go` exists, then writes "movie" there. The export stays under way until the
        // test lets it finish.
        path.addScript("ffmpeg",
                       QString("last=\"\"; for a in \"$@\"; do last=\"$a\"; done\n"
                               "while [ ! -e '%1' ]; do sleep 0.05; done\nprintf movie > \"$last\"")
                           .arg(go));
        TestGui gui;
        QVERIFY(gui.viewSlides());
        QPointer<SlideShow> show(gui.slideShow);
        for (int i = 0; i < 3; ++i) {
            const QString image = work.filePath(QString("frame%1.png").arg(i));
            // Three 8 x 8 red frames give the show something to export.
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::red);
            QVERIFY(picture.save(image));
            show->addImage(image, QString());
        }
        const QString out = work.filePath("during.mp4");
        vgtest::AutoAnswer answer;
        bool renewed = false;
        // The file dialog is answered with `out`. On the first progress dialog the hook calls New
        // while the export is waiting, then creates `go` so the script can finish.
        answer.setHook([&](QWidget *w) {
            if (auto *dialog = qobject_cast<QFileDialog *>(w)) {
                vgtest::fillAndAcceptFileDialog(dialog, out);
                return true;
            }
            if (!qobject_cast<QProgressDialog *>(w)) return false;
            if (!renewed) {
                renewed = true;
                gui.newDocument();
                // Opening WriteOnly creates the empty `go` file, which is all the script waits
                // for.
                QFile(go).open(QIODevice::WriteOnly);
            }
            return true;
        });
        show->movie();
        QVERIFY(renewed);
        // The window drops its slide-show pointer at once, but the show itself lives until the
        // export returns.
        QVERIFY(!gui.slideShow);
        QTRY_VERIFY(!show);
        QCOMPARE(readAll(out), QString("movie"));
        // Without an export under way the show goes at once.
        QVERIFY(gui.viewSlides());
        show = gui.slideShow;
        gui.newDocument();
        // Without an export under way, New destroys the show immediately, with no wait.
        QVERIFY(!show);
    }

    void libraryLeftovers()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QVERIFY(QDir().mkpath(folder));
        const QStringList names = {"libvarnok.dll", "libvarnok.dll.old", "libvarnok.dll1",
                                   "libvarnok.so.0", "libvarnok.so.0.bak", "other.txt"};
        for (const QString &name : names) writeText(QDir(folder).filePath(name), "x");
        // The stored plugin path names libvarnok.dll1, which marks it as the copy in use.
        QSettings().setValue(Keys::PLUGIN_PATH, QDir(folder).filePath("libvarnok.dll1"));
        {
            TestGui gui;
            QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
            // Start-up removes the ".old" and ".bak" copies and keeps the base names, the copy in
            // use and the unrelated file.
            QCOMPARE(left, (QStringList{"libvarnok.dll", "libvarnok.dll1", "libvarnok.so.0", "other.txt"}));
            // Reset clears the store and removes the library copies themselves.
            gui.defaults();
            QVERIFY(QSettings().allKeys().isEmpty());
            left = QDir(folder).entryList(QDir::Files, QDir::Name);
            QCOMPARE(left, QStringList{"other.txt"});
            gui.quit();
        }
        // Quitting after the reset stores the window size again.
        QVERIFY(QSettings().contains(Keys::MAINX));
        QDir(folder).removeRecursively();
    }

    void runViews()
    {
        writeText(work.filePath("in.views"), "units lj\n");
        // VIEWLOG false keeps the output view hidden when it is created, while the chart view
        // shows.
        QSettings().setValue(Keys::VIEWLOG, false);
        TestGui gui;
        gui.openFile(work.filePath("in.views"));
        gui.startVarnok();
        QSettings settings;
        gui.createLogWindow(settings);
        gui.createChartWindow(settings);
        QVERIFY(gui.logWindow && !gui.logWindow->isVisible());
        QVERIFY(gui.chartWindow->isVisible());
        // The title carries the file name and the run counter, here 0.
        QCOMPARE(gui.logWindow->windowTitle(), QString("VARNOK-GUI - Output - in.views - Run 0"));
        QCOMPARE(gui.chartWindow->windowTitle(), QString("VARNOK-GUI - Charts - in.views - Run 0"));
        QCOMPARE(gui.logWindow->minimumSize(), QSize(400, 300));
        QVERIFY(gui.logWindow->isReadOnly());
        // The engine's units setting comes back as a C string, which the chart window must show as
        // its units text.
        const char *units = static_cast<const char *>(gui.wrapper.extractGlobal("units"));
        QVERIFY(units);
        QCOMPARE(gui.chartWindow->unitsText(), QString::fromUtf8(units));
        // The View entry shows the hidden output view and remembers it.
        gui.viewLog();
        QVERIFY(gui.logWindow->isVisible());
        // Showing the output view from the View menu also stores VIEWLOG true for later runs.
        QCOMPARE(QSettings().value(Keys::VIEWLOG).toBool(), true);
        // A second run reuses the views.
        LogWindow *log = gui.logWindow;
        // The run counter is set by hand; creating the output view again reuses the same object
        // and only retitles it.
        gui.runCounter = 2;
        gui.createLogWindow(settings);
        QCOMPARE(gui.logWindow, log);
        QCOMPARE(log->windowTitle(), QString("VARNOK-GUI - Output - in.views - Run 2"));
    }

    void commandWindowEntry()
    {
        TestGui gui;
        // The first use creates and raises the command window, later uses toggle it.
        gui.viewCommand();
        QVERIFY(gui.commandWindow);
        QCOMPARE(gui.commandWindow->windowTitle(), QString("VARNOK-GUI - Commands"));
        QVERIFY(gui.commandWindow->isVisible());
        QWidget *first = gui.commandWindow;
        // The second viewCommand hides the window it created; openCommandWindow shows the same
        // widget again instead of making a new one.
        gui.viewCommand();
        QVERIFY(!gui.commandWindow->isVisible());
        gui.openCommandWindow();
        QCOMPARE(static_cast<QWidget *>(gui.commandWindow), first);
        QVERIFY(gui.commandWindow->isVisible());
        // New and Open keep it.
        gui.newDocument();
        QCOMPARE(static_cast<QWidget *>(gui.commandWindow), first);
    }

    void quickHelp()
    {
        TestGui gui;
        vgtest::AutoAnswer answer;
        gui.help();
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen.first().title, QString("VARNOK-GUI Quick Help"));
        QVERIFY(answer.sawText("This is VARNOK-GUI version 3.1.1"));
        QVERIFY(answer.sawText("<b>Ctrl-Enter</b>"));
        // Showing quick help leaves the window title unchanged.
        QCOMPARE(gui.windowTitle(), QString("VARNOK-GUI - Editor - *unknown*"));
        // The front end's own documentation opens at its root page.
        vgtest::UrlRecorder urls;
        gui.howto();
        QCOMPARE(urls.urls.size(), 1);
        // The how-to address opens at its root path "/".
        QCOMPARE(urls.urls.first().path(), QString("/"));
    }

    void preferencesHandOff_data()
    {
        // The user's edit in the dialog: the control's object name and its new state.
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("restarted");
        QTest::addColumn<QByteArray>("omp");
        // Toggling the reformat control changes no engine setting, so the instance stays. GPU
        // pair-only and echo change engine words and restart it. Choosing no accelerator restarts
        // and sets threads to 1. A cancelled dialog changes nothing.
        QTest::newRow("reformat only") << "retval" << true << false << QByteArray("3");
        QTest::newRow("pair only") << "gpupaironly" << true << true << QByteArray("3");
        QTest::newRow("echo") << "echo" << true << true << QByteArray("3");
        QTest::newRow("accelerator none") << "none" << true << true << QByteArray("1");
        QTest::newRow("cancelled") << "none" << false << false << QByteArray("3");
    }
    void preferencesHandOff()
    {
        QFETCH(QString, control);
        QFETCH(bool, accept);
        QFETCH(bool, restarted);
        QFETCH(QByteArray, omp);
        // Three threads lie within the limit on any machine.
        qputenv("OMP_NUM_THREADS", "3");
        QSettings().setValue(Keys::NTHREADS, 3);
        TestGui gui;
        QCOMPARE(gui.engineStart.threads, 3);
        // The second argument decides whether dialogs are accepted, so the "cancelled" row closes
        // the preferences without applying them.
        vgtest::AutoAnswer answer(QMessageBox::Ok, accept);
        answer.setHook([&](QWidget *w) {
            // The named control is toggled and false returned, so the AutoAnswer still accepts or
            // cancels the dialog as the row says.
            if (w->objectName() == "preferences")
                if (auto *button = w->findChild<QAbstractButton *>(control)) button->toggle();
            return false;
        });
        gui.preferences();
        QCOMPARE(answer.count(), 1);
        QCOMPARE(gui.engineOpen(), !restarted);
        QCOMPARE(gui.engineIcon->isHidden(), restarted);
        QCOMPARE(qgetenv("OMP_NUM_THREADS"), omp);
        // The window's thread count must always match OMP_NUM_THREADS after the dialog.
        QCOMPARE(gui.engineStart.threads, omp.toInt());
        QCOMPARE(gui.editor->reformatOnReturn, accept && control == "retval");
    }

    // A fresh store on a machine of 8 threads: runs use 4, the Accelerators tab shows
    // 4, and OK after another change keeps 4 and the instance.
    void preferencesShowThreadsInEffect()
    {
        const auto oldIdeal = idealThreads;
        // With 8 ideal threads the derived count is 8 / 2 = 4.
        idealThreads = [] { return 8; };
        TestGui gui;
        QCOMPARE(gui.engineStart.accelerator, 2);
        QCOMPARE(gui.engineStart.threads, 4);
        QString shown;
        vgtest::AutoAnswer answer;
        answer.setHook([&](QWidget *w) {
            if (w->objectName() != "preferences") return false;
            shown = w->findChild<QLineEdit *>("nthreads")->text();
            // The reformat toggle makes OK apply a change that needs no restart, so the thread
            // count in effect must survive it.
            w->findChild<QAbstractButton *>("retval")->toggle();
            return false;
        });
        gui.preferences();
        idealThreads = oldIdeal;
        QCOMPARE(shown, QString("4"));
        QCOMPARE(gui.engineStart.threads, 4);
        QVERIFY(gui.engineOpen());
        QCOMPARE(qgetenv("OMP_NUM_THREADS"), QByteArray("4"));
        // The default of 4 in the read lets this pass whether the dialog stored 4 or left the key
        // unset.
        QVERIFY(QSettings().value(Keys::NTHREADS, 4).toInt() == 4);
    }

    // The one thread the program sets for an engine without threads is not the user's
    // count: choosing OpenMP again shows and stores what a fresh start uses (the stored
    // count, else the user's OMP_NUM_THREADS, else the machine's), and a relaunch
    // hands on the user's environment.
    void openMpAfterNone_data()
    {
        // Rows: nothing set gives the machine's 4. A user OMP_NUM_THREADS of 6 gives 6. A stored
        // count of 3 wins over both.
        QTest::addColumn<QByteArray>("omp"); // null: unset
        QTest::addColumn<QVariant>("storedCount");
        QTest::addColumn<QString>("shown");
        QTest::newRow("machine") << QByteArray() << QVariant() << "4";
        QTest::newRow("user's OMP_NUM_THREADS") << QByteArray("6") << QVariant() << "6";
        QTest::newRow("stored count") << QByteArray() << QVariant(3) << "3";
    }
    void openMpAfterNone()
    {
        QFETCH(QByteArray, omp);
        QFETCH(QVariant, storedCount);
        QFETCH(QString, shown);
        const auto oldIdeal = idealThreads;
        idealThreads = [] { return 8; };
        qputenv("VARNOK_ENGINE_PACKAGES", "OPENMP");
        if (!omp.isNull()) qputenv("OMP_NUM_THREADS", omp);
        // Accelerator 0 starts the engine with one thread and sets OMP_NUM_THREADS to 1 in the
        // process.
        QSettings().setValue(Keys::ACCELERATOR, 0);
        if (storedCount.isValid()) QSettings().setValue(Keys::NTHREADS, storedCount);
        TestGui gui;
        QCOMPARE(gui.engineStart.threads, 1);
        QCOMPARE(qgetenv("OMP_NUM_THREADS"), QByteArray("1"));

        QString shownFirst;
        QString label;
        vgtest::AutoAnswer answer;
        answer.setHook([&](QWidget *w) {
            if (w->objectName() != "preferences") return false;
            // Clicking the radio button lets the dialog refresh the thread field as it does for
            // the user.
            w->findChild<QRadioButton *>("openmp")->click();
            shownFirst = w->findChild<QLineEdit *>("nthreads")->text();
            for (const QLabel *l : w->findChildren<QLabel *>())
                if (l->text().startsWith("Number of threads")) label = l->text();
            return false;
        });
        gui.preferences();
        QCOMPARE(shownFirst, shown);
        // The maximum shown is the user's own OMP_NUM_THREADS when set, for example "max 6", and
        // otherwise the derived 4.
        QCOMPARE(label, QString("Number of threads (max %1):").arg(omp.isNull() ? 4 : omp.toInt()));
        QCOMPARE(QSettings().value(Keys::NTHREADS).toString(), shown);
        QCOMPARE(gui.engineStart.threads, shown.toInt());
        QCOMPARE(qgetenv("OMP_NUM_THREADS"), shown.toLatin1());

        // Back to None, then a relaunch: the new program starts with the user's variable.
        QSettings().setValue(Keys::ACCELERATOR, 0);
        gui.startVarnok();
        QCOMPARE(qgetenv("OMP_NUM_THREADS"), QByteArray("1"));
        // The relaunch goes through the recording seam. Before it, the user's original
        // OMP_NUM_THREADS is restored, or removed if the user had none.
        relaunchApplication();
        idealThreads = oldIdeal;
        QCOMPARE(relaunches.size(), 1);
        QCOMPARE(qEnvironmentVariableIsSet("OMP_NUM_THREADS"), !omp.isNull());
        QCOMPARE(qgetenv("OMP_NUM_THREADS"), omp);
    }

    // After a relaunch the user declined, the window still shows the layout it was built
    // with: choosing that layout again asks nothing; the other one still asks.
    void layoutBackAfterDeclinedRelaunch()
    {
        TestGui gui;
        // The edit makes the buffer modified, so the buffer question appears and its Cancel
        // declines the relaunch.
        gui.editor->insertPlainText("# unsaved\n");

        QStringList asked = chooseLayoutDecliningRelaunch(gui, "layoutdocked");
        QCOMPARE(asked.value(0), QString("The window layout was changed."));
        QCOMPARE(asked.size(), 2);
        QVERIFY(relaunches.isEmpty());
        // The store now says docked, while the window on screen keeps the layout it was built
        // with.
        QCOMPARE(gui.windowLayout->layoutMode(), LayoutMode::Individual);
        QCOMPARE(QSettings().value(Keys::DOCKED).toBool(), true);

        // Choosing the layout already on screen asks nothing and stores it back.
        QCOMPARE(chooseLayoutDecliningRelaunch(gui, "layoutwindows"), QStringList());
        QCOMPARE(QSettings().value(Keys::DOCKED).toBool(), false);

        asked = chooseLayoutDecliningRelaunch(gui, "layoutdocked");
        QCOMPARE(asked.value(0), QString("The window layout was changed."));
        QVERIFY(relaunches.isEmpty());
        // After both declined relaunches the buffer is still the user's unsaved text.
        QCOMPARE(gui.editor->document()->isModified(), true);
    }

    // Views made after a declined relaunch take the layout on screen, not the stored
    // one: in individual windows each is a window with its own menu bar; docked, each
    // sits in a dock and leaves its menus to the main window.
    void viewsFollowLayoutOnScreen_data()
    {
        QTest::addColumn<bool>("docked");
        QTest::newRow("individual, combined declined") << false;
        QTest::newRow("combined, individual declined") << true;
    }
    void viewsFollowLayoutOnScreen()
    {
        QFETCH(bool, docked);
        // The guard restores the forced layout on any exit from the test, including a failed
        // check.
        const auto restoreForced = qScopeGuard([] { forceLayout(false); });
        // With forcedlayout at -1 the window's layout follows the stored DOCKED value, as the
        // check after construction shows.
        forcedlayout = -1;
        // A step delay of 0 lets the ten-step run finish quickly.
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", "0");
        QSettings().setValue(Keys::DOCKED, docked);
        const QString text = work.filePath("viewed.txt");
        writeText(text, "a text file\n");
        TestGui gui;
        QCOMPARE(gui.windowLayout->layoutMode(),
                 docked ? LayoutMode::Docked : LayoutMode::Individual);
        // Unsaved, so that the relaunch can be declined.
        typeText(gui,
                 vgtest::ljMeltInput(vgtest::ljMeltCube(2, "velocity all create 3.0 87287",
                                                        "fix 1 all nve\nthermo 5\nrun 10\n")));

        const QStringList asked =
            chooseLayoutDecliningRelaunch(gui, docked ? "layoutwindows" : "layoutdocked");
        QCOMPARE(asked.value(0), QString("The window layout was changed."));
        QVERIFY(relaunches.isEmpty());
        QCOMPARE(QSettings().value(Keys::DOCKED).toBool(), !docked);

        // This AutoAnswer only counts; any box shown while the views open or the run goes is
        // unexpected.
        vgtest::AutoAnswer unexpected;
        gui.openCommandWindow();
        gui.viewSlides();
        gui.viewFile(text);
        gui.runBuffer();
        // The run may take up to 120 000 ms before the views are checked.
        QTRY_VERIFY_WITH_TIMEOUT(!gui.runInProgress(), 120000);
        QCOMPARE(unexpected.count(), 0);
        QPointer<FileViewer> viewer;
        for (QWidget *w : QApplication::allWidgets())
            if (auto *found = qobject_cast<FileViewer *>(w);
                found && found->windowTitle().endsWith("viewed.txt"))
                viewer = found;
        // The guard deletes the file viewer at the end, whether the checks pass or fail.
        const auto closeViewer = qScopeGuard([&viewer] { delete viewer; });

        const QList<QWidget *> views = {gui.commandWindow, gui.logWindow, gui.chartWindow,
                                        gui.slideShow, viewer};
        // A view in its own window shows these five menus; Edit belongs to the main window alone.
        const QStringList ownMenus = {"&File", "&Run", "&View", "&Tutorials", "&About"};
        for (QWidget *view : views) {
            QVERIFY(view);
            const QByteArray name = view->metaObject()->className();
            QStringList shownMenus;
            for (QMenuBar *bar : view->findChildren<QMenuBar *>())
                if (!bar->isHidden())
                    for (QAction *action : bar->actions()) shownMenus << action->text();
            QVERIFY2(shownMenus == (docked ? QStringList() : ownMenus),
                     name + ": " + shownMenus.join(' ').toUtf8());
            QVERIFY2(view->isWindow() == !docked, name);
            // A docked view has a dock widget as parent and is not a window; an individual one is
            // a window without a dock.
            QVERIFY2(bool(qobject_cast<QDockWidget *>(view->parentWidget())) == docked, name);
        }
    }

    // A new window layout relaunches the program, but first asks Quit's questions: Cancel
    // keeps the buffer, the run and the program; otherwise the file comes back.
    void layoutRelaunchAsksFirst_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("stopAnswer");
        QTest::addColumn<int>("saveAnswer");
        QTest::addColumn<bool>("relaunched");
        // NoButton marks a question that the row never expects to see.
        const int none = int(QMessageBox::NoButton);
        QTest::newRow("saved file") << false << false << none << none << true;
        QTest::newRow("unsaved, cancel")
            << true << false << none << int(QMessageBox::Cancel) << false;
        QTest::newRow("unsaved, discard") << true << false << none << int(QMessageBox::No) << true;
        QTest::newRow("unsaved, save") << true << false << none << int(QMessageBox::Yes) << true;
        QTest::newRow("run, cancel") << false << true << int(QMessageBox::Cancel) << none << false;
        QTest::newRow("run, stop") << false << true << int(QMessageBox::Ok) << none << true;
    }
    void layoutRelaunchAsksFirst()
    {
        QFETCH(bool, typed);
        QFETCH(bool, running);
        QFETCH(int, stopAnswer);
        QFETCH(int, saveAnswer);
        QFETCH(bool, relaunched);
        const QString path = work.filePath("in.melt");
        const QByteArray input =
            vgtest::ljMeltInput(vgtest::ljMeltCube(4, "velocity all create 3.0 87287",
                                                   "fix 1 all nve\nthermo 10\n"))
            + "run 1000000\n";
        writeText(path, input);
        // A delay of 5000 µs per step keeps a started run in progress while the boxes are
        // answered; 0 is used when no run is wanted.
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", running ? "5000" : "0");
        TestGui gui;
        gui.openFile(path);
        QCOMPARE(gui.currentFilePath(), path);
        const QString extra = "# typed before the relaunch\n";
        if (typed) {
            gui.editor->moveCursor(QTextCursor::End);
            gui.editor->insertPlainText(extra);
        }
        if (running) {
            gui.runBuffer();
            QVERIFY(gui.runInProgress());
        }

        QStringList asked;
        bool okPressed = false;
        bool okReturned = false;
        vgtest::AutoAnswer answer;
        answer.setHook([&](QWidget *w) {
            if (auto *dialog = qobject_cast<QDialog *>(w);
                dialog && w->objectName() == "preferences") {
                // OK from the event loop, so that its boxes are answered here too; a
                // failed relaunch returns to the dialog, which is closed then.
                if (okReturned) dialog->reject();
                if (okPressed) return true;
                okPressed = true;
                w->findChild<QRadioButton *>("layoutdocked")->setChecked(true);
                // okReturned is set once accept() returns. A failed relaunch brings the dialog
                // back, and that second appearance is then rejected.
                QTimer::singleShot(0, dialog, [dialog, &okReturned] {
                    dialog->accept();
                    okReturned = true;
                });
                return true;
            }
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box) return false;
            asked << box->text();
            // The answer is chosen by the box's text: the run question takes stopAnswer, the
            // buffer question saveAnswer, and anything else Ok.
            const int button = box->text().contains("still running") ? stopAnswer
                : box->text().contains("has changes")                ? saveAnswer
                                                                     : int(QMessageBox::Ok);
            QAbstractButton *chosen = box->button(QMessageBox::StandardButton(button));
            // A box without the requested button is recorded as "<no such button>" and left
            // unhandled. The check after preferences() then fails on that marker.
            if (!chosen) {
                asked << "<no such button>";
                return false;
            }
            chosen->click();
            return true;
        });
        gui.preferences();

        QVERIFY(!asked.contains("<no such button>"));
        QCOMPARE(asked.value(0), QString("The window layout was changed."));
        QCOMPARE(asked.contains("VARNOK is still running"), running);
        QCOMPARE(asked.contains("The buffer in.melt has changes"), typed);
        QCOMPARE(QSettings().value(Keys::DOCKED).toBool(), true);
        if (relaunched) {
            // A relaunch passes just the current file's full path, and any run is stopped first.
            QCOMPARE(relaunches, QList<QStringList>{{path}});
            QVERIFY(!gui.runInProgress());
            // Only the Yes answer writes the typed line to disk; No and the saved-file row leave
            // the file as written.
            QCOMPARE(readAll(path).toUtf8(),
                     saveAnswer == int(QMessageBox::Yes) ? input + extra.toUtf8() : input);
        } else {
            QVERIFY(relaunches.isEmpty());
            QCOMPARE(exitStatus, -1);
            QCOMPARE(gui.editor->toPlainText().endsWith(extra), typed);
            QCOMPARE(gui.editor->document()->isModified(), typed);
            QCOMPARE(readAll(path).toUtf8(), input);
            QCOMPARE(gui.runInProgress(), running);
            if (running) {
                // A kept run must still be going. It is stopped here and awaited for up to 60 000
                // ms, so the window is destroyed without an active run.
                QVERIFY(gui.wrapper.isRunning());
                gui.stopRun();
                QDeadlineTimer deadline(60000);
                while (gui.runInProgress() && !deadline.hasExpired()) QTest::qWait(5);
                QVERIFY(!gui.runInProgress());
            }
        }
    }
};

VG_TEST_MAIN(TestVarnokGui)
#include "tst_varnokgui.moc"
