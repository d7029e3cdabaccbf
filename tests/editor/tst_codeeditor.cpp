/*
 * Exercises CodeEditor as a live widget under QtTest. Each slot gets a fresh, shown, active editor
 * from init. That editor is wired to the VarnokSyntax loaded once in initTestCase and to hooks
 * that log run, stop, open, view and inspect requests into calls; cleanup deletes it. Tests drive
 * it with synthetic key, wheel, drag, drop, paint and tooltip events and with its public members.
 * They then check the text, cursor, gutter pixels, completer models and popups, menu entries and
 * the addresses collected by vgtest::UrlRecorder.
 */
#include "editor/codeeditor.h"
#include "editor/highlighter.h"
#include "editor/varnoksyntax.h"
#include "testsupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QWheelEvent>
#include <QPaintEvent>
#include <QStringListModel>
#include <QTextBlock>
#include <QToolTip>
#include <QtTest>

#include <memory>

namespace {
// Returns the completer's entries when its model is a QStringListModel, and an empty list for any
// other model type, so such a completer compares as empty.
QStringList modelList(QCompleter *c)
{
    auto *m = qobject_cast<QStringListModel *>(c->model());
    return m ? m->stringList() : QStringList();
}

// Flattens a menu into its action texts in order, writing "-" for each separator, so a whole menu
// layout can be compared as one QStringList.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Returns the first action whose text matches exactly, or nullptr; callers that trigger the result
// straight away rely on the entry being there.
QAction *findAction(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// Replaces the whole text and puts the cursor on the last block: at its end when column is
// negative, otherwise column characters from its start. For "fix 1 all &\n" the last block is the
// empty second line, so later typing lands there.
void setLine(CodeEditor &e, const QString &text, int column = -1)
{
    e.setPlainText(text);
    QTextCursor c(e.document()->lastBlock());
    c.movePosition(column < 0 ? QTextCursor::EndOfBlock : QTextCursor::StartOfBlock);
    if (column >= 0) c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
    e.setTextCursor(c);
}
} // namespace

// Each private slot runs as a test in declaration order between init and cleanup; syntax lives for
// the whole run while editor and calls are rebuilt for every test.
class TestCodeEditor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void gutter();
    void gutterUsesTheEditorFont();
    void marks();
    void runLineFollowsUntilTheUserTypes();
    void runLineLeavesAScrolledViewAlone();
    void tabReformats();
    void returnReformatsWhenAsked();
    void reformatKeepsTripleQuotedText();
    void reformatWhereHighlightingIsPending();
    void completionPopups_data();
    void completionPopups();
    void popupTakesTabAndReturn();
    void popupKeys();
    void completionOnContinuedLine();
    void lists();
    void comments();
    void dragLeaveKeepsText();
    void drops();
    void helpAddresses();
    void contextMenu();
    void contextMenuFiles();
    void overrideTooltip();
    void largeInput();

private:
    // Loaded once in initTestCase and shared by every editor and Highlighter; the editor keeps
    // only a pointer to it.
    VarnokSyntax syntax;
    CodeEditor *editor = nullptr;
    // Log of hook calls such as "runBuffer" or "open:" plus a path, cleared in init so each test
    // sees only its own calls.
    QStringList calls;
};

void TestCodeEditor::initTestCase()
{
    // The command table comes from a Qt resource; a failure here in initTestCase stops the whole
    // test case, since no command styles or completions could exist.
    QVERIFY(syntax.loadCommandSpecs(QStringLiteral(":/command_specs.table")));
    QStringList commands;
    for (const CommandSpec &s : syntax.specs)
        commands << s.name;
    // Every loaded command name becomes a command-style word; the pair styles are a fixed short
    // list the completion tests rely on, e.g. "lj" prefixes both lj/cut entries and "morse" is a
    // complete name.
    syntax.setStyles(StyleCat::Command, commands);
    syntax.setStyles(StyleCat::Pair, {"lj/cut", "lj/cut/coul/long", "morse"});
}

void TestCodeEditor::init()
{
    // Stored settings are cleared first so state saved by an earlier test does not leak into this
    // one.
    vgtest::clearSettings();
    calls.clear();
    editor = new CodeEditor;
    editor->syntax = &syntax;
    editor->setCommandList(syntax.completionList(StyleCat::Command, false));
    editor->setPairList(syntax.completionList(StyleCat::Pair, true));
    EditorHooks hooks;
    // isRunning reports no run, so context menus offer the Run entries; contextMenu later installs
    // a hook set that reports a running engine.
    hooks.isRunning = [] { return false; };
    hooks.runBuffer = [this] { calls << "runBuffer"; };
    hooks.stopRun = [this] { calls << "stopRun"; };
    hooks.openFile = [this](const QString &p) { calls << "open:" + p; };
    hooks.viewFile = [this](const QString &p) { calls << "view:" + p; };
    hooks.inspectFile = [this](const QString &p) { calls << "inspect:" + p; };
    // Later setHooks calls in a test pass a whole new EditorHooks, which is why contextMenu sets
    // stopRun again next to isRunning.
    editor->setHooks(hooks);
    editor->setAcceptDrops(true);
    editor->resize(600, 400);
    // Key clicks, cursorRect, grab and the completer popups need a visible, active window; the
    // wait fails the test if activation never happens.
    editor->show();
    editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(editor));
}

