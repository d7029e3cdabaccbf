#include "output/logwindow.h"

#include "core/constants.h"
#include "output/flagwarnings.h"
#include "output/logtext.h"
#include "output/longlines.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRawFont>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QtTest>

namespace {
const QString url = "https://docs.varnok.example/err0001";

// Output of a short run of the bundled engine, in the chunks the update timer hands
// over; the warning line is split between two chunks. The full stop after the address
// is written for the test: it must not become part of the address.
const QStringList chunks = {
    "VARNOK (2 Sep 2026)\nWARNING: Shell command 'cd /no/such",
    "/folder' failed: No such file or directory\nSetting up Verlet run ...\n",
    "---\nkeywords: ['Step', 'Temp', 'Press']\ndata:\n  - [0, 3, -3.72616727008562]\n",
    "  - [100, 1.58548167743278, 6.05595016753123]\n...\n"
    "Loop time of 0.104784 on 1 procs for 100 steps with 108 atoms\nNeighbor list builds = 14\n",
    "ERROR: Unknown command: foo (input.cpp:297)\nFor more information see " + url + ".\n",
};
const QStringList yamlExpected = {"---", "keywords: ['Step', 'Temp', 'Press']", "data:",
                                  "  - [0, 3, -3.72616727008562]",
                                  "  - [100, 1.58548167743278, 6.05595016753123]", "..."};

using RecordingGui = vgtest::FakeHost;

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    PaintCounter(QWidget *widget, int *count) : count(count) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) ++*count;
        return false;
    }

private:
    int *count;
};

void feed(LogWindow &view)
{
    for (const QString &chunk : chunks) {
        view.appendEngineOutput(chunk);
        view.moveCursor(QTextCursor::End);
    }
}

QTextBlock blockStarting(const LogWindow &view, const QString &prefix)
{
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
        if (b.text().startsWith(prefix)) return b;
    return {};
}

QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    return texts;
}

QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing>");
}

QPoint pointOf(LogWindow &view, const QTextBlock &block, int column)
{
    QTextCursor c(block);
    c.setPosition(block.position() + column);
    return view.cursorRect(c).center();
}
// The press of a real double click places the cursor before the double-click event.
void doubleClick(LogWindow &view, const QPoint &pos)
{
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, pos);
}
} // namespace

class TestLogWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { vgtest::clearSettings(); }

    void emptyView()
    {
        vgtest::AutoAnswer answers;
        LogWindow view("in.melt", nullptr);
        QCOMPARE(view.summaryLabel()->text(), FlagWarnings::summaryText(0, 0));
        QVERIFY(!view.checkYaml());
        view.nextWarning();
        QCOMPARE(view.textCursor().position(), 0);
        // No YAML: no file dialog, and the user is told why.
        view.extractYaml();
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers.seen[0].text, QString("No YAML data to export"));
        std::unique_ptr<QMenu> menu(view.buildContextMenu(QPoint(5, 5)));
        const QStringList texts = actionTexts(menu.get());
        QVERIFY(texts.contains("&Save Log to File ..."));
        QVERIFY(!texts.contains("&Export YAML Data to File ..."));
        QVERIFY(!texts.contains("Open &URL in Web Browser"));
        // Without a main window the forwarded commands do nothing.
        view.stopRun();
        view.runBuffer();
        view.quit();
    }

    void markingAndSummary()
    {
        LogWindow view("in.melt", nullptr);
        feed(view);
        const int lines = view.document()->lineCount();
        QCOMPARE(lines, 14);
        QTRY_COMPARE(view.summaryLabel()->text(), FlagWarnings::summaryText(2, lines));

        const QTextBlock warn = blockStarting(view, "WARNING");
        const auto warnFormats = warn.layout()->formats();
        QCOMPARE(warnFormats.size(), 1);
        QCOMPARE(warnFormats.first().start, 0);
        QCOMPARE(warnFormats.first().length, warn.text().size());
        QCOMPARE(warnFormats.first().format.foreground().color(), QColor(QColorConstants::Red));

        const QTextBlock info = blockStarting(view, "For more");
        const auto infoFormats = info.layout()->formats();
        QCOMPARE(infoFormats.size(), 1);
        QCOMPARE(infoFormats.first().start, int(info.text().indexOf(url)));
        QCOMPARE(infoFormats.first().length, url.size());
        QCOMPARE(infoFormats.first().format.foreground().color(), QColor(QColorConstants::Blue));
        QVERIFY(blockStarting(view, "Neighbor").layout()->formats().isEmpty());
    }

    void nextWarningWraps()
    {
        LogWindow view("in.melt", nullptr);
        feed(view);
        const int afterWarning = blockStarting(view, "WARNING").next().position();
        const int afterError = blockStarting(view, "ERROR").next().position();
        view.moveCursor(QTextCursor::End);
        view.nextWarning(); // nothing below the cursor: wraps to the first
        QCOMPARE(view.textCursor().position(), afterWarning);
        QVERIFY(!view.textCursor().hasSelection());
        view.nextWarning();
        QCOMPARE(view.textCursor().position(), afterError);
        view.nextWarning();
        QCOMPARE(view.textCursor().position(), afterWarning);

        // A flagged line counts only when it starts at or after the cursor.
        QTextCursor inside(blockStarting(view, "WARNING"));
        inside.movePosition(QTextCursor::Right);
        view.setTextCursor(inside);
        view.nextWarning();
        QCOMPARE(view.textCursor().position(), afterError);

        // A flagged last line without a line break after it does not trap the jump.
        view.appendEngineOutput("ERROR: at the end");
        view.moveCursor(QTextCursor::Start);
        view.nextWarning();
        view.nextWarning();
        view.nextWarning();
        QCOMPARE(view.textCursor().position(), view.document()->characterCount() - 1);
        view.nextWarning();
        QCOMPARE(view.textCursor().position(), afterWarning);
    }

    void contextMenuAndErrorPage()
    {
        vgtest::UrlRecorder urls;
        LogWindow view("in.melt", nullptr);
        view.resize(900, 600);
        view.show();
        feed(view);
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const QTextBlock info = blockStarting(view, "For more");
        std::unique_ptr<QMenu> menu(view.buildContextMenu(pointOf(view, info, 2)));
        QCOMPARE(view.textCursor().block().blockNumber(), info.blockNumber());
        const QStringList texts = actionTexts(menu.get());
        const QStringList tail = {"&Save Log to File ...", "&Export YAML Data to File ...",
                                  "Open &URL in Web Browser", "&Jump to next warning or error",
                                  "&Close", "&Quit"};
        QCOMPARE(texts.mid(texts.size() - tail.size()), tail);
        QCOMPARE(view.errorUrl(), url);
        for (QAction *a : menu->actions())
            if (a->text() == "Open &URL in Web Browser") a->trigger();
        QCOMPARE(urls.urls, QList<QUrl>{QUrl(url)});

        // A line without an address gives no open entry; the stored address stays.
        menu.reset(view.buildContextMenu(pointOf(view, blockStarting(view, "Neighbor"), 2)));
        QVERIFY(!actionTexts(menu.get()).contains("Open &URL in Web Browser"));
        QCOMPARE(view.errorUrl(), url);

        // Double click on the address word opens the page without the full stop.
        urls.urls.clear();
        doubleClick(view, pointOf(view, info, int(info.text().indexOf(url)) + 10));
        QCOMPARE(urls.urls, QList<QUrl>{QUrl(url)});
        // Elsewhere a double click selects the word as usual.
        urls.urls.clear();
        doubleClick(view, pointOf(view, info, 1));
        QVERIFY(urls.urls.isEmpty());
        QCOMPARE(view.textCursor().selectedText(), QString("For"));
    }

    void words_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("pos");
        QTest::addColumn<QString>("word");
        QTest::newRow("middle") << "see https://x/err1. now" << 8 << "https://x/err1.";
        QTest::newRow("at blank") << "ab cd" << 2 << "cd";
        QTest::newRow("line start") << "ab cd" << 0 << "ab";
        QTest::newRow("past end") << "ab cd" << 99 << "cd";
        QTest::newRow("empty") << "" << 0 << "";
        QTest::newRow("tab") << "a\tbcd" << 3 << "bcd";
    }

    void words()
    {
        QFETCH(QString, line);
        QFETCH(int, pos);
        QFETCH(QString, word);
        QCOMPARE(wordAt(line, pos), word);
    }

    void yamlLinesRecognised_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("yaml");
        QTest::newRow("keywords") << "keywords: ['Step', 'Temp']" << true;
        QTest::newRow("data") << "data:" << true;
        QTest::newRow("data and more") << "data: 1" << false;
        QTest::newRow("start") << "---" << true;
        QTest::newRow("end") << "..." << true;
        QTest::newRow("four dots") << "...." << false;
        QTest::newRow("row") << "  - [100, 1.65, -5.76]" << true;
        QTest::newRow("row one blank") << " - [100]" << false;
        QTest::newRow("row unclosed") << "  - [100, 1.65" << false;
        QTest::newRow("thermo column") << "     100    1.65   -5.76" << false;
        QTest::newRow("empty") << "" << false;
    }

    void yamlLinesRecognised()
    {
        QFETCH(QString, line);
        QFETCH(bool, yaml);
        QCOMPARE(isYamlLine(line), yaml);
    }

    // What the YAML test found is kept while the log grows, and forgotten on reset.
    void yamlFoundAsTheLogGrows()
    {
        LogWindow view("in.melt", nullptr);
        auto append = [&view](const QString &text) { view.appendEngineOutput(text); };
        append("Step Temp\n0 1.5\nkeywo");
        QVERIFY(!view.checkYaml());
        append("rds: ['Step', 'Temp']\n");
        QVERIFY(view.checkYaml());
        view.reset("in.other");
        QVERIFY(!view.checkYaml());
        append("Loop time\n");
        QVERIFY(!view.checkYaml());
        append("---\n");
        QVERIFY(view.checkYaml());
    }

    void errorUrlInLines()
    {
        QCOMPARE(errorUrlInLine("\tFor more information see " + url + ".\t"), url);
        QCOMPARE(errorUrlInLine("see " + url + "23)"), url + "23");
        QCOMPARE(errorUrlInLine("see https://docs.varnok.example/erratum"), QString());
    }

    void saveLog()
    {
        vgtest::AutoAnswer answers;
        QTemporaryDir dir;
        LogWindow view("in.melt", nullptr);
        feed(view);
        const QString text = view.toPlainText();
        QVERIFY(text.endsWith(url + ".\n"));

        QVERIFY(view.saveToFile(dir.filePath("run")));
        QCOMPARE(readFile(dir.filePath("run.log")), text);
        view.appendEngineOutput("no newline");
        QVERIFY(view.saveToFile(dir.filePath("run.txt")));
        QCOMPARE(readFile(dir.filePath("run.txt")), text + "no newline\n");
        QCOMPARE(answers.count(), 0);

        // A name that cannot be written is reported, not passed off as saved.
        QFile blocker(dir.filePath("notadir"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!view.saveToFile(dir.filePath("notadir/run.log")));
        QTRY_COMPARE(answers.count(), 1);
        QCOMPARE(answers.seen.first().title, QString("LogWindow Warning"));
        QCOMPARE(answers.seen.first().text,
                 "Cannot save to file " + dir.filePath("notadir/run.log") + ":");
        QVERIFY(!answers.seen.first().informative.isEmpty());
    }

    void extractYamlLines()
    {
        vgtest::AutoAnswer answers;
        QTemporaryDir dir;
        LogWindow view("in.melt", nullptr);
        feed(view);
        QVERIFY(view.checkYaml());
        QVERIFY(view.extractYamlToFile(dir.filePath("thermo")));
        QCOMPARE(readFile(dir.filePath("thermo.yaml")), yamlExpected.join('\n') + "\n");
        QVERIFY(!view.extractYamlToFile(dir.filePath("missing/thermo.yaml")));
        QTRY_VERIFY(answers.sawText("Cannot save to file"));
    }

    // The answers go by the dialog, not by how often the hook ran: a dialog that is
    // not ready yet stays open, and the hook sees it again.
    void saveDialogs()
    {
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        QStringList titles, proposed;
        QList<QPointer<QWidget>> answered;
        int attempts = 0;
        vgtest::AutoAnswer answers;
        answers.setHook([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog) return false;
            if (!answered.contains(dialog)) {
                answered << dialog;
                titles << dialog->windowTitle();
                proposed << dialog->selectedFiles().value(0);
            }
            const QString name = dir.filePath(dialog->windowTitle() == "Save Log to File" ? "out" : "data.yml");
            // For ten seconds at most: then the missing file fails the test.
            if (!vgtest::fillAndAcceptFileDialog(dialog, name) && ++attempts > 1000)
                static_cast<QDialog *>(dialog)->reject();
            return true;
        });
        LogWindow view("/somewhere/in.melt", nullptr);
        feed(view);
        view.saveAs();
        view.extractYaml();
        QCOMPARE(titles, (QStringList{"Save Log to File", "Save YAML data to File"}));
        QCOMPARE(proposed, (QStringList{dir.filePath("melt.log"), dir.filePath("melt.yaml")}));
        QCOMPARE(readFile(dir.filePath("out.log")), view.toPlainText());
        QCOMPARE(readFile(dir.filePath("data.yml")), yamlExpected.join('\n') + "\n");
    }

    void resetKeepsAddress()
    {
        LogWindow view("in.melt", nullptr);
        feed(view);
        // With a selection the context menu keeps the cursor's line.
        QTextCursor c(blockStarting(view, "For more"));
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        view.setTextCursor(c);
        std::unique_ptr<QMenu> menu(view.buildContextMenu(QPoint(1, 1)));
        QCOMPARE(view.errorUrl(), url);
        view.reset("in.other");
        QCOMPARE(view.errorUrl(), url);
        QCOMPARE(view.toPlainText(), QString());
        QCOMPARE(view.warnings()->flaggedCount(), 0);
        QCOMPARE(view.summaryLabel()->text(), FlagWarnings::summaryText(0, 0));
        view.appendEngineOutput("WARNING: again\n");
        QTRY_COMPARE(view.summaryLabel()->text(), FlagWarnings::summaryText(1, 2));
    }

    void forwardsToMainWindow()
    {
        RecordingGui gui;
        QMenu run("&Run"), about("&About");
        QMenu *runMenu = &run, *aboutMenu = &about;
        gui.menus = {runMenu, aboutMenu};
        LogWindow view("in.melt", &gui);
        view.stopRun();
        view.runBuffer();
        view.quit();
        QCOMPARE(gui.calls, (QStringList{"stopRun", "doRun 1 0", "quit"}));

        // The same through the keyboard while the view has the focus.
        gui.calls.clear();
        view.show();
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Slash, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(gui.calls, (QStringList{"stopRun", "doRun 1 0", "quit"}));

        auto *bar = view.findChild<QMenuBar *>();
        QVERIFY(bar);
        const auto menus = bar->actions();
        QCOMPARE(menus.size(), 3);
        QCOMPARE(menus.at(0)->menu()->objectName(), Cfg::VIEW_FILE_MENU);
        QCOMPARE(menus.at(1)->menu(), runMenu);
        QCOMPARE(menus.at(2)->menu(), aboutMenu);
        QCOMPARE(actionTexts(menus.at(0)->menu()),
                 (QStringList{"&Save Log to File ...", "&Export YAML Data to File ...",
                              "&Jump to next warning or error", "&Close", "&Quit"}));
    }

    // A long line stays one line wherever it is looked at: a line of megabytes is shown
    // shortened, one below the limit whole; the summary counts lines, and the saved
    // log and the YAML export have every line as the engine printed it.
    void longLinesStayWhole()
    {
        LogWindow view("in.melt", nullptr);
        QString huge = "WARNING: " + QString(3 * maxShownLineLength, QLatin1Char('x'));
        huge[maxShownLineLength - 1] = QChar(0xD83D); // a surrogate pair across the limit
        huge[maxShownLineLength] = QChar(0xDE00);
        QString row = "  - [";
        for (int i = 0; row.size() < 100000; ++i) row += QString::number(i) + ", ";
        row += "0]";
        const QString input = "Step Temp\n" + huge + "\n---\n" + row + "\n...\nlast";
        for (qsizetype at = 0; at < input.size(); at += 70000) view.appendEngineOutput(input.mid(at, 70000));

        const QTextDocument *doc = view.document();
        QCOMPARE(doc->blockCount(), 6);
        QCOMPARE(doc->findBlockByNumber(1).text(), huge.left(maxShownLineLength - 1) + shortenedLineMark());
        QCOMPARE(doc->findBlockByNumber(3).text(), row);
        QCOMPARE(view.warnings()->flaggedCount(), 1);
        QTRY_COMPARE(view.summaryLabel()->text(), FlagWarnings::summaryText(1, 6));
        // Copying takes the row as one line.
        view.selectAll();
        QCOMPARE(view.textCursor().selection().toPlainText().split('\n').at(3), row);

        vgtest::AutoAnswer answers;
        QTemporaryDir dir;
        QVERIFY(view.saveToFile(dir.filePath("long.log")));
        QVERIFY(readFile(dir.filePath("long.log")) == input + "\n");
        QVERIFY(view.extractYamlToFile(dir.filePath("long.yaml")));
        QCOMPARE(readFile(dir.filePath("long.yaml")), "---\n" + row + "\n...\n");
        view.reset("in.other");
        view.appendEngineOutput("a\nb");
        QVERIFY(view.saveToFile(dir.filePath("short.log")));
        QCOMPARE(readFile(dir.filePath("short.log")), QString("a\nb\n"));
        QCOMPARE(answers.count(), 0);
    }

    // The view keeps a bounded number of lines, with a note in place of the older
    // ones; counts, YAML and the saved log still cover the whole output.
    void boundedLines_data()
    {
        QTest::addColumn<int>("chunkLines");
        QTest::newRow("small appends") << 7;
        QTest::newRow("one append beyond the cap") << 1000;
    }
    void boundedLines()
    {
        QFETCH(int, chunkLines);
        LogWindow view("in.melt", nullptr);
        view.setMaxLines(100);
        QString all;
        for (const QString &chunk : chunks) all += chunk;
        for (int i = 0; i < 990; ++i) all += i % 100 == 5 ? QString("WARNING: number %1\n").arg(i) : QString("%1 1.5\n").arg(i);
        const QStringList lines = all.split('\n');
        for (int i = 0; i < lines.size(); i += chunkLines)
            view.appendEngineOutput(lines.mid(i, chunkLines).join('\n') + (i + chunkLines < lines.size() ? "\n" : ""));

        const QTextDocument *doc = view.document();
        QCOMPARE(doc->blockCount(), 101);
        const qint64 total = lines.size();
        QCOMPARE(view.totalLines(), total);
        QCOMPARE(doc->firstBlock().text(),
                 QString("[%1 earlier lines are not shown here; Save Log to File writes the whole output]")
                     .arg(total - 100));
        QCOMPARE(doc->lastBlock().previous().text(), "989 1.5");
        // Ten warnings of the numbered lines and the warning and error of the run.
        QCOMPARE(view.warnings()->flaggedCount(), 12);
        QTRY_COMPARE(view.summaryLabel()->text(), FlagWarnings::summaryText(12, total));
        QVERIFY(FlagWarnings::isFlagged(blockStarting(view, "WARNING: number 905")));
        view.moveCursor(QTextCursor::Start);
        view.nextWarning();
        QCOMPARE(view.textCursor().block().previous().text(), "WARNING: number 905");

        QVERIFY(view.checkYaml());
        vgtest::AutoAnswer answers;
        QTemporaryDir dir;
        QVERIFY(view.saveToFile(dir.filePath("all.log")));
        QVERIFY(readFile(dir.filePath("all.log")) == all);
        QVERIFY(view.extractYamlToFile(dir.filePath("all.yaml")));
        QCOMPARE(readFile(dir.filePath("all.yaml")), yamlExpected.join('\n') + "\n");
        QCOMPARE(answers.count(), 0);

        // A reset starts afresh: no note, no count, an empty spool.
        view.reset("in.next");
        view.appendEngineOutput("only line\n");
        QCOMPARE(doc->firstBlock().text(), "only line");
        QCOMPARE(view.fullText(), "only line\n");
    }

    // The first trim puts the note before the kept lines: the first of them keeps its
    // mark and its format, and the note has neither.
    void firstTrimKeepsMarks()
    {
        LogWindow view("in.melt", nullptr);
        view.setMaxLines(2);
        view.appendEngineOutput("a\n");
        view.appendEngineOutput("ERROR: kept\n");
        const QTextBlock note = view.document()->firstBlock();
        QCOMPARE(note.text(),
                 "[1 earlier lines are not shown here; Save Log to File writes the whole output]");
        QVERIFY(!FlagWarnings::isFlagged(note));
        QVERIFY(note.layout()->formats().isEmpty());
        QCOMPARE(note.next().text(), "ERROR: kept");
        QVERIFY(FlagWarnings::isFlagged(note.next()));
        QVERIFY(!note.next().layout()->formats().isEmpty());
        QCOMPARE(view.warnings()->flaggedCount(), 1);
    }

    // The view's lines are the output's, which end at line feeds alone: what a text view
    // would also take for a line end is shown as a stand-in, or goes before a line feed,
    // however the output is cut into appends; a line is marked by how it starts.
    void linesEndAtLineFeeds_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("flagged");
        QTest::newRow("carriage return") << "a\rERROR b\n"
                                         << QStringList{"a\u2190ERROR b", ""} << 0;
        QTest::newRow("starting a line") << "\rERROR\n" << QStringList{"\u2190ERROR", ""} << 0;
        QTest::newRow("before line feeds") << "ERROR\r\nb\r\n"
                                           << QStringList{"ERROR", "b", ""} << 1;
        QTest::newRow("ending the output") << "WARNING\r" << QStringList{"WARNING"} << 1;
        QTest::newRow("paragraph separator") << "a\u2029WARNING\n"
                                             << QStringList{"a\ufffdWARNING", ""} << 0;
        QTest::newRow("line separator")
            << "a\u2028WARNING\n\u2028b" << QStringList{"a\ufffdWARNING", "\ufffdb"} << 0;
        QTest::newRow("frame marks")
            << "\ufdd0ERROR\ufdd1x" << QStringList{"\ufffdERROR\ufffdx"} << 0;
    }
    void linesEndAtLineFeeds()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, shown);
        QFETCH(int, flagged);
        for (const int step : {1, 2, 3, 1000}) {
            LogWindow view("in.melt", nullptr);
            for (qsizetype at = 0; at < output.size(); at += step)
                view.appendEngineOutput(output.mid(at, step));
            QStringList lines;
            for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next()) {
                lines << b.text();
                QCOMPARE(FlagWarnings::isFlagged(b), FlagWarnings::isWarningLine(b.text()));
            }
            QCOMPARE(lines, shown);
            QCOMPARE(view.warnings()->flaggedCount(), flagged);
            QCOMPARE(view.fullText(), output);
            // Each of the view's lines is one row when laid out, too, however wide.
            for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next()) {
                QTextLayout layout(b.text(), view.font());
                layout.beginLayout();
                int rows = 0;
                for (QTextLine row = layout.createLine(); row.isValid();
                     row = layout.createLine()) {
                    row.setLineWidth(1e6);
                    ++rows;
                }
                layout.endLayout();
                QCOMPARE(rows, 1);
            }
        }
    }

    // The stand-ins are drawn by the monospace fonts the view is shown in, where they
    // are installed: not an empty box.
    void standInsAreDrawn()
    {
        const QStringList fonts{"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                                "/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf"};
        int checked = 0;
        for (const QString &file : fonts) {
            if (!QFileInfo::exists(file)) continue;
            const QRawFont font(file, 12);
            QVERIFY2(font.isValid(), qPrintable(file));
            for (const char32_t c : {char32_t(carriageReturnStandIn), char32_t(0xfffd)})
                QVERIFY2(font.supportsCharacter(c),
                         qPrintable(file + " " + QString::number(c, 16)));
            ++checked;
        }
        if (checked == 0) QSKIP("none of the monospace fonts is installed here");
    }

    // A carriage return held back at an append's end still belongs to its line when the
    // next append pushes that line out of the view at once.
    void heldReturnBeforeACut_data()
    {
        QTest::addColumn<QStringList>("appends");
        QTest::addColumn<int>("flagged");
        QTest::newRow("return starts the line") << QStringList{"x\n\r", "ERROR\nb\n"} << 0;
        QTest::newRow("return before a line feed") << QStringList{"x\r", "\nWARNING a\nb\n"} << 1;
    }
    void heldReturnBeforeACut()
    {
        QFETCH(QStringList, appends);
        QFETCH(int, flagged);
        LogWindow view("in.melt", nullptr);
        view.setMaxLines(1);
        for (const QString &piece : appends) view.appendEngineOutput(piece);
        QCOMPARE(view.warnings()->flaggedCount(), flagged);
        QCOMPARE(view.fullText(), appends.join(QString()));
    }

    // The kept output has a cap: the newest part stays, the saved log says where and
    // how much was cut, and the view and the line count are untouched.
    void spoolIsCapped()
    {
        LogWindow view("in.melt", nullptr);
        const qint64 limit = 64 * 1024;
        view.setSpoolLimit(limit);
        QString all;
        for (int chunk = 0; chunk < 100; ++chunk) {
            QString text;
            for (int i = 0; i < 200; ++i) text += QString("line %1 ÄÖ 1.5e+00\n").arg(chunk * 200 + i);
            view.appendEngineOutput(text);
            all += text;
        }
        QCOMPARE(view.totalLines(), 20001);
        QCOMPARE(view.document()->lastBlock().previous().text(), "line 19999 ÄÖ 1.5e+00");
        vgtest::AutoAnswer answers;
        QTemporaryDir dir;
        QVERIFY(view.saveToFile(dir.filePath("capped.log")));
        const QString saved = readFile(dir.filePath("capped.log"));
        QVERIFY(saved.toUtf8().size() < limit + 200);
        const QString note = view.cutNote();
        QVERIFY(saved.startsWith(note));
        const QRegularExpression counts(R"(^\[output cut here: the first (\d+) lines \((\d+) bytes\) of the output were dropped)");
        const QRegularExpressionMatch m = counts.match(note);
        QVERIFY2(m.hasMatch(), qPrintable(note));
        const qint64 dropped = m.captured(1).toLongLong();
        QVERIFY(dropped > 0);
        // What follows the note is the output from the first line kept on, whole.
        const QString rest = saved.mid(note.size());
        QVERIFY(rest.startsWith(QString("line %1 ÄÖ").arg(dropped)));
        QVERIFY(all.endsWith(rest));
        QCOMPARE(m.captured(2).toLongLong(), all.toUtf8().size() - rest.toUtf8().size());
        QCOMPARE(view.fullText(), note + rest);
        // The YAML export has no note.
        QVERIFY(view.extractYamlToFile(dir.filePath("capped.yaml")));
        QCOMPARE(readFile(dir.filePath("capped.yaml")), QString());
        QCOMPARE(answers.count(), 0);
        // The spool is named for this process, so a later start can tell it is in use.
        const QStringList spools = QDir::temp().entryList(
            {QString("varnok-gui-log-%1-*").arg(QCoreApplication::applicationPid())}, QDir::Files);
        QVERIFY(!spools.isEmpty());

        view.reset("in.next");
        view.appendEngineOutput("only line\n");
        QCOMPARE(view.fullText(), "only line\n");
    }

    // Long lines leave fewer lines in the view: it keeps a bounded number of
    // characters too, with the note counting every line it dropped; the summary and
    // the saved log still have every line.
    void boundedCharacters_data()
    {
        QTest::addColumn<int>("linesPerAppend");
        QTest::newRow("one line per append") << 1;
        QTest::newRow("appends beyond the budget") << 60;
    }
    void boundedCharacters()
    {
        QFETCH(int, linesPerAppend);
        LogWindow view("in.melt", nullptr);
        const qsizetype budget = 20000;
        view.setMaxChars(budget);
        QString all;
        QString text;
        for (int i = 0; i < 300; ++i) {
            text += QString("%1 ").arg(i, 4, 10, QLatin1Char('0')) + QString(995, QLatin1Char(i % 50 == 7 ? 'W' : 'x')) + "\n";
            if ((i + 1) % linesPerAppend == 0) {
                view.appendEngineOutput(text);
                all += text;
                text.clear();
            }
        }
        view.appendEngineOutput(text + "WARNING: last");
        all += text + "WARNING: last";

        const QTextDocument *doc = view.document();
        QVERIFY2(doc->characterCount() <= budget + 2000, qPrintable(QString::number(doc->characterCount())));
        // The newest lines stay, whole and in order, after the note.
        const int shown = doc->blockCount() - 1;
        QVERIFY(shown >= 15);
        QCOMPARE(doc->lastBlock().text(), "WARNING: last");
        QCOMPARE(doc->lastBlock().previous().text().left(5), "0299 ");
        QCOMPARE(doc->lastBlock().previous().text().size(), 1000);
        QCOMPARE(doc->findBlockByNumber(1).text().left(5), QString("%1 ").arg(301 - shown, 4, 10, QLatin1Char('0')));
        QCOMPARE(doc->firstBlock().text(),
                 QString("[%1 earlier lines are not shown here; Save Log to File writes the whole output]")
                     .arg(301 - shown));
        QCOMPARE(view.totalLines(), 301);
        QTRY_COMPARE(view.summaryLabel()->text(), FlagWarnings::summaryText(1, 301));

        vgtest::AutoAnswer answers;
        QTemporaryDir dir;
        QVERIFY(view.saveToFile(dir.filePath("all.log")));
        QVERIFY(readFile(dir.filePath("all.log")) == all + "\n");
        QCOMPARE(answers.count(), 0);
    }

    // A flood of long lines in appends of captured bytes cut inside characters, some
    // beyond what the view keeps, with or without a backlog waiting behind them: the
    // view ends with the newest lines as they came and a note counting the others, the
    // summary counts every line and warning, and the saved log is the output.
    void floodOfLongLines_data()
    {
        QTest::addColumn<bool>("backlog");
        QTest::newRow("taken as it comes") << false;
        QTest::newRow("behind a backlog") << true;
    }
    void floodOfLongLines()
    {
        QFETCH(bool, backlog);
        LogWindow view("in.flood", nullptr);
        view.setMaxChars(50000);
        QByteArray all;
        int warnings = 0;
        for (int i = 0; i < 300; ++i) {
            const bool warn = i % 37 == 5;
            warnings += warn ? 1 : 0;
            all += (warn ? "WARNING: " : "") + QByteArray(2000, 'X') + " é€😀 "
                + QByteArray::number(i) + "\n";
        }
        all += "last";
        const qsizetype step = 70001;
        for (qsizetype at = 0; at < all.size(); at += step) {
            const qsizetype size = qMin(step, all.size() - at);
            view.appendCapturedOutput(QByteArrayView(all).sliced(at, size),
                                      backlog ? all.size() - at - size : 0);
        }

        const QStringList lines = QString::fromUtf8(all).split('\n');
        const QTextDocument *doc = view.document();
        const int shown = doc->blockCount() - 1;
        QVERIFY(shown >= 20);
        QVERIFY(doc->characterCount() <= 50000 + 2100);
        QCOMPARE(
            doc->firstBlock().text(),
            QString(
                "[%1 earlier lines are not shown here; Save Log to File writes the whole output]")
                .arg(lines.size() - shown));
        QTextBlock block = doc->firstBlock().next();
        for (qsizetype i = lines.size() - shown; i < lines.size(); ++i, block = block.next())
            QCOMPARE(block.text(), lines.at(i));
        QCOMPARE(view.totalLines(), 301);
        QCOMPARE(view.warnings()->flaggedCount(), warnings);
        QTRY_COMPARE(view.summaryLabel()->text(), FlagWarnings::summaryText(warnings, 301));

        vgtest::AutoAnswer answers;
        QTemporaryDir dir;
        QVERIFY(view.saveToFile(dir.filePath("flood.log")));
        QFile saved(dir.filePath("flood.log"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll() == all + "\n");
        QCOMPARE(answers.count(), 0);
    }

    // At the cap the older part of the kept output goes whole; lines that cross from
    // one part into the next, and a line longer than the cap, are saved and exported
    // as they came. An export that lacks the YAML block's start says so in its first
    // line and in a box.
    void spoolCapKeepsLinesWhole()
    {
        LogWindow view("in.melt", nullptr);
        const qint64 limit = 8 * 1024;
        view.setSpoolLimit(limit);
        QString all;
        auto add = [&](const QString &text) {
            // Pieces that end inside a line, as the capture hands them over.
            for (qsizetype at = 0; at < text.size(); at += 333) view.appendEngineOutput(text.mid(at, 333));
            all += text;
        };
        QString rows = "keywords: ['Step', 'Temp']\ndata:\n";
        for (int i = 0; i < 400; ++i) rows += QString("  - [%1, 1.5]\n").arg(i);
        add(rows);
        add("x" + QString(3 * limit, QLatin1Char('y')) + "\n");
        for (int i = 400; i < 1400; ++i) add(QString("  - [%1, 1.5]\n").arg(i));
        add("...\n");

        vgtest::AutoAnswer answers;
        QTemporaryDir dir;
        QVERIFY(view.saveToFile(dir.filePath("capped.log")));
        const QString saved = readFile(dir.filePath("capped.log"));
        const QString note = view.cutNote();
        QVERIFY(!note.isEmpty());
        QVERIFY(saved.startsWith(note));
        const QString rest = saved.mid(note.size());
        QVERIFY(saved.toUtf8().size() < limit + 200);
        QVERIFY(all.endsWith(rest));
        QVERIFY(rest.startsWith("  - ["));
        QCOMPARE(view.fullText(), note + rest);
        QCOMPARE(answers.count(), 0);
        QVERIFY(view.extractYamlToFile(dir.filePath("capped.yaml")));
        QString yaml;
        for (const QString &line : rest.split('\n', Qt::SkipEmptyParts))
            if (isYamlLine(line)) yaml += line + "\n";
        QVERIFY(yaml.startsWith("  - ["));
        QVERIFY(yaml.endsWith("  - [1399, 1.5]\n...\n"));
        const QString exported = readFile(dir.filePath("capped.yaml"));
        const QString comment = exported.section('\n', 0, 0);
        QCOMPARE(exported, comment + "\n" + yaml);
        const QRegularExpressionMatch m =
            QRegularExpression(
                R"(^# output cut here: the first (\d+) lines \((\d+) bytes\) of the output were dropped )"
                R"(.*; the YAML data among them is missing from this file$)")
                .match(comment);
        QVERIFY2(m.hasMatch(), qPrintable(comment));
        QCOMPARE(m.captured(1) + " " + m.captured(2),
                 QString::number(all.left(all.size() - rest.size()).count('\n')) + " "
                     + QString::number(all.toUtf8().size() - rest.toUtf8().size()));
        QTRY_COMPARE(answers.count(), 1);
        QCOMPARE(answers.seen.first().text, QString("The exported YAML data is incomplete"));
        QVERIFY(answers.seen.first().informative.contains(
            QString("The first %1 lines").arg(m.captured(1))));
    }

    void closeStoresSize()
    {
        {
            LogWindow view("in.melt", nullptr);
            view.resize(640, 410);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            QVERIFY(view.close());
            QVERIFY(!view.isVisible());
            QSettings settings;
            QCOMPARE(settings.value(Keys::LOGX).toInt(), 640);
            QCOMPARE(settings.value(Keys::LOGY).toInt(), 410);
        }
        LogWindow view("in.melt", nullptr);
        QCOMPARE(view.size(), QSize(640, 410));
        view.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.isMaximized());
        view.close();
        QSettings settings;
        QCOMPARE(settings.value(Keys::LOGX).toInt(), 640);
    }
    // Appends follow the end; the vertical bar repaints when its handle moves or an end
    // is reached or left, not on every line added to a long view; clicks beside the
    // handle still page.
    void scrollBarFollowsQuietly()
    {
        // Set up as the main window sets it up.
        LogWindow view("in.melt", nullptr);
        // Paging and the quiet bars rest on private slots of the toolkit's text view.
        QVERIFY(view.boundToToolkit());
        LogWindow::setUpForRunOutput(view);
        view.resize(400, 300);
        QString lines;
        for (int i = 0; i < 20000; ++i) lines += QString("%1 1.5 2.5\n").arg(i);
        view.appendEngineOutput(lines);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar *bar = view.verticalScrollBar();
        int paints = 0;
        PaintCounter counter(bar, &paints);
        for (int tick = 0; tick < 40; ++tick) {
            view.appendEngineOutput(QString("row %1\n").arg(tick));
            QCoreApplication::processEvents();
            QCOMPARE(view.textCursor().position(), view.document()->characterCount() - 1);
            QVERIFY(view.viewport()->rect().contains(view.cursorRect()));
        }
        // A pixel of handle travel takes about 80 lines of 20,000 here.
        QVERIFY2(paints <= 5, qPrintable(QString::number(paints)));

        paints = 0;
        bar->setValue(0);
        QTRY_VERIFY(paints > 0);
        QTRY_COMPARE(bar->value(), 0);
        // A page click brings the first line that is not wholly on screen to the top.
        // The text edit pages by the line heights of the document's font, while the bar's
        // page step comes from the widget's font: they agree only for some fonts.
        const QTextDocument *doc = view.document();
        auto bottomOf = [&](int line) {
            return view.cursorRect(QTextCursor(doc->findBlockByNumber(line))).bottom();
        };
        int firstCut = 0;
        while (firstCut < doc->blockCount() && bottomOf(firstCut) < view.viewport()->height())
            ++firstCut;
        QVERIFY(firstCut > 1);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(bar->value(), firstCut);
    }

    // Following the end lays out no line the view does not show: neither the open last
    // line while it stays in view (the next append grows it again) nor the lines an
    // append moves the view past. The end is in view after each append.
    void followsWithoutLayingOutUnseenLines()
    {
        LogWindow view("in.flood", nullptr);
        LogWindow::setUpForRunOutput(view);
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QString longLine(3000, QLatin1Char('x'));
        auto endShown = [&]() {
            const QRect end = view.cursorRect();
            return end.top() >= 0 && end.bottom() < view.viewport()->height();
        };
        auto laidOut = [](const QTextBlock &block) { return block.layout()->lineCount() > 0; };

        view.appendEngineOutput("first\nsecond\n" + longLine);
        QVERIFY(!laidOut(view.document()->lastBlock()));
        QVERIFY(endShown());
        QVERIFY(view.verticalScrollBar()->value() == 0);
        QTest::qWait(0);

        // Far more lines than the view shows: the view moves to the end.
        const int shownBefore = view.document()->blockCount();
        view.appendEngineOutput(QString("\n" + longLine).repeated(300));
        QVERIFY(view.verticalScrollBar()->value() > 0);
        for (int line = shownBefore; line < shownBefore + 50; ++line)
            QVERIFY2(!laidOut(view.document()->findBlockByNumber(line)),
                     qPrintable(QString::number(line)));
        QVERIFY(endShown());
        // In the middle, as the text edit centres a cursor.
        const QRect end = view.cursorRect();
        QVERIFY2(
            qAbs(end.center().y() - view.viewport()->height() / 2) <= end.height(),
            qPrintable(QString("%1 of %2").arg(end.center().y()).arg(view.viewport()->height())));

        // Lines holding line separators, which a text view would break: each is still
        // one row, and the last line ends in view.
        QString separated;
        for (int i = 0; i < 100; ++i)
            separated += "\n" + QString("a\u2028").repeated(8) + "\nplain " + QString::number(i);
        view.appendEngineOutput(separated);
        QCoreApplication::processEvents();
        QVERIFY(endShown());
        QCOMPARE(view.document()->lastBlock().text(), QString("plain 99"));
    }
};

VG_TEST_MAIN(TestLogWindow)
#include "tst_logwindow.moc"
