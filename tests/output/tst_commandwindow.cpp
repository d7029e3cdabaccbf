/*
 * Drives a CommandWindow against real shells found on the PATH and checks three things: what the
 * window shows, which folder it reports, and what it asks of its host. Tests store the shell in
 * QSettings before they construct a window. The helpers type into the prompt, call submit and then
 * poll until the shell runs, no command is busy and nothing is syncing. Some tests feed text to
 * consume built from the window's own open and done marker texts, so parsing is checked without a
 * shell writing those lines. A FakeGui host records each call the window makes, and its
 * cancelPlots list lets a test refuse some plots.
 */
#include "output/commandwindow.h"

#include "core/appfonts.h"
#include "core/constants.h"
#include "output/shellaliases.h"
#include "output/shelljobs.h"
#include "output/shellprompt.h"
#include "testsupport.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

using FakeGui = vgtest::FakeHost;

// Writes data to path, replacing any earlier content. QVERIFY inside a void helper returns from
// the helper, not from the calling test, so a failed open leaves the file missing and a later
// check in the caller fails instead.
void touch(const QString &path, const QByteArray &data = "text\n")
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Saves a 4 by 4 red PNG, so the file is a real image that the window's report handling groups
// into an images call rather than sending to the viewer.
void makePng(const QString &path)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(path, "PNG"));
}

// The view's text without the empty line a command's final line feed leaves.
QString shown(const CommandWindow &w)
{
    // Strips every trailing line feed, not just one, so a command ending in blank lines compares
    // the same as one ending in text.
    QString text = w.outputView()->toPlainText();
    while (text.endsWith('\n')) text.chop(1);
    return text;
}

// Polls every 10 ms until the shell runs, no command is busy and no sync is pending, or until the
// limit passes; the default limit is the shared hang guard. A shell that has exited also gives
// false here, because isShellRunning must be true.
bool waitIdle(const CommandWindow &w, int ms = vgtest::HANG_GUARD_MS)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (w.isShellRunning() && !w.isBusy() && !w.isSyncing()) return true;
        QTest::qWait(10);
    }
    return false;
}

// Types a command and waits until its done marker arrived.
bool run(CommandWindow &w, const QString &command)
{
    // Goes through the prompt and submit as a user would, so history, the busy state and the done
    // marker all take part; false means the window did not become idle in time.
    w.prompt()->setText(command);
    w.submit();
    return waitIdle(w);
}

// Stores the program where the window looks for its shell; an empty string removes the choice, so
// preferredShell falls back to SHELL and the PATH, as shellChoice checks.
void useShell(const QString &program)
{
    QSettings().setValue(Keys::SHELL, program);
}

} // namespace

// Each private slot is a Qt Test case; init runs before every one, so no case inherits another's
// shell choice, history, aliases or current folder.
class TestCommandWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir home;
    // Path of dash, found once in initTestCase and used by most cases as a plain, quick shell; the
    // suite fails at the start if it is missing.
    QString dash;