void TestCodeEditor::cleanup()
{
    delete editor;
    editor = nullptr;
}

void TestCodeEditor::gutter()
{
    // w is one digit's width in the gutter font. The gutter is 3 pixels plus two digit widths more
    // than the line count has digits: 9 lines (one digit) give 3 + 3w, 10 lines (two digits) give
    // 3 + 4w.
    const int w = editor->lineNumberArea->fontMetrics().horizontalAdvance(QLatin1Char('9'));
    editor->setPlainText(QString("x\n").repeated(8)); // 9 lines
    QCOMPARE(editor->lineNumberAreaWidth(), 3 + 3 * w);
    // appendPlainText starts a new block, so the count goes from 9 to 10 and gains a digit.
    editor->appendPlainText("y");
    QCOMPARE(editor->lineNumberAreaWidth(), 3 + 4 * w);
    // The gutter widget itself must be resized to the new width, not only the computed value.
    QCOMPARE(editor->lineNumberArea->width(), editor->lineNumberAreaWidth());
}

// The editor font set by the main window is larger than the widget's own font: the
// gutter is measured in the font it draws with, so nothing of it is cut.
void TestCodeEditor::gutterUsesTheEditorFont()
{
    QFont small = editor->font();
    small.setPixelSize(8);
    // QWidget::setFont sets only the widget font to 8 pixels; the following setFont is the
    // editor's own, and the gutter must follow that 30-pixel font.
    editor->QWidget::setFont(small);
    QFont big = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    big.setPixelSize(30);
    editor->setFont(big);
    editor->setPlainText("a\nb\nc\nd");
    const QFontMetrics fm(big);
    // Four lines still need three digit widths, here measured in the big font; measuring in the
    // small widget font would give a narrower gutter.
    QCOMPARE(editor->lineNumberAreaWidth(), 3 + 3 * fm.horizontalAdvance(QLatin1Char('9')));
    QCOMPARE(editor->lineNumberArea->width(), editor->lineNumberAreaWidth());
    // The viewport begins exactly where the gutter ends, so text and gutter do not overlap.
    QCOMPARE(editor->viewport()->x() - editor->contentsRect().left(), editor->lineNumberAreaWidth());

    // The mark fills the whole row of the marked line, down to its last pixel.
    editor->setHighlight(2, false);
    // The marked row's height comes from the big font; requiring it to exceed the small font's
    // height by more than 4 makes a mark sized by the small font fall visibly short.
    const QRect row = editor->cursorRect();
    QVERIFY(row.height() > QFontMetrics(small).height() + 4);
    const QImage gutter = editor->lineNumberArea->grab().toImage();
    // Pixels one inside the top and bottom of the row must both carry the green mark; x = 1 lies
    // inside the gutter.
    QCOMPARE(QColor(gutter.pixel(1, row.top() + 1)), QColor(Qt::darkGreen));
    QCOMPARE(QColor(gutter.pixel(1, row.bottom() - 1)), QColor(Qt::darkGreen));
}

void TestCodeEditor::marks()
{
    editor->setPlainText("a\nb\nc\nd");
    // The second argument picks the colour, true for dark red and false for dark green, and the
    // call also moves the cursor to the marked line.
    editor->setHighlight(2, true);
    QCOMPARE(editor->textCursor().blockNumber(), 2);
    // y is the centre of row 2, kept to probe that row again after the mark has moved.
    const int y = editor->cursorRect().center().y();
    QImage gutter = editor->lineNumberArea->grab().toImage();
    QCOMPARE(QColor(gutter.pixel(1, y)), QColor(Qt::darkRed));
    editor->setHighlight(0, false);
    gutter = editor->lineNumberArea->grab().toImage();
    QCOMPARE(QColor(gutter.pixel(1, editor->cursorRect().center().y())),
             QColor(Qt::darkGreen));
    // A line beyond the document marks nothing and moves no cursor.
    editor->setHighlight(99, false);
    QCOMPARE(editor->textCursor().blockNumber(), 0);
    gutter = editor->lineNumberArea->grab().toImage();
    QVERIFY(QColor(gutter.pixel(1, y)) != QColor(Qt::darkGreen));
    // A negative line must be survivable; only the following valid call, which moves the cursor to
    // the last block, is checked.
    editor->setCursor(-1);
    editor->setCursor(3);
    QCOMPARE(editor->textCursor().blockNumber(), 3);
    // NO_LINE clears the mark and is kept as such in highlightLine.
    editor->setHighlight(CodeEditor::NO_LINE, false);
    QCOMPARE(editor->highlightLine, CodeEditor::NO_LINE);
}

namespace {
// Builds lines "run 0" to "run count-1" with no final newline, so block i holds "run i" and a
// check can rebuild any line from its number.
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("run %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

// Records the rectangles of the paint events a widget receives.
class PaintRecorder : public QObject
{
public:
    // The recorder filters events of the given widget; Qt removes a filter when the filter object
    // is destroyed, so a stack recorder may end before the widget does.
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    // Paint rectangles in arrival order; an empty list means the widget was not repainted.
    QList<QRect> rects;

protected:
    // Notes only the damaged rectangle of paint events and returns false, so every event still
    // reaches the widget.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) rects << static_cast<QPaintEvent *>(event)->rect();
        return false;
    }
};
} // namespace

// The update tick of a run marks the executing line. Text typed elsewhere during the run
// stays where it is typed, however many ticks come between the keys.
void TestCodeEditor::runLineFollowsUntilTheUserTypes()
{
    editor->setPlainText(numberedLines(400));
    // While the user has not moved away, markRunLine puts the cursor on the running line and
    // scrolls it into view.
    editor->markRunLine(3);
    QCOMPARE(editor->textCursor().blockNumber(), 3);
    editor->markRunLine(300);
    QCOMPARE(editor->textCursor().blockNumber(), 300);
    QVERIFY(editor->viewport()->rect().contains(editor->cursorRect()));
    QCOMPARE(editor->highlightLine, 300);
    // A run line is marked without the error flag, unlike setHighlight with true.
    QVERIFY(!editor->highlightError);

    // The user goes to line 10 and types while the run goes on.
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    // Ctrl+Home, ten Downs and End leave the cursor at the end of block 10, away from the run
    // line.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(editor, Qt::Key_Down);
    QTest::keyClick(editor, Qt::Key_End);
    int line = 300;
    // QByteArray from the literal holds its 7 characters without the terminator, so seven ticks
    // come, each marking a new line before one key; line ends at 307.
    for (const char key : QByteArray("abc 600")) {
        editor->markRunLine(++line);
        // A second tick for the same line must not pull the cursor back either.
        editor->markRunLine(line);
        QTest::keyClick(editor, key);
    }
    // All seven keys went to the end of block 10, appending "abc 600" to "run 10".
    QCOMPARE(editor->document()->findBlockByNumber(10).text(), "run 10abc 600");
    // Blocks 300 to 307, which the run marked, keep their text: no key reached a marked line.
    for (int i = 300; i <= line; ++i)
        QCOMPARE(editor->document()->findBlockByNumber(i).text(), QStringLiteral("run %1").arg(i));
    QCOMPARE(editor->highlightLine, line);
    // The cursor stays on block 10 although highlightLine followed the ticks up to 307.
    QCOMPARE(editor->textCursor().blockNumber(), 10);

    // The end of the run ends its marking; the next run follows again.
    editor->setHighlight(CodeEditor::NO_LINE, false);
    // After the mark was cleared with NO_LINE, the next tick must move the cursor again, here to
    // block 42.
    editor->markRunLine(42);
    QCOMPARE(editor->textCursor().blockNumber(), 42);
}

// Once the user scrolled, the ticks move neither the view nor the cursor, and they
// repaint only the gutter rows whose mark changes.
void TestCodeEditor::runLineLeavesAScrolledViewAlone()
{
    editor->setPlainText(numberedLines(400));
    // The first mark and an event pass let its repaint finish before the recorders are attached,
    // so only later paints are counted.
    editor->markRunLine(1);
    QCoreApplication::processEvents();
    PaintRecorder gutter(editor->lineNumberArea), view(editor->viewport());
    // Marking the line that is already marked must cause no gutter paint at all.
    editor->markRunLine(1);
    editor->markRunLine(1);
    QCoreApplication::processEvents();
    QVERIFY(gutter.rects.isEmpty());

    // Moving the mark from 1 to 2 changes two gutter rows, so each gutter paint may span at most
    // two rows plus 2 pixels, and no viewport paint may cover the whole viewport.
    editor->markRunLine(2);
    QCoreApplication::processEvents();
    // The cursor is on block 2 now, so its row gives the row height.
    const int rowHeight = editor->cursorRect().height();
    QVERIFY(!gutter.rects.isEmpty());
    for (const QRect &r : gutter.rects)
        QVERIFY2(r.height() <= 2 * rowHeight + 2, qPrintable(QString::number(r.height())));
    for (const QRect &r : view.rects)
        QVERIFY(r != editor->viewport()->rect());

    // An angle delta of -120 * 10 is ten wheel notches downward; the editor treats the resulting
    // scroll as the user moving away.
    const QPointF at = editor->viewport()->rect().center();
    QWheelEvent wheel(at, editor->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * 10),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(editor->viewport(), &wheel);
    const int scrolled = editor->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);
    // Lines before, inside and far past the view, and 5 near the top, must change only
    // highlightLine: the scroll value and the cursor on block 2 stay put.
    for (int l : {3, 200, 390, 5}) {
        editor->markRunLine(l);
        QCOMPARE(editor->verticalScrollBar()->value(), scrolled);
        QCOMPARE(editor->textCursor().blockNumber(), 2);
        QCOMPARE(editor->highlightLine, l);
    }
}

void TestCodeEditor::tabReformats()
{
    // Column 4 puts the cursor on "1", the second word of the fix line.
    setLine(*editor, "run 1\nfix 1 all nve", 4);
    QTest::keyClick(editor, Qt::Key_Tab);
    // Tab lays the words out in columns with spaces: "fix" padded to 16, "1" to 5, "all" to 9,
    // then "nve".
    QCOMPARE(editor->document()->lastBlock().text(),
             "fix" + QString(13, ' ') + "1" + QString(4, ' ') + "all" + QString(6, ' ') + "nve");
    QVERIFY(!editor->toPlainText().contains('\t'));
    // The cursor stays on its word, and one undo restores the line.
    QCOMPARE(editor->textCursor().positionInBlock(), 16);
    // The reformat is a single edit, so one undo restores the original line.
    editor->undo();
    QCOMPARE(editor->toPlainText(), "run 1\nfix 1 all nve");
}