private Q_SLOTS:
    void initTestCase()
    {
        // No start-up file of the user may change prompts or commands.
        qputenv("HOME", home.path().toLocal8Bit());
        // dash is required, unlike bash, zsh and tcsh, whose cases skip themselves when those
        // shells are absent.
        dash = QStandardPaths::findExecutable("dash");
        QVERIFY(!dash.isEmpty());
    }

    void init()
    {
        // Without this, the shell, history and aliases stored by one case would reach the next
        // case's window.
        vgtest::clearSettings();
        // Some cases move into a QTemporaryDir that is deleted when they end; resetting here keeps
        // the next case out of a folder that no longer exists.
        QDir::setCurrent(home.path());
    }

    void shells_data()
    {
        QTest::addColumn<QString>("name");
        // One row per shell; a row skips at run time when its shell is not installed.
        for (const char *name : {"bash", "dash", "zsh", "tcsh"}) QTest::newRow(name) << name;
    }
    void shells()
    {
        QFETCH(QString, name);
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty()) QSKIP("shell not installed");
        QTemporaryDir dir;
        // The space in the folder name checks that cd and the folder reported back survive
        // quoting.
        const QString sub = dir.path() + "/sub dir";
        QVERIFY(QDir().mkpath(sub));
        makePng(sub + "/a.png");
        makePng(sub + "/b.png");
        touch(sub + "/notes.txt");
        // The window starts its shell in the program's current folder, which the first
        // workingDirectory check relies on.
        QDir::setCurrent(dir.path());
        useShell(program);

        FakeGui gui;
        CommandWindow w(&gui);
        w.show();
        QVERIFY(waitIdle(w));
        QCOMPARE(w.workingDirectory(), dir.path());
        QCOMPARE(w.shellProgram(), program);
        // Start-up chatter stays hidden: only the program line was shown.
        QCOMPARE(shown(w).trimmed(), program);

        QVERIFY(run(w, "echo hello world"));
        QVERIFY(shown(w).contains("\nhello world"));

        // A nonzero exit status is printed after the failing command; the following successful
        // command adds none, so exactly one status line is expected.
        QVERIFY(run(w, "sh -c 'exit 3'"));
        QVERIFY2(shown(w).contains("[exit status 3]"), qPrintable(shown(w)));
        QVERIFY(run(w, "echo fine"));
        QCOMPARE(shown(w).count("[exit status"), 1);

        // The window learns the new folder from what the shell reports after the command; it is
        // shown as the prompt's tooltip and as prompt text ending in $.
        QVERIFY(run(w, "cd 'sub dir'"));
        QCOMPARE(w.workingDirectory(), sub);
        QCOMPARE(w.promptText()->toolTip(), sub);
        QVERIFY(w.promptText()->text().endsWith("$"));

        // The terminal size owed since the start reached the shell.
        QVERIFY(run(w, "echo cols=$COLUMNS"));
        // Captures the digits after cols=; at least 20 shows that a real width reached the shell,
        // not an empty or zero value.
        const QRegularExpression cols("cols=(\\d+)");
        const auto match = cols.match(shown(w));
        QVERIFY2(match.hasMatch() && match.captured(1).toInt() >= 20, qPrintable(shown(w)));

        // Three files become two host calls: first the text file goes to the viewer, then both
        // images go together in a single images call. Each path is made absolute against the
        // folder the shell reported.
        QVERIFY(run(w, "gui-open a.png b.png notes.txt"));
        // The host calls come after the done marker, so the count is polled rather than read at
        // once.
        QTRY_COMPARE_WITH_TIMEOUT(gui.calls.size(), 2, vgtest::HANG_GUARD_MS);
        QCOMPARE(gui.calls.at(0), "view " + sub + "/notes.txt");
        QCOMPARE(gui.calls.at(1), "images " + sub + "/a.png " + sub + "/b.png");
        // Cleared so that the next check sees only what gui-edit asked of the host.
        gui.calls.clear();
        // A missing file yields a message in the output and no host call at all.
        QVERIFY(run(w, "gui-edit missing.in"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(w).contains("edit: no such file: missing.in"),
                                 vgtest::HANG_GUARD_MS);
        QVERIFY(gui.calls.isEmpty());

        // The default aliases are defined.
        QVERIFY(run(w, "ll > listing.txt"));
        QVERIFY(run(w, "cat listing.txt"));
        QVERIFY(shown(w).contains("notes.txt"));

        // A shell that echoes every line it reads shows the sentinel line as output;
        // the line must not pass for the done marker, which would end the command
        // early, lose its exit status and take the rest of the line for the folder.
        const bool csh = name == "tcsh";
        // tcsh turns on echoing of input lines with set verbose; the Bourne-style shells use set
        // -v.
        QVERIFY(run(w, csh ? "set verbose" : "set -v"));
        // Remembers the output length, so only what the next command adds is inspected.
        const qsizetype mark = shown(w).size();
        QVERIFY(run(w, "sh -c 'exit 4'"));
        const QString echoed = shown(w).mid(mark);
        // The echoed sentinel must show up, proving the shell echoed it. Even so, the exit status
        // and the folder must still come from the real marker.
        QVERIFY2(echoed.contains("_VGUI_"), qPrintable(echoed));
        QVERIFY2(echoed.contains("[exit status 4]"), qPrintable(echoed));
        QCOMPARE(w.workingDirectory(), sub);
        QVERIFY(run(w, csh ? "unset verbose" : "set +v"));

        // Exit ends the shell; typed commands are refused afterwards.
        w.prompt()->setText("exit");
        w.submit();
        // The exit is noticed when the process ends, some time after submit, hence the polling.
        QTRY_VERIFY_WITH_TIMEOUT(!w.isShellRunning(), vgtest::HANG_GUARD_MS);
        QTRY_VERIFY_WITH_TIMEOUT(shown(w).contains("[the shell exited; use File > Restart Shell"),
                                 vgtest::HANG_GUARD_MS);
        QVERIFY(!w.isBusy());
        w.prompt()->setText("echo again");
        w.submit();
        // A refused command stays in the prompt, so the typed text is not lost.
        QVERIFY(shown(w).endsWith("No shell is running. Use File > Restart Shell."));
        QCOMPARE(w.prompt()->text(), "echo again");

        // A restart starts in the folder reported last.
        w.restartShell();
        // Restart uses the last folder the shell reported, sub, and not the program's current
        // folder, dir.
        QVERIFY(waitIdle(w));
        QVERIFY(run(w, "pwd"));
        QVERIFY(shown(w).endsWith("\n" + sub));
    }

    // A command that reads standard input takes the sentinel line with it and echoes
    // it; that must not end the command or change the folder. Of the installed shells
    // only zsh leaves the line to the command (the others buffer it themselves).
    void stdinReaderCannotFakeDone()
    {
        // zsh is the shell whose input the next command can read from, as the comment above
        // explains.
        const QString program = QStandardPaths::findExecutable("zsh");
        if (program.isEmpty()) QSKIP("zsh not installed");
        useShell(program);
        FakeGui gui;
        CommandWindow w(&gui);
        QVERIFY(waitIdle(w));
        const QString before = w.workingDirectory();
        // head -n 1 reads one line from the shell's input; here that is the line the window sent
        // after the command.
        w.prompt()->setText("head -n 1");
        w.submit();
        // Busy is set at submit, before any output arrives.
        QVERIFY(w.isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(shown(w).contains("_VGUI_"), vgtest::HANG_GUARD_MS);
        // The echoed line holds the sentinel's prefix but not the full done marker text, so it
        // must not be taken for the end of the command.
        QVERIFY2(!shown(w).contains(w.doneMarkerText()), qPrintable(shown(w)));
        QVERIFY(w.isBusy());
        QCOMPARE(w.workingDirectory(), before);
        // The shell is idle again but the window cannot know; a restart is the way out.
        w.restartShell();
        // restartShell clears the busy state at once, before the new shell has answered.
        QVERIFY(!w.isBusy());
        QVERIFY(waitIdle(w));
        QVERIFY(run(w, "echo back"));
        QVERIFY(shown(w).endsWith("back"));
    }

    void dashStartsWithoutErrors()
    {
        // The start-up line must get dash to the first done marker and leave it usable.
        useShell(dash);
        // A null host: the window runs without a main window.
        CommandWindow w(nullptr);
        QVERIFY(waitIdle(w));
        // PS1 must expand to empty, so the output line is exactly -ok; any leftover prompt string
        // would appear before it.
        QVERIFY(run(w, "echo $PS1-ok"));
        QVERIFY(shown(w).endsWith("\n-ok"));
        QVERIFY(!shown(w).contains("Illegal option"));
    }

    void floodAndPartialLines()
    {
        useShell(dash);
        CommandWindow w(nullptr);
        QVERIFY(waitIdle(w));
        // Output without a final line feed still shows before the next prompt.
        QVERIFY(run(w, "printf 'no newline'"));
        QVERIFY(shown(w).contains("\nno newline"));
        // A character whose bytes arrive in two reads stays whole.
        QVERIFY(run(w, "printf 'caf\\303'; sleep 0.2; printf '\\251\\n'"));
        QVERIFY2(shown(w).endsWith(QString::fromUtf8("\ncaf\xc3\xa9")), qPrintable(shown(w)));
        // Megabytes through the view: it keeps the newest lines, the last one complete.
        QVERIFY(run(w, "seq 1 300000"));
        QVERIFY(shown(w).endsWith("\n299998\n299999\n300000"));
        QCOMPARE(w.outputView()->document()->defaultFont(), monoFontFromSettings());
        // blockCount counts lines in the document, which must stay within the window's maxLines.
        QVERIFY(w.outputView()->document()->blockCount() <= CommandWindow::maxLines);
        // A never-ending command is ended by the restart, with everything it started.
        w.prompt()->setText("sleep 1000");
        w.submit();
        QVERIFY(w.isBusy());
        // Shell pid; pgrep -g then looks for a sleep in the process group with that number, where
        // the test expects the command to run.
        const qint64 pid = w.shellProcess()->processId();
        auto sleeping = [pid] {
            QProcess pgrep;
            pgrep.start("pgrep", {"-g", QString::number(pid), "-x", "sleep"});
            return pgrep.waitForFinished(vgtest::HANG_GUARD_MS)
                && !pgrep.readAllStandardOutput().isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(sleeping(), vgtest::HANG_GUARD_MS);
        // Restart must end the sleep as well as the shell, so the second poll waits until no such
        // sleep is left.
        w.restartShell();
        QVERIFY(waitIdle(w));
        QTRY_VERIFY_WITH_TIMEOUT(!sleeping(), vgtest::HANG_GUARD_MS);
    }

    void terminalSize()
    {
        useShell(dash);
        CommandWindow w(nullptr);
        // Showing the window and waiting for it to be exposed gives the output view a real
        // viewport width to count columns from.
        w.resize(600, 400);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(waitIdle(w));
        auto columns = [&w] {
            if (!run(w, "echo c=$COLUMNS")) return -1;
            const QString text = shown(w);
            // Reads the number after the last c=, so output from earlier runs does not count; a
            // command that timed out gives -1.
            return text.mid(text.lastIndexOf("c=") + 2).toInt();
        };
        const int wide = columns();
        QVERIFY(wide >= 20);
        // Too narrow for a useful terminal: the last size stays in force.
        const QFont normal = w.outputView()->font();
        QFont huge = normal;
        // A pixel size of one tenth of the viewport width leaves room for only a few characters
        // per line, so the window keeps the column count it had before.
        huge.setPixelSize(w.outputView()->viewport()->width() / 10);
        w.outputView()->setFont(huge);
        QCOMPARE(columns(), wide);
        w.outputView()->setFont(normal);
        // Once the font is restored, widening the window must raise the column count.
        w.resize(1200, 400);
        // The resize takes effect through layout events, so the viewport width is polled.
        QTRY_VERIFY(w.outputView()->viewport()->width() > 1000);
        QVERIFY(columns() > wide);
    }

    void shellThatCannotStart()
    {
        useShell("/no/such/shell");
        CommandWindow w(nullptr);
        // The failure is shown by the time the constructor returns, without an event loop turn.
        QVERIFY(shown(w).contains("Cannot run \"/no/such/shell\""));
        QVERIFY(!w.isShellRunning());
        // Not syncing: nothing is left waiting for a start-up answer that will never come.
        QVERIFY(!w.isSyncing());
        w.prompt()->setText("ls");
        w.submit();
        QVERIFY(shown(w).endsWith("No shell is running. Use File > Restart Shell."));
    }

    // A shell that ends before it answered the start-up lines: the exit is noted,
    // nothing waits for it, and a restart with a working shell recovers.
    void shellThatExitsAtOnce()
    {
        vgtest::PathFixture path;
        // The script named sh prints a line and exits without reading the start-up lines the
        // window sends.
        useShell(path.addScript("sh", "echo leaving; exit 0"));
        CommandWindow w(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isShellRunning(), vgtest::HANG_GUARD_MS);
        QTRY_VERIFY_WITH_TIMEOUT(shown(w).contains("[the shell exited; use File > Restart Shell"),
                                 vgtest::HANG_GUARD_MS);
        QVERIFY(!w.isBusy());
        w.prompt()->setText("ls");
        w.submit();
        QVERIFY(shown(w).endsWith("No shell is running. Use File > Restart Shell."));
        // Restart reads the shell setting again, so switching to dash here gives a working shell.
        useShell(dash);
        w.restartShell();
        QVERIFY(waitIdle(w));
        QVERIFY(run(w, "echo recovered"));
        QVERIFY(shown(w).endsWith("recovered"));
    }

    void historyAcrossRestartAndCapped()
    {
        QStringList stored;
        // 250 entries against the cap: the window reads them back with 200 entries and echo 50
        // first, so 50 were dropped from the front and maxHistory is 200.
        for (int i = 0; i < 250; ++i) stored << QString("echo %1").arg(i);
        QSettings().setValue(Keys::CMDHISTORY, stored);
        useShell(dash);
        {
            CommandWindow w(nullptr);
            // A list longer than the cap is trimmed as it is read.
            QCOMPARE(w.commandHistory().size(), CommandWindow::maxHistory);
            QCOMPARE(w.commandHistory().first(), "echo 50");
            QVERIFY(waitIdle(w));
            QVERIFY(run(w, "echo new"));
            QVERIFY(run(w, "echo new")); // the same line twice is kept once
            w.prompt()->setText("   ");  // blanks are neither sent nor kept
            w.submit();
            // The blank line is still cleared from the prompt, although nothing was sent.
            QVERIFY(w.prompt()->text().isEmpty());
            w.restartShell();
            QVERIFY(waitIdle(w));
            // In memory there are 201 entries, the 200 read plus echo new once; the cap applies
            // when the list is saved, as the checks after the block show.
            QCOMPARE(w.commandHistory().size(), CommandWindow::maxHistory + 1);
            QCOMPARE(w.commandHistory().last(), "echo new");
            // Up walks back, Down forward and past the end to an empty line.
            QTest::keyClick(w.prompt(), Qt::Key_Up);
            QCOMPARE(w.prompt()->text(), "echo new");
            QTest::keyClick(w.prompt(), Qt::Key_Up);
            // The second Up reaches echo 249, because the repeated echo new was stored once.
            QCOMPARE(w.prompt()->text(), "echo 249");
            QTest::keyClick(w.prompt(), Qt::Key_Down);
            QTest::keyClick(w.prompt(), Qt::Key_Down);
            QCOMPARE(w.prompt()->text(), QString());
            QTest::keyClick(w.prompt(), Qt::Key_Down);
            QCOMPARE(w.prompt()->text(), QString());
        }
        // Read after the window is destroyed at the end of the block, which is when its history
        // has been saved.
        const QStringList saved = QSettings().value(Keys::CMDHISTORY).toStringList();
        QCOMPARE(saved.size(), CommandWindow::maxHistory);
        // Trimming the 201 entries to 200 drops echo 50, so the saved list starts at echo 51.
        QCOMPARE(saved.first(), "echo 51");
        QCOMPARE(saved.last(), "echo new");
        // The next window starts from the saved history.
        CommandWindow next(nullptr);
        QCOMPARE(next.commandHistory(), saved);
        QTest::keyClick(next.prompt(), Qt::Key_Up);
        QCOMPARE(next.prompt()->text(), "echo new");
    }

    void reportedFiles_data()
    {
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<QStringList>("cancel");
        // Each report is a verb and a file name joined by an underscore; show becomes a view call,
        // edit an edit call, plot a plot call.
        QTest::addColumn<QStringList>("calls");   // "%d" stands for the folder
        QTest::addColumn<QString>("message");
        QTest::newRow("open mixed") << QStringList{"show_a.png", "show_b.png", "show_notes.txt"}
                                    << QStringList{}
                                    << QStringList{"view %d/notes.txt", "images %d/a.png %d/b.png"}
                                    << QString();
        // Of two edit reports only the first is opened, and a message names it.
        QTest::newRow("edit two") << QStringList{"edit_first.in", "edit_second.in"} << QStringList{}
                                  << QStringList{"edit %d/first.in"}
                                  << "edit: the editor holds one file at a time, opening \"first.in\"";
        // The host refuses run1.dat, and after that the second plot is not asked for.
        QTest::newRow("plot cancelled") << QStringList{"plot_run1.dat", "plot_run2.dat"}
                                        << QStringList{"run1.dat"} << QStringList{"plot %d/run1.dat"}
                                        << QString();
        QTest::newRow("plot both") << QStringList{"plot_run1.dat", "plot_run2.dat"} << QStringList{}
                                   << QStringList{"plot %d/run1.dat", "plot %d/run2.dat"} << QString();
        // The name starts after the first underscore, so my_file.txt stays whole.
        QTest::newRow("underscore in name") << QStringList{"show_my_file.txt"} << QStringList{}
                                            << QStringList{"view %d/my_file.txt"} << QString();
        // A missing file gets a message, and the remaining reports are still handled.
        QTest::newRow("missing") << QStringList{"show_nope.txt", "show_notes.txt"} << QStringList{}
                                 << QStringList{"view %d/notes.txt"} << "show: no such file: nope.txt";
        // An absolute name is used as it stands, not joined to the folder.
        QTest::newRow("absolute") << QStringList{"edit_%d/first.in"} << QStringList{}
                                  << QStringList{"edit %d/first.in"} << QString();
        // An empty verb, an empty name, no underscore or an empty line: none of these produce a
        // host call.
        QTest::newRow("malformed") << QStringList{"edit_", "_x", "nounderscore", ""} << QStringList{}
                                   << QStringList{} << QString();
        // The capitalized Edit is not taken as edit; this report goes to the viewer like show.
        QTest::newRow("other verb") << QStringList{"Edit_notes.txt"} << QStringList{}
                                    << QStringList{"view %d/notes.txt"} << QString();
    }
    void reportedFiles()
    {
        QFETCH(QStringList, reports);
        QFETCH(QStringList, cancel);
        QFETCH(QStringList, calls);
        QFETCH(QString, message);
        QTemporaryDir dir;
        makePng(dir.path() + "/a.png");
        makePng(dir.path() + "/b.png");
        for (const char *f : {"notes.txt", "first.in", "second.in", "run1.dat", "run2.dat", "my_file.txt"})
            touch(dir.path() + "/" + f);
        useShell(dash);
        FakeGui gui;
        // The host will refuse plots of these names; only the plot rows set any.
        gui.cancelPlots = cancel;
        CommandWindow w(&gui);
        QVERIFY(waitIdle(w));
        // Relative reports go against the folder the shell reported, not the program's.
        QVERIFY(QDir::current() != QDir(dir.path()));
        QString text;
        for (const QString &r : reports)
            text += w.openMarkerText() + QString(r).replace("%d", dir.path()) + "\n";
        // The done line is the marker, then exit status 0, an underscore and the folder, for
        // example 0_/tmp/x; the window takes that folder as its working directory.
        w.consume(text + "\n" + w.doneMarkerText() + "0_" + dir.path() + "\n");
        QCOMPARE(w.workingDirectory(), dir.path());
        // The reports are handled on the next turn of the event loop.
        QVERIFY(gui.calls.isEmpty());
        QCoreApplication::processEvents();
        for (QString &c : calls) c.replace("%d", dir.path());
        QCOMPARE(gui.calls, calls);
        if (!message.isEmpty()) QVERIFY2(shown(w).contains(message), qPrintable(shown(w)));
    }

    void reportsWithoutMainWindowDropped()
    {
        useShell(dash);
        CommandWindow w(nullptr);
        QVERIFY(waitIdle(w));
        // A report of a missing file, sent to a window with a null host.
        w.consume(w.openMarkerText() + "show_nope.txt\n" + w.doneMarkerText() + "0_/\n");
        // openReported is called directly so handling happens now; no message appears, which shows
        // the report was dropped rather than checked.
        w.openReported();
        QVERIFY(!shown(w).contains("no such file"));
        // Without a main window the viewer commands are not defined either.
        QVERIFY(run(w, "type __vgui_show >/dev/null 2>&1 || echo undefined"));
        QVERIFY(shown(w).endsWith("undefined"));
    }

    void promptElision()
    {
        QTemporaryDir dir;
        // Four folders of 40 characters each make a path far wider than the prompt can show.
        const QString deep = dir.path() + "/" + QString(40, 'a') + "/" + QString(40, 'b') + "/" +
                             QString(40, 'c') + "/" + QString(40, 'd');
        QVERIFY(QDir().mkpath(deep));
        useShell(dash);
        CommandWindow w(nullptr);
        QVERIFY(waitIdle(w));
        // A done marker alone sets the working directory, with no cd being run.
        w.consume(w.doneMarkerText() + "0_" + deep + "\n");
        const QFontMetrics fm(w.promptText()->font());
        // At widths 1000 and 200 the label must fit in 500 and 120 pixels, start with the elision
        // character and keep the path's end.
        for (auto [width, room] : {std::pair{1000, 500}, std::pair{200, 120}}) {
            w.resize(width, 400);
            // Called directly so the check does not wait for a resize event.
            w.updatePrompt();
            const QString label = w.promptText()->text();
            QVERIFY(label.endsWith("dddd$"));
            QVERIFY(label.startsWith(QChar(0x2026)));
            QVERIFY(fm.horizontalAdvance(label) <= room);
        }
        QCOMPARE(w.promptText()->toolTip(), deep);
        w.prompt()->setText("sleep 0.2");
        w.submit();
        // While a command runs, the label changes and the prompt becomes read-only.
        QCOMPARE(w.promptText()->text(), "running >");
        QVERIFY(w.prompt()->isReadOnly());
        // A directory change asked for meanwhile waits for the command to end.
        w.changeDirectory(dir.path());
        QVERIFY(waitIdle(w));
        QVERIFY(!w.prompt()->isReadOnly());
        QTRY_COMPARE_WITH_TIMEOUT(w.workingDirectory(), dir.path(), vgtest::HANG_GUARD_MS);
        // The queued change of folder adds no exit status line to the output.
        QVERIFY(!shown(w).contains("[exit status"));
    }

    void completionLists()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.path() + "/src"));
        touch(dir.path() + "/notes.txt");
        touch(dir.path() + "/.hidden");
        useShell(dash);
        CommandWindow w(nullptr);
        QVERIFY(waitIdle(w));
        QVERIFY(run(w, "cd '" + dir.path() + "'"));
        w.prompt()->clear();
        QVERIFY(run(w, "echo a"));
        QVERIFY(run(w, "echo b"));
        QVERIFY(run(w, "echo a"));
        // mid(1) skips the cd line; repeats that are not back to back are kept, so echo a appears
        // twice.
        QCOMPARE(w.commandHistory().mid(1), (QStringList{"echo a", "echo b", "echo a"}));

        // After a pipe the last word is in command position, so completion uses the command list:
        // history first without repeats, then command names such as grep.
        w.updateCompleter("cat notes.txt | gr");
        QCOMPARE(w.wordCompleter()->model(), w.commandList());
        const QStringList commands = w.commandList()->stringList();
        // The first three entries are the cd line, echo a and echo b; the second echo a is folded
        // into the first.
        QCOMPARE(commands.mid(0, 3), (QStringList{"cd '" + dir.path() + "'", "echo a", "echo b"}));
        QCOMPARE(commands.count("echo a"), 1);
        QVERIFY(commands.contains("grep"));

        w.updateCompleter("cd sr");
        // The word after cd completes from the shell's folder; the list holds the whole folder
        // rather than only matches for sr, hides dot files, and ends folders in /.
        QCOMPARE(w.wordCompleter()->model(), w.fileList());
        QCOMPARE(w.fileList()->stringList(), (QStringList{"notes.txt", "src/"}));

        // Tab with one match replaces the last word only; a folder ends in "/".
        w.prompt()->setText("ls -l sr");
        QTest::keyClick(w.prompt(), Qt::Key_Tab);
        QCOMPARE(w.prompt()->text(), "ls -l src/");
        w.prompt()->setText("cat not");
        // completeWord(+1) is the step Tab takes; with one match it replaces the last word.
        w.prompt()->completeWord(+1);
        QCOMPARE(w.prompt()->text(), "cat notes.txt");

        // Several matches open the popup; Backtab then picks the last, Tab wraps to the first.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.prompt()->setText("cat ");
        // With an empty word both entries match, so the popup opens.
        w.prompt()->completeWord(+1);
        QAbstractItemView *popup = w.wordCompleter()->popup();
        QTRY_VERIFY(popup->isVisible());
        // Stepping back from no selection goes to the last row, 1; stepping forward from the last
        // row wraps to row 0.
        w.prompt()->completeWord(-1);
        QCOMPARE(popup->currentIndex().row(), 1);
        w.prompt()->completeWord(+1);
        QCOMPARE(popup->currentIndex().row(), 0);
        // Up and Down belong to the popup while it is open.
        const QString before = w.prompt()->text();
        QTest::keyClick(w.prompt(), Qt::Key_Up);
        QCOMPARE(w.prompt()->text(), before);
        // Return on a chosen entry only closes the popup; without a choice it submits.
        QSignalSpy returns(w.prompt(), &QLineEdit::returnPressed);
        // With a row chosen, Return only closes the popup, and returnPressed is not emitted.
        QTest::keyClick(w.prompt(), Qt::Key_Return);
        QVERIFY(!popup->isVisible());
        QCOMPARE(returns.count(), 0);
        w.prompt()->setText("cat ");
        w.prompt()->completeWord(+1);
        QTRY_VERIFY(popup->isVisible());
        // With the selection cleared, Return falls through to submit and returnPressed fires once.
        popup->selectionModel()->clear();
        QTest::keyClick(w.prompt(), Qt::Key_Return);
        QVERIFY(!popup->isVisible());
        QCOMPARE(returns.count(), 1);
    }

    void menuAndQuit()
    {
        useShell(dash);
        FakeGui gui;
        CommandWindow w(&gui);
        // The menu is looked up by its object name.
        auto *menu = w.findChild<QMenu *>(Cfg::VIEW_FILE_MENU);
        QVERIFY(menu);
        QStringList texts;
        for (QAction *a : menu->actions())
            if (!a->isSeparator()) texts << a->text();
        QCOMPARE(texts, (QStringList{"&Interrupt Command", "&Kill Command", "&Restart Shell",
                                     "C&lear Output", "Change to Input &Directory",
                                     "Command &Aliases...", "&Close", "&Quit"}));
        // Quit is the last action, and it goes to the host.
        menu->actions().last()->trigger();
        QCOMPARE(gui.calls, QStringList{"quit"});
        // A host that went away is no longer called.
        auto *gone = new FakeGui;
        // The host is deleted while the window still holds it; quit afterwards must not reach it.
        CommandWindow orphan(gone);
        delete gone;
        orphan.quit();
        CommandWindow alone(nullptr);
        auto *aloneMenu = alone.findChild<QMenu *>(Cfg::VIEW_FILE_MENU);
        // Without a host the Quit action is hidden.
        QVERIFY(!aloneMenu->actions().last()->isVisible());
        // With no command running, Interrupt and Kill touch nothing.
        QVERIFY(waitIdle(alone));
        const QString before = shown(alone);
        const qint64 shellPid = alone.shellProcess()->processId();
        alone.interrupt();
        alone.killCommand();
        QVERIFY(run(alone, "echo still"));
        // The same pid shows that neither action ended the shell.
        QCOMPARE(alone.shellProcess()->processId(), shellPid);
        // Neither Interrupt nor Kill wrote anything before the output of echo still.
        QVERIFY(shown(alone).startsWith(before));
    }

    void aliasEditsReachTheShell()
    {
        const QString bash = QStandardPaths::findExecutable("bash");
        if (bash.isEmpty()) QSKIP("bash not installed");
        useShell(bash);
        FakeGui gui;
        CommandWindow w(&gui);
        QVERIFY(waitIdle(w));
        // AutoAnswer hands each modal dialog to the hook; the hook fills in and accepts the alias
        // dialog, and returns false for any other dialog.
        vgtest::AutoAnswer answer;
        answer.setHook([](QWidget *dialog) {
            auto *aliases = qobject_cast<ShellAliases *>(dialog);
            if (!aliases) return false;
            // The value mixes double quotes and an apostrophe, which the window has to quote
            // correctly for bash.
            aliases->setRows({{"ls", "ls -aCF"}, {"hi", "echo \"it's me\""}});
            aliases->accept();
            return true;
        });
        w.editAliases();
        // Accepting sends the new aliases to the shell; this waits until the window is idle again.
        QVERIFY(waitIdle(w));
        QVERIFY2(run(w, "hi"), qPrintable(shown(w)));
        QVERIFY(shown(w).endsWith("it's me"));
        // The two rows replace the defaults, so ll is gone and alias ll fails with status 1.
        QVERIFY(run(w, "alias ll"));
        QVERIFY(shown(w).contains("[exit status 1]"));
    }

    // Interrupt and Kill end the command the shell runs in the foreground, never the
    // shell: its folder stays. A command that took the done-marker line from the
    // shell's input (cat) must not leave the window busy for good.
    void interruptAndKill_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("kill");
        // Each shell gets four rows: sleep interrupted, tail -f killed, and cat both ways; cat
        // reads the shell's own input.
        for (const char *name : {"bash", "zsh", "tcsh", "dash"}) {
            const QString shell = QString::fromLatin1(name);
            QTest::newRow(qPrintable(shell + " interrupt sleep")) << shell << "sleep 30" << false;
            QTest::newRow(qPrintable(shell + " kill tail -f")) << shell << "tail -f log.txt" << true;
            QTest::newRow(qPrintable(shell + " interrupt cat")) << shell << "cat" << false;
            QTest::newRow(qPrintable(shell + " kill cat")) << shell << "cat" << true;
        }
    }
    void interruptAndKill()
    {
        QFETCH(QString, name);
        QFETCH(QString, command);
        QFETCH(bool, kill);
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty()) QSKIP("shell not installed");
        QTemporaryDir dir;
        const QString sub = dir.path() + "/work";
        QVERIFY(QDir().mkpath(sub));
        touch(sub + "/log.txt", "first line\n");
        QDir::setCurrent(dir.path());
        useShell(program);
        CommandWindow w(nullptr);
        QVERIFY(waitIdle(w));
        QVERIFY(run(w, "cd work"));
        QCOMPARE(w.workingDirectory(), sub);
        const qint64 shellPid = w.shellProcess()->processId();
        // A job started in the background is no part of the command.
        QVERIFY(run(w, "sleep 60 &"));
        // Waits until the shell has no foreground process, so the background sleep is not mistaken
        // for the command.
        QTRY_VERIFY_WITH_TIMEOUT(foregroundProcesses(shellPid).isEmpty(), vgtest::HANG_GUARD_MS);

        w.prompt()->setText(command);
        w.submit();
        QVERIFY(w.isBusy());
        // The command has started once the shell has a foreground process.
        QTRY_VERIFY_WITH_TIMEOUT(!foregroundProcesses(shellPid).isEmpty(), vgtest::HANG_GUARD_MS);
        // tail is ended only after its first line shows, so the kill hits a tail that is running.
        if (command.startsWith("tail"))
            QTRY_VERIFY_WITH_TIMEOUT(shown(w).endsWith("first line"), vgtest::HANG_GUARD_MS);
        if (kill)
            w.killCommand();
        else
            w.interrupt();
        QVERIFY2(waitIdle(w), qPrintable(shown(w)));
        // The same pid: the shell survived, and so did its folder.
        QCOMPARE(w.shellProcess()->processId(), shellPid);
        QCOMPARE(w.workingDirectory(), sub);
        QVERIFY(run(w, "pwd"));
        QVERIFY2(shown(w).endsWith("\n" + sub), qPrintable(shown(w)));
        // The background job lives on.
        QProcess pgrep;
        // pgrep -P lists the shell's children named sleep; the background job must be among them.
        pgrep.start("pgrep", {"-P", QString::number(shellPid), "-x", "sleep"});
        QVERIFY(pgrep.waitForFinished(vgtest::HANG_GUARD_MS));
        // Trimmed output holds one pid per line; each is killed below along with its group.
        const QByteArray background = pgrep.readAllStandardOutput().trimmed();
        QVERIFY2(!background.isEmpty(), qPrintable(shown(w)));
        // The job would outlive the test: end it, its group and the shell's group.
        for (const QByteArray &pid : background.split('\n')) {
            ::kill(-pid_t(pid.toLongLong()), SIGKILL);
            ::kill(pid_t(pid.toLongLong()), SIGKILL);
        }
        ::kill(-pid_t(shellPid), SIGKILL);
    }

    void startedWithSigintIgnored_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("bash") << "bash";
        QTest::newRow("dash") << "dash";
    }
    // A program started with SIGINT ignored (from a script with "&"): Interrupt still
    // ends a foreground command, says so when nothing would take it, and Kill ends a
    // command that ignores SIGINT; background jobs live on.
    void startedWithSigintIgnored()
    {
        QFETCH(QString, name);
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty()) QSKIP("shell not installed");
        // Ignored signals stay ignored across exec, so the window and the shell it starts begin
        // with SIGINT and SIGQUIT ignored, as under a script started with &.
        struct sigaction ignore = {}, previous = {}, previousQuit = {};
        ignore.sa_handler = SIG_IGN;
        QCOMPARE(::sigaction(SIGINT, &ignore, &previous), 0);
        QCOMPARE(::sigaction(SIGQUIT, &ignore, &previousQuit), 0);
        // Restores the test process's earlier dispositions when the case ends, including on
        // failure.
        const auto restore = qScopeGuard([&] {
            ::sigaction(SIGINT, &previous, nullptr);
            ::sigaction(SIGQUIT, &previousQuit, nullptr);
        });
        useShell(program);
        CommandWindow w(nullptr);
        QVERIFY(waitIdle(w));
        const qint64 shellPid = w.shellProcess()->processId();
        QVERIFY(run(w, "sleep 61 &"));
        // One descendant: the background sleep.
        QTRY_VERIFY_WITH_TIMEOUT(shellDescendants(shellPid).size() == 1, vgtest::HANG_GUARD_MS);
        const qint64 background = shellDescendants(shellPid).first().pid;
        // Ends the background job and the shell's process group when the case ends.
        const auto endBackground = qScopeGuard([&] {
            ::kill(pid_t(background), SIGKILL);
            ::kill(-pid_t(shellPid), SIGKILL);
        });

        w.prompt()->setText("sleep 30");
        w.submit();
        QTRY_VERIFY_WITH_TIMEOUT(!foregroundProcesses(shellPid).isEmpty(), vgtest::HANG_GUARD_MS);
        w.interrupt();
        QVERIFY2(waitIdle(w), qPrintable(shown(w)));

        // sh ignores INT and runs sleep, giving three descendants: the background sleep, sh and
        // the new sleep.
        w.prompt()->setText("sh -c 'trap \"\" INT; sleep 31; true'");
        w.submit();
        QTRY_VERIFY_WITH_TIMEOUT(shellDescendants(shellPid).size() == 3, vgtest::HANG_GUARD_MS);
        w.interrupt();
        // No process of the command takes SIGINT, so the window only prints a message and stays
        // busy.
        QVERIFY(shown(w).endsWith("[nothing to interrupt: no process of the running command takes SIGINT; "
                                  "use File > Kill Command]"));
        QVERIFY(w.isBusy());
        w.killCommand();
        QVERIFY2(waitIdle(w), qPrintable(shown(w)));
        QCOMPARE(w.shellProcess()->processId(), shellPid);
        const QList<ProcessStamp> left = shellDescendants(shellPid);
        // Only the background sleep is left.
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().pid, background);
    }

    // What the window sends never reaches the user's history file, even when the
    // user's start-up file names one.
    void historyFileUntouched_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rcFile");
        QTest::addColumn<QString>("rcText");
        QTest::addColumn<QString>("historyFile");
        // Columns: shell, start-up file to write (empty for none), its text, and the history file
        // that shell would use.
        QTest::newRow("bash") << "bash" << ".bashrc"
                              << "HISTFILE=$HOME/.bash_history\nHISTSIZE=100\nHISTFILESIZE=100\n"
                              << ".bash_history";
        QTest::newRow("bash default") << "bash" << QString() << QString() << ".bash_history";
        QTest::newRow("zsh") << "zsh" << ".zshrc"
                             << "HISTFILE=$HOME/.zsh_history\nSAVEHIST=100\nHISTSIZE=100\n"
                             << ".zsh_history";
        QTest::newRow("tcsh") << "tcsh" << ".tcshrc"
                              << "set savehist = 100\nset histfile = ~/.tcsh_history\n"
                              << ".tcsh_history";
        // tcsh with savehist set and no histfile uses .history.
        QTest::newRow("tcsh default") << "tcsh" << ".tcshrc" << "set savehist = 100\n" << ".history";
    }
    void historyFileUntouched()
    {
        QFETCH(QString, name);
        QFETCH(QString, rcFile);
        QFETCH(QString, rcText);
        QFETCH(QString, historyFile);
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty()) QSKIP("shell not installed");
        QTemporaryDir privateHome;
        const QByteArray oldHome = qgetenv("HOME");
        // Puts the test's HOME back when the case ends.
        auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });
        qputenv("HOME", QFile::encodeName(privateHome.path()));
        if (!rcFile.isEmpty()) touch(privateHome.filePath(rcFile), rcText.toUtf8());
        const QString history = privateHome.filePath(historyFile);
        // The history file starts with one line and must read the same once the window has closed.
        touch(history, "echo from the user\n");
        useShell(program);
        {
            CommandWindow w(nullptr);
            QVERIFY(waitIdle(w));
            QVERIFY(run(w, "echo typed here"));
            // Also makes the window send a folder change of its own, beside the typed command.
            w.changeDirectory(privateHome.path());
            QTRY_COMPARE_WITH_TIMEOUT(w.workingDirectory(), privateHome.path(),
                                      vgtest::HANG_GUARD_MS);
            // The window ends the shell as a user would: its input ends.
        }
        QFile file(history);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("echo from the user\n"));
        // No other shell's history file may have appeared in the private home.
        for (const char *other : {".bash_history", ".zsh_history", ".history", ".tcsh_history"})
            if (other != historyFile) QVERIFY2(!QFile::exists(privateHome.filePath(other)), qPrintable(other));
    }

    // csh expands "!" even inside single quotes: a folder or an alias holding one must
    // reach the shell unchanged.
    void cshBang()
    {
        const QString program = QStandardPaths::findExecutable("tcsh");
        if (program.isEmpty()) QSKIP("tcsh not installed");
        QTemporaryDir dir;
        // The folder name holds !, which tcsh would otherwise take as a history event.
        const QString bang = dir.path() + "/run!2";
        QVERIFY(QDir().mkpath(bang));
        useShell(program);
        {
            QSettings settings;
            // An alias list of one name and value row, stored in settings for the window to read.
            settings.beginWriteArray(Keys::ALIASES, 1);
            settings.setArrayIndex(0);
            settings.setValue(Keys::NAME, "cheer");
            settings.setValue(Keys::VALUE, "echo hurray!");
            settings.endArray();
        }
        CommandWindow w(nullptr);
        QVERIFY(waitIdle(w));
        QVERIFY(run(w, "echo earlier"));
        // changeToInputDirectory moves to the program's current folder, so setting that folder
        // here picks the target.
        QDir::setCurrent(bang);
        w.changeToInputDirectory();
        QTRY_COMPARE_WITH_TIMEOUT(w.workingDirectory(), bang, vgtest::HANG_GUARD_MS);
        QVERIFY(run(w, "cheer"));
        QVERIFY2(shown(w).endsWith("\nhurray!"), qPrintable(shown(w)));
        // Event not found is what tcsh prints when a ! expansion fails.
        QVERIFY(!shown(w).contains("Event not found"));
    }

    // Two windows on one settings store: each keeps what the other typed.
    void historyOfTwoWindowsMerged()
    {
        QSettings().setValue(Keys::CMDHISTORY, QStringList{"echo old", "echo both"});
        useShell(dash);
        // unique_ptr, so that reset controls the order in which the two windows save.
        auto first = std::make_unique<CommandWindow>(nullptr);
        auto second = std::make_unique<CommandWindow>(nullptr);
        QVERIFY(waitIdle(*first));
        QVERIFY(waitIdle(*second));
        QVERIFY(run(*first, "echo one"));
        QVERIFY(run(*second, "echo two"));
        QVERIFY(run(*first, "echo both"));
        QVERIFY(run(*second, "echo both"));
        // first saves first; second then merges with what first stored.
        first.reset();
        second.reset();
        // The old entries come first, then each window's new lines in order; echo both appears
        // once, at the end.
        QCOMPARE(QSettings().value(Keys::CMDHISTORY).toStringList(),
                 (QStringList{"echo old", "echo one", "echo two", "echo both"}));
        // The cap still holds after a merge.
        QStringList many;
        for (int i = 0; i < 250; ++i) many << QString("echo %1").arg(i);
        // The 250 stored entries plus echo 3 and echo new: echo 3 moves to the end, giving 251
        // entries, and trimming to 200 drops the 51 oldest (echo 0, 1, 2, then 4 to 51).
        const QStringList merged = mergeCommandHistory(many, {"echo 3", "echo new"}, CommandWindow::maxHistory);
        QCOMPARE(merged.size(), CommandWindow::maxHistory);
        QCOMPARE(merged.mid(merged.size() - 3), (QStringList{"echo 249", "echo 3", "echo new"}));
        QCOMPARE(merged.first(), "echo 52");
    }

    void shellChoice()
    {
        const QByteArray oldShell = qgetenv("SHELL");
        auto restore = qScopeGuard([&] { qputenv("SHELL", oldShell); });
        vgtest::PathFixture path;
        const QString fakeBash = path.addScript("bash", "exit 0");
        path.addScript("fish", "exit 0");
        path.addScript("zsh", "exit 0");
        path.isolate();
        // SHELL names fish, which is not taken: bash is preferred, and fish is left out of the
        // available shells.
        qputenv("SHELL", QFile::encodeName(path.dir() + "/fish"));
        QCOMPARE(CommandWindow::preferredShell(), fakeBash);
        QCOMPARE(CommandWindow::availableShells(), (QStringList{fakeBash, path.dir() + "/zsh"}));
        qputenv("SHELL", QFile::encodeName(path.dir() + "/zsh"));
        // A SHELL naming zsh wins over bash.
        QCOMPARE(CommandWindow::preferredShell(), path.dir() + "/zsh");
        useShell("/opt/my/shell");
        // A stored setting wins over SHELL, even for a path that does not exist.
        QCOMPARE(CommandWindow::preferredShell(), "/opt/my/shell");
        useShell(QString());
        QFile::remove(fakeBash);
        QFile::remove(path.dir() + "/zsh");
        qunsetenv("SHELL");
        const QString sh = path.addScript("sh", "exit 0");
        // With no setting, no SHELL and neither bash nor zsh present, the sh script is chosen.
        QCOMPARE(CommandWindow::preferredShell(), sh);
        QFile::remove(sh);
        // Nothing found: the preferred shell alone.
        QCOMPARE(CommandWindow::availableShells(), QStringList{CommandWindow::preferredShell()});
    }
};

VG_TEST_MAIN(TestCommandWindow)
#include "tst_commandwindow.moc"