void TestCodeEditor::returnReformatsWhenAsked()
{
    setLine(*editor, "units lj");
    // By default Return only breaks the line.
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(editor->toPlainText(), "units lj\n");
    editor->reformatOnReturn = true;
    setLine(*editor, "units lj");
    QTest::keyClick(editor, Qt::Key_Return);
    // With reformatOnReturn, "units" is padded to 16 columns before the break, as Tab would do.
    QCOMPARE(editor->toPlainText(), "units" + QString(11, ' ') + "lj\n");
}

// Inside a triple-quoted block Tab and reformatting Return keep the text, whether the
// block state comes from the highlighter or is worked out by the editor.
void TestCodeEditor::reformatKeepsTripleQuotedText()
{
    // Block 0 opens a triple-quoted string, block 1 is inside it and block 2 closes it; blocks 1
    // and 2 hold wide gaps a reformat would squeeze.
    const QString text = "print \"\"\"first\n   T   =   300\n\"\"\"   screen   yes";
    // The true pass attaches a Highlighter so block states exist; the false pass has none, and the
    // editor must work out the quoting itself.
    for (const bool highlighted : {true, false}) {
        editor->setPlainText(text);
        std::unique_ptr<Highlighter> highlighter;
        // The unique_ptr removes the Highlighter at the end of its pass, so the second pass really
        // runs without one.
        if (highlighted) highlighter = std::make_unique<Highlighter>(&syntax, editor->document());
        editor->reformatOnReturn = true;
        for (int line = 1; line <= 2; ++line) {
            editor->setCursor(line);
            editor->moveCursor(QTextCursor::EndOfBlock);
            // Tab at the end of blocks 1 and 2 must leave every character as it was.
            QTest::keyClick(editor, Qt::Key_Tab);
            QCOMPARE(editor->toPlainText(), text);
        }
        editor->setCursor(1);
        editor->moveCursor(QTextCursor::EndOfBlock);
        // Return at the end of block 1 inserts a break after it; block 1 keeps its spacing.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(editor->document()->findBlockByNumber(1).text(), "   T   =   300");
        // The line that opens the string is still a command.
        editor->setCursor(0);
        // Tab on block 0 does reformat: "print" is padded to 16 and the opening quote with its
        // text is kept as one word.
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(editor->document()->firstBlock().text(), "print" + QString(11, ' ') + "\"\"\"first");
    }
}

// In a large file whose lower part the highlighter has not reached yet, the lines
// inside triple quotes are known as such all the same.
void TestCodeEditor::reformatWhereHighlightingIsPending()
{
    // LAZY_MIN_LINES + 100 lines of "run 10" put the quoted part well past where highlighting is
    // deferred.
    const int lines = Highlighter::LAZY_MIN_LINES + 100;
    const QString text = QString("run 10\n").repeated(lines) + "print \"\"\"first\n   T   =   300\n\"\"\"";
    Highlighter highlighter(&syntax, editor->document());
    // Deferral is set before the text is loaded; the next check confirms the print block is still
    // PENDING, so the highlighter gives the editor no hint there.
    highlighter.deferBeyond(100, lines + 3);
    editor->setPlainText(text);
    QCOMPARE(editor->document()->findBlockByNumber(lines + 1).previous().userState(), int(Highlighter::PENDING));
    editor->setCursor(lines + 1);
    editor->moveCursor(QTextCursor::EndOfBlock);
    // Tab inside the string must keep its spaces although the block state says nothing about
    // quoting.
    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(editor->document()->findBlockByNumber(lines + 1).text(), "   T   =   300");
}

void TestCodeEditor::completionPopups_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("completer"); // object to expect open, empty for none
    // Three typed characters open the command popup; a single one does not.
    QTest::newRow("command after two characters") << "pai" << "command";
    QTest::newRow("one character: nothing") << "p" << "";
    QTest::newRow("pair style") << "pair_style lj" << "pair";
    // morse is a whole pair style name, so nothing is left to complete.
    QTest::newRow("complete style name: no popup") << "pair_style morse" << "";
    // A typed path containing a slash opens no file popup although setFileList was called.
    QTest::newRow("file with slash") << "read_data dir/da" << "";
    QTest::newRow("after a blank the popup closes") << "pair_style lj " << "";
    QTest::newRow("complete command: no popup") << "units" << "";
    // A bare "$" opens the variable popup with no character after it.
    QTest::newRow("dollar opens at once") << "print $" << "varname";
    QTest::newRow("v_ reference") << "print v_g" << "varname";
    // Fix styles need setFixList, which this test never calls, so nothing opens.
    QTest::newRow("list never set: nothing") << "fix 1 all nv" << "";
}

void TestCodeEditor::completionPopups()
{
    QFETCH(QString, typed);
    QFETCH(QString, completer);
    // Both the file and the variable list are set, so only the typed text decides which popup
    // opens.
    editor->setFileList();
    editor->setVarNameList({"x"});
    QTest::keyClicks(editor, typed);
    QCompleter *expected = completer == "command"   ? editor->commandCompleter
                           : completer == "pair"    ? editor->pairCompleter
                           : completer == "varname" ? editor->varNameCompleter
                                                    : nullptr;
    // currentCompleter may remain set while its popup is hidden, so both are checked.
    const bool open = editor->currentCompleter && editor->currentCompleter->popup()->isVisible();
    if (expected) {
        QVERIFY(open);
        QCOMPARE(editor->currentCompleter, expected);
    } else {
        QVERIFY(!open);
    }
    // Opening or closing a popup never alters the typed text by itself.
    QCOMPARE(editor->toPlainText(), typed);
}

void TestCodeEditor::popupTakesTabAndReturn()
{
    // With automatic completion off, typing opens nothing; Shift+Tab must open the popup
    // explicitly.
    editor->automaticCompletion = false;
    // "lj/cut/c" matches only lj/cut/coul/long in the pair list, so completing yields that name.
    QTest::keyClicks(editor, "pair_style lj/cut/c");
    QVERIFY(!editor->pairCompleter->popup()->isVisible());
    // Shift+Tab opens completion and inserts nothing.
    QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
    QAbstractItemView *popup = editor->pairCompleter->popup();
    QVERIFY(popup->isVisible());
    QCOMPARE(editor->toPlainText(), "pair_style lj/cut/c");
    // Tab reaches the popup: it completes and does not reformat.
    QTest::keyClick(popup, Qt::Key_Tab);
    QCOMPARE(editor->toPlainText(), "pair_style lj/cut/coul/long");
    QVERIFY(!popup->isVisible());
    // A completer that belongs to another widget cannot edit this one.
    QCompleter foreign;
    // insertCompletedCommand, reached through a connection from a completer the editor does not
    // own, must leave the text unchanged.
    connect(&foreign, qOverload<const QString &>(&QCompleter::activated), editor,
            &CodeEditor::insertCompletedCommand);
    emit foreign.activated(QStringLiteral("boom"));
    QCOMPARE(editor->toPlainText(), "pair_style lj/cut/coul/long");
}

void TestCodeEditor::popupKeys()
{
    // Return reaches the open popup: it completes, with no line break and no reformatting.
    editor->reformatOnReturn = true;
    editor->automaticCompletion = false;
    QTest::keyClicks(editor, "pair_style lj/cut/c");
    QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
    QAbstractItemView *popup = editor->pairCompleter->popup();
    QVERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Return);
    QCOMPARE(editor->toPlainText(), "pair_style lj/cut/coul/long");
    QVERIFY(!popup->isVisible());

    // While typing: Backspace still edits with the popup open, Escape closes it and
    // leaves the text alone.
    editor->automaticCompletion = true;
    // The document is emptied and automatic completion is back on, so typing reopens the command
    // popup.
    editor->clear();
    QTest::keyClicks(editor, "pai");
    popup = editor->commandCompleter->popup();
    QVERIFY(popup->isVisible());
    // Backspace sent to the popup still reaches the editor and deletes "i" while the popup stays
    // open.
    QTest::keyClick(popup, Qt::Key_Backspace);
    QCOMPARE(editor->toPlainText(), "pa");
    QVERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
    QCOMPARE(editor->toPlainText(), "pa");
    // Enter takes the popup's current entry.
    QTest::keyClicks(editor, "i");
    QVERIFY(popup->isVisible());
    // The entry is read before Enter, so the expected text is whatever the popup had selected.
    const QString first = editor->commandCompleter->currentCompletion();
    QVERIFY(first.startsWith("pai"));
    QTest::keyClick(popup, Qt::Key_Enter);
    QCOMPARE(editor->toPlainText(), first);
}

void TestCodeEditor::completionOnContinuedLine()
{
    // The style of a fix continued with '&' is completed from the state the highlighter
    // left on the line before.
    new Highlighter(&syntax, editor->document());
    editor->setFixList({"nve", "nvt", "langevin"});
    setLine(*editor, "fix 1 all &\n");
    // The wait allows for highlighting that finishes later, failing after HANG_GUARD_MS if the
    // first block never gets a positive state.
    QVERIFY(QTest::qWaitFor([&] { return editor->document()->firstBlock().userState() > 0; },
                            vgtest::HANG_GUARD_MS));
    // "nv" on the continued line opens the fix completer, whose list holds nve and nvt.
    QTest::keyClicks(editor, "  nv");
    QCOMPARE(editor->currentCompleter, editor->fixCompleter);
    QVERIFY(editor->fixCompleter->popup()->isVisible());
}

void TestCodeEditor::lists()
{
    // The script declares groups b and a, compute t, fix 1 and variables x and gui_run; the final
    // newline leaves an empty last block.
    editor->setPlainText("group b type 1\ngroup a type 2\ncompute t all temp\nfix 1 all nve\n"
                         "variable x equal 1\nvariable gui_run index 3\n");
    editor->setGroupList();
    editor->setComputeIDList();
    editor->setFixIDList();
    editor->setVarNameList({"gui_run", "temp", "x"});
    // "all" comes first, then the declared groups sorted, so a precedes b.
    QCOMPARE(modelList(editor->groupCompleter), QStringList({"all", "a", "b"}));
    // Each compute ID gives a C_ and a c_ form; fix IDs likewise give F_ and f_.
    QCOMPARE(modelList(editor->computeIDCompleter), QStringList({"C_t", "c_t"}));
    QCOMPARE(modelList(editor->fixIDCompleter), QStringList({"F_1", "f_1"}));
    const QStringList vars = modelList(editor->varNameCompleter);
    // gui_run comes from both the script and the argument yet appears once in each form;
    // one-letter x gets "$x", while temp only gets "${temp}".
    QCOMPARE(vars.count("${gui_run}"), 1);
    QCOMPARE(vars.count("v_gui_run"), 1);
    QVERIFY(vars.contains("$x") && vars.contains("${temp}") && !vars.contains("$temp"));

    // A reformatted group line refreshes the list at once, and keeps the engine's names.
    QTextCursor c(editor->document()->lastBlock());
    c.insertText("group   c   type 3");
    editor->setTextCursor(c);
    // reformatCurrentLine also rescans the lists, so group c is offered without any setGroupList
    // call.
    editor->reformatCurrentLine();
    QVERIFY(modelList(editor->groupCompleter).contains("c"));
    c.insertText("\nvariable z equal 2");
    editor->setTextCursor(c);
    editor->reformatCurrentLine();
    QVERIFY(modelList(editor->varNameCompleter).contains("${z}"));
    // The new variable z joins while temp, which came only from the earlier argument, is kept.
    QVERIFY(modelList(editor->varNameCompleter).contains("${temp}"));

    // File names: the regular, visible files of the working directory, sorted by code.
    const QString old = QDir::currentPath();
    QTemporaryDir dir;
    QVERIFY(QDir::setCurrent(dir.path()));
    // ".hidden" and the directory "sub" must be left out; the files are created empty.
    for (const char *name : {"b.data", "A.in", ".hidden"}) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir().mkdir("sub"));
    editor->setFileList();
    // The names are read when setFileList runs, so the old directory can be restored before
    // comparing.
    QDir::setCurrent(old);
    QCOMPARE(modelList(editor->fileCompleter), QStringList({"A.in", "b.data"}));

    // With the engine hook set, every rebuild reads the engine's names afresh.
    EditorHooks hooks;
    hooks.variableNames = [] { return QStringList{"gui_run", "n"}; };
    editor->setHooks(hooks);
    // The hook now supplies gui_run and n: "$n" appears, "${z}" from the script stays and
    // "${temp}" from the earlier argument is gone.
    editor->setVarNameList();
    const QStringList fresh = modelList(editor->varNameCompleter);
    QVERIFY(fresh.contains("$n") && fresh.contains("${z}") && !fresh.contains("${temp}"));
    QCOMPARE(fresh.count("v_gui_run"), 1);
}

void TestCodeEditor::comments()
{
    editor->setPlainText("run 1\nrun 2\nrun 3");
    // The selection runs from the start of block 0 to the end of block 1.
    QTextCursor c(editor->document());
    c.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    editor->setTextCursor(c);
    editor->commentSelection();
    // Each selected line gets "#" at column 0, and an empty line follows the selection.
    QCOMPARE(editor->toPlainText(), "#run 1\n#run 2\n\nrun 3");
    editor->selectAll();
    editor->uncommentSelection();
    // Uncommenting the whole text removes the marks, keeps the empty line and ends the text with a
    // newline.
    QCOMPARE(editor->toPlainText(), "run 1\nrun 2\n\nrun 3\n");

    setLine(*editor, "   #  run 10 # x");
    // The leading "#" is removed with its column, so "run" moves from column 6 to 5; the inner "#
    // x" stays.
    editor->uncommentLine();
    QCOMPARE(editor->toPlainText(), "     run 10 # x");
    // A second call finds no leading "#" and changes nothing.
    editor->uncommentLine();
    QCOMPARE(editor->toPlainText(), "     run 10 # x");
    // commentLine puts "#" at column 0, before the indentation.
    editor->commentLine();
    QCOMPARE(editor->toPlainText(), "#     run 10 # x");
}

void TestCodeEditor::dragLeaveKeepsText()
{
    editor->setPlainText("keep this text");
    QTextCursor c(editor->document());
    c.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    editor->setTextCursor(c);
    QApplication::clipboard()->setText("clip");
    // A drag that leaves without dropping must neither cut the selected word nor touch the
    // clipboard.
    QDragLeaveEvent leave;
    QApplication::sendEvent(editor->viewport(), &leave);
    QCOMPARE(editor->toPlainText(), "keep this text");
    QCOMPARE(QApplication::clipboard()->text(), "clip");
}

void TestCodeEditor::drops()
{
    // Text dropped with a selection: the selection goes to the clipboard.
    editor->setPlainText("abc def");
    QTextCursor c(editor->document());
    // The selection is "abc".
    c.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    editor->setTextCursor(c);
    QTextCursor end(editor->document());
    end.movePosition(QTextCursor::End);
    // The drop point is the end of the text.
    const QPoint at = editor->cursorRect(end).center();
    // The toolkit delivers a drop only to the widget that accepted the drag's entry.
    auto drop = [&](const QMimeData *data) {
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &enter);
        QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &dropped);
    };
    QMimeData text;
    text.setText("XY");
    drop(&text);
    // "XY" lands at the end, while the selected "abc" leaves the text and goes to the clipboard,
    // leaving " def" before it.
    QCOMPARE(editor->toPlainText(), " defXY");
    QCOMPARE(QApplication::clipboard()->text(), "abc");

    // Files: only the first opens; the text is untouched.
    QMimeData files;
    // Two local file URLs: only the first reaches the openFile hook.
    files.setUrls({QUrl::fromLocalFile("/tmp/in.one"), QUrl::fromLocalFile("/tmp/in.two")});
    drop(&files);
    QCOMPARE(calls, QStringList({"open:/tmp/in.one"}));
    QCOMPARE(editor->toPlainText(), " defXY");

    QMimeData none;
    // A uri-list with empty data names no file: nothing opens and the editor stays editable.
    none.setData("text/uri-list", QByteArray());
    drop(&none);
    QCOMPARE(calls.size(), 1);
    QVERIFY(!editor->isReadOnly());
}

void TestCodeEditor::helpAddresses()
{
    // Collects, in order, the addresses the editor asks to open.
    vgtest::UrlRecorder urls;
    // A continued line finds its command through the block state that the highlighter
    // stores, as in the main window.
    new Highlighter(&syntax, editor->document());
    setLine(*editor, "pair_style lj/cut 2.5");
    // Help on a pair_style line records one address for the style.
    editor->getHelp();
    setLine(*editor, "# nothing here");
    // A comment line records nothing, so the final list holds two entries.
    editor->getHelp();
    EditorHooks hooks;
    hooks.gitBranch = [] { return QStringLiteral("stable"); };
    editor->setHooks(hooks);
    // With docver cleared and a gitBranch hook set, the branch name takes the version part of
    // later addresses.
    editor->docver.clear();
    // The cursor is on "  nve", which has no command of its own; the fix style comes from the
    // state stored on the "&" line.
    setLine(*editor, "fix 1 all &\n  nve");
    QVERIFY(QTest::qWaitFor([&] { return editor->document()->firstBlock().userState() > 0; },
                            vgtest::HANG_GUARD_MS));
    // Ctrl+? asks for help the same way getHelp does.
    QTest::keySequence(editor, QKeySequence::fromString("Ctrl+?"));
    QCOMPARE(urls.urls, QList<QUrl>({QUrl("https://docs.varnok.example/latest/pair_lj.html"),
                                     QUrl("https://docs.varnok.example/stable/fix_nve.html")}));
}

void TestCodeEditor::contextMenu()
{
    vgtest::UrlRecorder urls;
    // Column 3 puts the cursor inside "pair_style".
    setLine(*editor, "pair_style lj/cut 2.5", 3);
    // The caller owns the returned menu, held here in a unique_ptr.
    std::unique_ptr<QMenu> menu(editor->buildContextMenu(editor->cursorRect().center()));
    QStringList texts = menuTexts(menu.get());
    // Only the entries from "Comment out line" on are compared; those before it are left
    // unchecked.
    const int sep = texts.indexOf("Comment out line");
    QVERIFY(sep > 0);
    QCOMPARE(texts.mid(sep),
             QStringList({"Comment out line", "Uncomment line", "-",
                          "Run VARNOK from Editor Buffer", "Run VARNOK from File", "-",
                          "Display available completions for 'pair_style lj/cut'", "-",
                          "Reformat 'pair_style lj/cut' command", "-",
                          "View Documentation for 'pair_style lj/cut'",
                          "View Documentation for 'pair_style'", "VARNOK Commands Overview",
                          "VARNOK Manual", "VARNOK Tutorial"}));
    // Triggering records three addresses in order, and the Run entry reaches the runBuffer hook.
    findAction(menu.get(), "View Documentation for 'pair_style'")->trigger();
    findAction(menu.get(), "VARNOK Commands Overview")->trigger();
    findAction(menu.get(), "VARNOK Manual")->trigger();
    findAction(menu.get(), "Run VARNOK from Editor Buffer")->trigger();
    QCOMPARE(urls.urls.value(0), QUrl("https://docs.varnok.example/latest/pair_style.html"));
    QCOMPARE(urls.urls.value(1).toString(), "https://docs.varnok.example/latest//Commands_all.html");
    QCOMPARE(urls.urls.value(2), QUrl("https://docs.varnok.example/latest/"));
    QCOMPARE(calls, QStringList({"runBuffer"}));

    // Running: only Stop; an index variable line offers the variables dialog; a comment
    // line has neither completion nor documentation entries.
    EditorHooks hooks;
    // This hook set reports a running engine, so Stop replaces the Run entries.
    hooks.isRunning = [] { return true; };
    hooks.stopRun = [this] { calls << "stopRun"; };
    editor->setHooks(hooks);
    setLine(*editor, "variable t index 1 2");
    menu.reset(editor->buildContextMenu(editor->cursorRect().center()));
    texts = menuTexts(menu.get());
    QVERIFY(texts.contains("Stop VARNOK"));
    QVERIFY(!texts.contains("Run VARNOK from File"));
    QVERIFY(texts.contains("Set Variables..."));
    findAction(menu.get(), "Set Variables...")->trigger(); // no hook: nothing happens
    findAction(menu.get(), "Stop VARNOK")->trigger();
    QCOMPARE(calls.last(), "stopRun");

    setLine(*editor, "# just a comment");
    // A comment line offers neither completion nor documentation entries, but commenting still
    // appears.
    menu.reset(editor->buildContextMenu(editor->cursorRect().center()));
    texts = menuTexts(menu.get());
    QVERIFY(!texts.join('|').contains("Display available"));
    QVERIFY(!texts.join('|').contains("View Documentation"));
    QVERIFY(texts.contains("Comment out line"));

    editor->selectAll();
    // With a selection the comment entry acts on the selection, whatever the menu point.
    menu.reset(editor->buildContextMenu(QPoint(1, 1)));
    QVERIFY(menuTexts(menu.get()).contains("Comment out selection"));
}

void TestCodeEditor::contextMenuFiles()
{
    const QString old = QDir::currentPath();
    QTemporaryDir dir;
    QVERIFY(QDir::setCurrent(dir.path()));
    // A plain text file, to be offered for viewing.
    QFile plain("data.txt");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("1 2 3\n");
    plain.close();
    QFile restart("state.rst");
    QVERIFY(restart.open(QIODevice::WriteOnly));
    // The restart file starts with a 16-byte header from the literal plus 32 filler bytes and must
    // be offered for inspecting, not viewing.
    restart.write(QByteArray("VarnoK RestartT", 16) + QByteArray(32, '\1'));
    restart.close();
    // A directory named by include must get no file entry.
    QVERIFY(QDir().mkdir("folder"));

    // A null entry means no file entry is expected for that line.
    struct Case { const char *line; const char *entry; const char *call; };
    const Case cases[] = {{"read_data data.txt", "View file 'data.txt'", "view:data.txt"},
                          {"read_restart state.rst", "Inspect restart file 'state.rst'",
                           "inspect:state.rst"},
                          {"include folder", nullptr, nullptr}};
    for (const Case &k : cases) {
        setLine(*editor, k.line);
        std::unique_ptr<QMenu> menu(editor->buildContextMenu(editor->cursorRect().center()));
        const QStringList texts = menuTexts(menu.get());
        if (!k.entry) {
            QVERIFY(!texts.join('|').contains("file '"));
            continue;
        }
        QAction *a = findAction(menu.get(), k.entry);
        QVERIFY2(a, k.line);
        a->trigger();
        QCOMPARE(calls.last(), QString(k.call));
    }
    QDir::setCurrent(old);
}

void TestCodeEditor::overrideTooltip()
{
    editor->setPlainText("run 1\nvariable t index 1.0 2.0");
    // Of the two entries only t is kept; u, which the text never defines and whose value is empty,
    // is dropped.
    editor->setVariableOverrides({{"t", "3.0", "1.0 2.0"}, {"u", "", "5"}});
    QCOMPARE(editor->variableOverrides.keys(), QStringList({"t"}));
    const QTextBlock b = editor->document()->lastBlock();
    // Hovering sends the tip request to the viewport; the toolkit passes it on to the editor.
    auto hover = [&](int column) {
        QTextCursor c(b);
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
        // One pixel to the right of the cursor position puts the probe on the character at that
        // column.
        const QPoint p = editor->cursorRect(c).center() + QPoint(1, 0);
        QHelpEvent ev(QEvent::ToolTip, p, editor->viewport()->mapToGlobal(p));
        QApplication::sendEvent(editor->viewport(), &ev);
    };
    // A hidden tip fades out: each probe starts without one.
    auto tipAt = [&](int column) {
        QToolTip::hideText();
        // A tip that never hides yields "stuck", turning a hang into a mismatch.
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, vgtest::HANG_GUARD_MS))
            return QStringLiteral("stuck");
        hover(column);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QString tip = "Value is overridden from the Set Variables dialog: 3.0";
    // The values "1.0 2.0" span columns 17 to 23; the position after them counts too.
    QCOMPARE(tipAt(17), tip);
    QCOMPARE(tipAt(24), tip);
    // Column 16 is the blank before the values and column 4 lies in "variable"; neither shows a
    // tip.
    QCOMPARE(tipAt(16), QString());
    QCOMPARE(tipAt(4), QString());
    // Moving off the values hides a tip that is showing.
    QCOMPARE(tipAt(18), tip);
    hover(4);
    QTRY_VERIFY(!QToolTip::isVisible());
    // Editing the value away from the script's removes the mark.
    QTextCursor c(b);
    c.movePosition(QTextCursor::EndOfBlock);
    // Appending " 4.0" makes the values differ from the recorded "1.0 2.0", so the override mark
    // and tip go.
    c.insertText(" 4.0");
    QCOMPARE(tipAt(18), QString());
    editor->viewport()->grab(); // paints the marks without trouble
}

void TestCodeEditor::largeInput()
{
    // 100,000 lines, a 1 MB line, no final newline, as the main window loads a file: the
    // long line is shown unwrapped (wrapping it would take minutes), list scans and
    // reformatting stay sound.
    QString text;
    // Fix IDs f0 to f49 repeat over 100,000 lines.
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("fix f%1 all nve\n").arg(i % 50);
    // 1 << 20 is 1,048,576 characters after "print ", with no newline at the end.
    text += "print " + QString(1 << 20, 'y');
    editor->document()->setPlainText(text);
    // Loading through the document directly still switches to NoWrap because of the long line.
    QCOMPARE(editor->lineWrapMode(), QPlainTextEdit::NoWrap);
    editor->setFixIDList();
    // 50 distinct IDs in two forms each give 100 entries.
    QCOMPARE(modelList(editor->fixIDCompleter).size(), 100);
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Tab);
    // Tab reformats the long line: "print " (6 characters) becomes "print" padded to 16, so the
    // length is 16 + 1,048,576.
    QCOMPARE(editor->document()->lastBlock().text().size(), 16 + (1 << 20));
    QTest::keyClicks(editor, "zz");
    // Typing still reaches the end of the long line.
    QVERIFY(editor->toPlainText().endsWith("yzz"));
    // A text without such lines wraps again.
    editor->document()->setPlainText("run 1\n");
    QCOMPARE(editor->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

VG_TEST_MAIN(TestCodeEditor)
#include "tst_codeeditor.moc"
