/*
 * Tests the highlighter that formats text documents. It checks each format slot's colour and
 * weight under light and dark palettes, and which slot each kind of word on a line gets. It also
 * covers the wave underline on unknown names and how it gives way near the cursor, state carried
 * over continued lines, very long input, and the deferred pass over large documents. Each test
 * builds a document, attaches a Highlighter over the shared VarnokSyntax from initTestCase, calls
 * settle, then sets text and reads the layout's format ranges back. The deferred tests compare a
 * lazily highlighted document with an eagerly highlighted one, line by line, through difference.
 */
#include "editor/codeeditor.h"
#include "editor/highlighter.h"
#include "editor/varnoksyntax.h"
#include "testsupport.h"

#include <QApplication>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

namespace {
// Edits reach the highlighter only through a document layout (the editor's kind here);
// its first full pass is queued and edits wait for it: wait until an edit is highlighted.
void settle(QTextDocument &doc)
{
    doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The text is set again on every poll, because an edit made before the queued first
            // pass can stay unformatted; the loop retries until the probe line carries format
            // ranges or the hang guard expires.
            doc.setPlainText("run 1 # probe");
            return !doc.firstBlock().layout()->formats().isEmpty();
        },
        vgtest::HANG_GUARD_MS));
}

// The format the highlighter put on one character of a block.
QTextCharFormat formatAt(const QTextBlock &block, int column)
{
    QTextCharFormat result;
    // The last range covering the column wins where ranges overlap. A column no range covers gives
    // a default format with no properties, which the "no format at all" cases rely on.
    for (const QTextLayout::FormatRange &r : block.layout()->formats())
        if (column >= r.start && column < r.start + r.length) result = r.format;
    return result;
}

// Every line's state and formats, for comparing two highlighted documents.
QString difference(QTextDocument &a, QTextDocument &b)
{
    if (a.blockCount() != b.blockCount())
        return QString("%1 lines against %2").arg(a.blockCount()).arg(b.blockCount());
    // Block counts are already equal here, so y stays valid as long as x does. The first mismatch
    // found is reported, and an empty string means the two documents agree.
    for (QTextBlock x = a.firstBlock(), y = b.firstBlock(); x.isValid(); x = x.next(), y = y.next()) {
        if (x.text() != y.text()) return QString("line %1 differs in text").arg(x.blockNumber());
        if (x.userState() != y.userState())
            return QString("line %1: state %2 against %3").arg(x.blockNumber()).arg(x.userState()).arg(y.userState());
        const auto fx = x.layout()->formats(), fy = y.layout()->formats();
        if (fx.size() != fy.size()) return QString("line %1: %2 format ranges against %3").arg(x.blockNumber()).arg(fx.size()).arg(fy.size());
        for (int i = 0; i < fx.size(); ++i)
            if (fx[i].start != fy[i].start || fx[i].length != fy[i].length || fx[i].format != fy[i].format)
                return QString("line %1: format range %2 differs").arg(x.blockNumber()).arg(i);
    }
    return {};
}

// Only foreground, weight and background are compared, so an underline does not change the result;
// formatSlots checks the underline separately.
bool sameLook(const QTextCharFormat &a, const QTextCharFormat &b)
{
    return a.foreground() == b.foreground() && a.fontWeight() == b.fontWeight()
           && a.background() == b.background();
}
} // namespace

class TestHighlighter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void themes_data();
    void themes();
    void formatSlots_data();
    void formatSlots();
    void underlineFollowsCursor();
    void nothingUnknownWithoutEngineCommands();
    void colourWords();
    void continuedLines();
    void hugeInput();
    void lazyMatchesEager();
    void largeLoadStaysUsable();

private:
    QTextBlock lastBlockOf(QTextDocument &doc, const QString &text);
    // Shared by every test; initTestCase loads the command table and style lists into it once.
    VarnokSyntax syntax;
};

void TestHighlighter::initTestCase()
{
    QVERIFY(syntax.loadCommandSpecs(QStringLiteral(":/command_specs.table")));
    QStringList commands;
    for (const CommandSpec &s : syntax.specs)
        commands << s.name;
    // Every command name from the table is registered as a known command, so only names outside
    // it, such as "frobnicate", count as unknown.
    syntax.setStyles(StyleCat::Command, commands);
    syntax.setStyles(StyleCat::Pair, {"lj/cut", "hybrid"});
    syntax.setStyles(StyleCat::Fix, {"nve"});
    syntax.setStyles(StyleCat::Compute, {"reduce"});
    syntax.setStyles(StyleCat::Dump, {"image", "custom"});
    syntax.setStyles(StyleCat::Color, {"red", "white", "yellow", "blue"});
}

// Replaces the whole document text, so for multi-line rows only the final line is returned and
// checked.
QTextBlock TestHighlighter::lastBlockOf(QTextDocument &doc, const QString &text)
{
    doc.setPlainText(text);
    return doc.lastBlock();
}

void TestHighlighter::themes_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestHighlighter::themes()
{
    QFETCH(bool, dark);
    struct Row { QColor light, dark; int weightLight, weightDark; };
    // One row per slot, light and dark. An invalid QColor means the slot must have no foreground
    // brush at all, as for slot 7. Slot 10 is the only one whose weight changes with the theme:
    // 400 in light, 700 in dark.
    const Row rows[Highlighter::NUM_FORMATS] = {
        {Qt::darkGreen, QColor(144, 238, 144), 700, 700},
        {Qt::darkYellow, QColor(255, 255, 0), 700, 700},
        {Qt::magenta, QColor(240, 128, 128), 700, 700},
        {Qt::darkRed, QColor(205, 92, 92), 700, 700},
        {Qt::darkBlue, QColor(135, 206, 250), 700, 700},
        {Qt::darkCyan, QColor(0, 255, 255), 700, 700},
        {Qt::darkMagenta, QColor(255, 0, 255), 700, 700},
        {QColor(), QColor(), 700, 700},
        {Qt::blue, QColor(30, 144, 255), 400, 400},
        {Qt::darkGreen, QColor(0, 255, 0), 400, 400},
        {Qt::red, QColor(255, 0, 0), 400, 700},
        {Qt::darkGray, QColor(211, 211, 211), 700, 700},
        {Qt::darkMagenta, QColor(255, 0, 255), 700, 700},
        {QColor(70, 130, 180), QColor(100, 149, 237), 700, 700},
    };
    // The dark palette is in force only while the Highlighter is constructed, and it is restored
    // before the checks run. Since the checks still see dark colours, the formats are fixed at
    // construction. Restoring the palette keeps later tests on the saved one.
    const QPalette saved = QApplication::palette();
    if (dark) {
        QPalette p = saved;
        p.setColor(QPalette::Window, QColor(30, 30, 30));
        p.setColor(QPalette::WindowText, QColor(230, 230, 230));
        p.setColor(QPalette::Base, QColor(20, 20, 20));
        QApplication::setPalette(p);
    }
    QTextDocument doc;
    Highlighter hl(&syntax, &doc);
    QApplication::setPalette(saved);
    for (int i = 0; i < Highlighter::NUM_FORMATS; ++i) {
        const QColor want = dark ? rows[i].dark : rows[i].light;
        const QTextCharFormat &f = hl.format(i);
        QVERIFY2(want.isValid() ? f.foreground().color() == want
                                : !f.hasProperty(QTextFormat::ForegroundBrush),
                 qPrintable(QString("slot %1").arg(i)));
        QCOMPARE(f.fontWeight(), dark ? rows[i].weightDark : rows[i].weightLight);
    }
    QCOMPARE(hl.underline(), dark ? QColor(255, 69, 0) : QColor(Qt::red));
    // Command categories beyond the table fall back to slot 7.
    QCOMPARE(&hl.cmdFormat(CmdCat(6)), &hl.format(6));
    QCOMPARE(&hl.cmdFormat(CmdCat(7)), &hl.format(7));
    QCOMPARE(&hl.cmdFormat(CmdCat(200)), &hl.format(7));
}

void TestHighlighter::formatSlots_data()
{
    QTest::addColumn<QString>("text"); // the last line is checked
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("slot");     // -1: no format at all, -2: colour of the word
    QTest::addColumn<bool>("underlined");

    // Columns are offsets into the checked line: in "pair_style lj/cut 2.5", column 11 is the 'l'
    // of lj/cut and 18 is the '2'.
    const QString pair = "pair_style lj/cut 2.5";
    QTest::newRow("particle command") << pair << 0 << 3 << false;
    QTest::newRow("known style") << pair << 11 << 4 << false;
    QTest::newRow("number") << pair << 18 << 8 << false;
    // An unknown style keeps the style slot 4 and gains the wave underline; an unknown command
    // word falls to slot 7.
    QTest::newRow("unknown style") << "pair_style lj/nope 2.5" << 11 << 4 << true;
    QTest::newRow("unknown command") << "frobnicate 1" << 0 << 7 << true;
    QTest::newRow("run command") << "run 100" << 0 << 4 << false;
    // In "fix mine all nve", column 4 is the defined ID "mine" and column 9 is the group "all".
    QTest::newRow("defid") << "fix mine all nve" << 4 << 8 << false;
    QTest::newRow("group") << "fix mine all nve" << 9 << 9 << false;
    QTest::newRow("known substyle") << "pair_style hybrid lj/cut 2.5" << 18 << 13 << false;
    QTest::newRow("unknown substyle stays plain") << "pair_style hybrid foo 2.5" << 18 << -1 << false;
    QTest::newRow("comment") << "fix 1 all nve # note $x" << 14 << 10 << false;
    QTest::newRow("reference in comment") << "fix 1 all nve # note $x" << 21 << 10 << false;
    QTest::newRow("string") << "print \"a b\" ${x}" << 7 << 9 << false;
    QTest::newRow("dollar reference") << "print \"a b\" ${x}" << 13 << 11 << false;
    QTest::newRow("continuation mark") << "run 100 &" << 8 << 12 << false;
    QTest::newRow("special word") << "pair_coeff * * NULL" << 15 << 12 << false;
    QTest::newRow("reference word") << "compute 1 all reduce sum c_temp c_" << 25 << 11 << false;
    QTest::newRow("bare prefix is no reference") << "compute 1 all reduce sum c_temp c_" << 32
                                                 << -1 << false;
    // Word starts here are: type at 29 and 34, axes at 39 (word index 8), and red at 52. The next
    // row puts "axes" at word index 6, column 29, where it stays plain.
    const QString img = "dump 1 all image 100 out.png type type axes yes 0.5 red";
    QTest::newRow("image keyword at 8") << img << 39 << 9 << false;
    QTest::newRow("colour word") << img << 53 << -2 << false;
    QTest::newRow("image keyword at 6 is plain") << "dump 1 all image 100 out.png axes" << 29
                                                 << -1 << false;
    // In this line "modify" starts at 39, "backcolor" at 46 and "white" at 56.
    const QString wd = "write_dump all image out.png type type modify backcolor white";
    QTest::newRow("embedded keyword") << wd << 39 << 2 << false;
    QTest::newRow("embedded position 2") << wd << 46 << 9 << false;
    QTest::newRow("embedded colour") << wd << 56 << -2 << false;
    // Column 3 of "   nve" is the 'n'. It still gets the style slot because the fix command
    // carries on from the line above.
    QTest::newRow("continued fix style") << "fix 1 all &\n   nve" << 3 << 4 << false;
    QTest::newRow("continued write_dump")
        << "write_dump all image out.png type type modify &\nbackcolor white" << 0 << 9 << false;
}

void TestHighlighter::formatSlots()
{
    QFETCH(QString, text);
    QFETCH(int, column);
    QFETCH(int, slot);
    QFETCH(bool, underlined);
    QTextDocument doc;
    Highlighter hl(&syntax, &doc);
    // Text set before settle could remain unformatted, so every test settles first.
    settle(doc);
    const QTextBlock block = lastBlockOf(doc, text);
    const QTextCharFormat f = formatAt(block, column);
    // -1 demands no properties at all, not even an empty foreground; -2 demands a bold, valid
    // colour that differs from the string slot 9.
    if (slot == -1) {
        QCOMPARE(f.propertyCount(), 0);
    } else if (slot == -2) {
        QVERIFY(f.foreground().color().isValid());
        QCOMPARE(f.fontWeight(), 700);
        QVERIFY(!sameLook(f, hl.format(9)));
    } else {
        QVERIFY2(sameLook(f, hl.format(slot)),
                 qPrintable(QString("colour %1").arg(f.foreground().color().name())));
    }
    // The underline must be present exactly when the row says so, and in the highlighter's theme
    // colour.
    QCOMPARE(f.underlineStyle() == QTextCharFormat::WaveUnderline, underlined);
    if (underlined) QCOMPARE(f.underlineColor(), hl.underline());
}

void TestHighlighter::underlineFollowsCursor()
{
    QTextDocument doc;
    Highlighter hl(&syntax, &doc);
    settle(doc);
    doc.setPlainText("frobnicate 1\nrun 10");
    const QTextBlock first = doc.firstBlock();
    QVERIFY(formatAt(first, 0).underlineStyle() == QTextCharFormat::WaveUnderline);
    // Cursor at the end of the word being typed: both ends of the word count.
    hl.setCursorPos(0, 10);
    // "frobnicate" is 10 characters long, so column 10 is its end and the underline is lifted;
    // column 12, after the "1", brings it back.
    QVERIFY(formatAt(first, 0).underlineStyle() != QTextCharFormat::WaveUnderline);
    hl.setCursorPos(0, 12);
    QVERIFY(formatAt(first, 0).underlineStyle() == QTextCharFormat::WaveUnderline);
    hl.setCursorPos(0, 3);
    hl.setCursorPos(1, 0);
    QVERIFY(formatAt(first, 0).underlineStyle() == QTextCharFormat::WaveUnderline);
}

void TestHighlighter::nothingUnknownWithoutEngineCommands()
{
    // Specs are loaded, but no style lists are set, so no command or style can be judged unknown.
    VarnokSyntax bare;
    QVERIFY(bare.loadCommandSpecs(QStringLiteral(":/command_specs.table")));
    QTextDocument doc;
    Highlighter hl(&bare, &doc);
    settle(doc);
    doc.setPlainText("frobnicate 1\npair_style lj/nope 2.5\npair_style hybrid lj/cut 1");
    for (QTextBlock b = doc.firstBlock(); b.isValid(); b = b.next())
        for (const auto &r : b.layout()->formats())
            QVERIFY(r.format.underlineStyle() != QTextCharFormat::WaveUnderline);
    QCOMPARE(formatAt(doc.lastBlock(), 18).propertyCount(), 0); // substyle stays plain
    // No syntax at all: nothing crashes, command words get the neutral format.
    QTextDocument plain;
    // A null syntax is accepted.
    Highlighter none(nullptr, &plain);
    settle(plain);
    plain.setPlainText("fix 1 all nve\n");
    QVERIFY(sameLook(formatAt(plain.firstBlock(), 0), none.format(7)));
}

void TestHighlighter::colourWords()
{
    // Contrast ratios are checked first: black on white rounds to 21, yellow on white is about
    // 1.07.
    QCOMPARE(qRound(wcagContrast(Qt::black, Qt::white)), 21);
    QVERIFY(qAbs(wcagContrast(Qt::yellow, Qt::white) - 1.07) < 0.01);

    QTextDocument doc;
    Highlighter hl(&syntax, &doc);
    settle(doc);
    // Word starts are backcolor at 14, yellow at 24, boxcolor at 31 and blue at 40.
    const QTextBlock b = lastBlockOf(doc, "dump_modify 1 backcolor yellow boxcolor blue");
    const QTextCharFormat yellow = formatAt(b, 24);
    // Yellow, whose contrast with white is near 1, is shown on a dark (32, 32, 32) background;
    // blue gets no background brush.
    QCOMPARE(yellow.foreground().color(), QColor(Qt::yellow));
    QCOMPARE(yellow.background().color(), QColor(32, 32, 32));
    const QTextCharFormat blue = formatAt(b, 40);
    QCOMPARE(blue.foreground().color(), QColor(Qt::blue));
    QCOMPARE(blue.background().style(), Qt::NoBrush);
}

void TestHighlighter::continuedLines()
{
    QTextDocument doc;
    Highlighter hl(&syntax, &doc);
    settle(doc);
    doc.setPlainText("fix 1 all &\n   nve\nrun 10");
    // After the continued command ends, the next line starts a new one.
    QCOMPARE(doc.findBlockByNumber(1).userState(), 0);
    QVERIFY(sameLook(formatAt(doc.lastBlock(), 0), hl.format(4)));
    // Editing the first line re-highlights the continuation below it.
    QTextCursor c(doc.firstBlock());
    c.movePosition(QTextCursor::EndOfBlock);
    c.deletePreviousChar();
    QVERIFY(!sameLook(formatAt(doc.findBlockByNumber(1), 3), hl.format(4)));
}

void TestHighlighter::hugeInput()
{
    // A 1 MB line, invalid UTF-8 and a missing final newline highlight without trouble.
    QTextDocument doc;
    Highlighter hl(&syntax, &doc);
    settle(doc);
    // 1 << 20 = 1048576 characters inside a double quote that never closes, so column 100000 must
    // still be string slot 9.
    QString big = "print \"" + QString(1 << 20, 'x');
    doc.setPlainText(big + "\nvariable a string " + QString::fromUtf8("\xff\xfe\xc3(") + " $a");
    QCOMPARE(doc.blockCount(), 2);
    QVERIFY(sameLook(formatAt(doc.firstBlock(), 100000), hl.format(9)));
    // A block's length counts one extra position for the separator, so length() - 2 is the last
    // character: the 'a' of "$a", in reference slot 11.
    QVERIFY(sameLook(formatAt(doc.lastBlock(), doc.lastBlock().length() - 2), hl.format(11)));

    // A long line of many words and references, and one long word.
    doc.setPlainText("print " + QString("$a v_b 1.5 ").repeated(50000) + "# $c\n"
                     + QString(200000, 'z'));
    const QTextBlock refs = doc.firstBlock();
    QVERIFY(sameLook(formatAt(refs, 6), hl.format(11)));
    // length() - 3 is the '$' of the trailing "$c", which sits inside the comment, so comment slot
    // 10 applies.
    QVERIFY(sameLook(formatAt(refs, refs.length() - 3), hl.format(10)));
    // 200000 characters plus the one extra position the block length counts.
    QCOMPARE(doc.lastBlock().length(), 200001);
}

// A large file is highlighted a screen at once and the rest from the event loop; with
// edits made while that goes on, the result is what highlighting all at once gives.
void TestHighlighter::lazyMatchesEager()
{
    QStringList lines;
    // Seven lines per repeat are added until the count passes LAZY_MIN_LINES + 5000, which puts
    // the text over the lazy threshold.
    for (int i = 0; lines.size() < Highlighter::LAZY_MIN_LINES + 5000; ++i)
        lines << QString("fix f%1 all &").arg(i) << "    nve # continued" << "print \"\"\"T = ${t}"
              << "   still   inside   \"\"\"" << QString("variable v%1 equal 2*%1").arg(i)
              << "dump d all image 10 a.ppm type type bond atom 0.5 red" << "frobnicate 1 'a b'";
    const QString text = lines.join('\n');

    QTextDocument eager, lazy;
    Highlighter eagerHl(&syntax, &eager), lazyHl(&syntax, &lazy);
    settle(eager);
    settle(lazy);
    eager.setPlainText(text);
    QSignalSpy done(&lazyHl, &Highlighter::highlightingDone);
    lazyHl.deferBeyond(100, int(lines.size()));
    lazy.setPlainText(text);
    QVERIFY(lazyHl.isPending());
    QVERIFY(!lazy.findBlockByNumber(50).layout()->formats().isEmpty());
    QCOMPARE(lazy.lastBlock().userState(), int(Highlighter::PENDING));
    QVERIFY(lazy.lastBlock().layout()->formats().isEmpty());

    // Edits on both while the lazy pass goes on: an opened triple quote near the top,
    // lines removed above the highlighted part (moving pending lines up), typing far
    // down in the pending part.
    auto edit = [](QTextDocument &doc, int step) {
        QTextCursor c(&doc);
        if (step == 0) {
            c = QTextCursor(doc.findBlockByNumber(10));
            c.insertText("print \"\"\"opened\n");
        } else if (step == 1) {
            c = QTextCursor(doc.findBlockByNumber(30));
            // A whole number of repeats: the states below stay as they were.
            c.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 700);
            c.removeSelectedText();
        } else {
            c = QTextCursor(doc.findBlockByNumber(doc.blockCount() - 20));
            c.insertText("run 10\nfix x all nve &\n");
        }
    };
    for (int step = 0; step < 3; ++step) {
        edit(eager, step);
        edit(lazy, step);
        // A few event-loop turns between edits let the lazy pass advance, so each edit lands in
        // the middle of it.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // The signal may already have fired during processEvents, so a count of 1 is accepted without
    // waiting for a second emission.
    QVERIFY(done.count() == 1 || done.wait(60000));
    QVERIFY(!lazyHl.isPending());
    QString diff = difference(eager, lazy);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));

    // New styles: the document is redone the same way.
    QStringList commands;
    for (const CommandSpec &spec : syntax.specs)
        commands << spec.name;
    syntax.setStyles(StyleCat::Command, commands + QStringList{"frobnicate"});
    // The guard restores the command list when the test ends, even if a check fails first, so
    // later tests see the original styles.
    const auto restore = qScopeGuard([&] { syntax.setStyles(StyleCat::Command, commands); });
    eagerHl.rehighlight();
    lazyHl.rehighlightLazily(100);
    QVERIFY(lazyHl.isPending());
    QCOMPARE(lazy.lastBlock().userState(), int(Highlighter::PENDING));
    // finishNow completes the pending part synchronously, so the comparison can run without the
    // event loop.
    lazyHl.finishNow();
    diff = difference(eager, lazy);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// A large text loaded into the editor shows at once and is highlighted from the event
// loop: typing and scrolling take effect while that goes on, and the end result is what
// highlighting the same text all at once gives, for every construct that spans lines
// or colours words by their place.
void TestHighlighter::largeLoadStaysUsable()
{
    struct Construct
    {
        const char *name;
        QStringList lines;
    };
    const Construct constructs[] = {
        {"continued line", {"pair_style hybrid lj/cut 2.5 &", "    morse 3.0 # tail"}},
        {"glued continuation", {"fix f1 all&", "nve"}},
        {"triple quotes", {"print \"\"\"T = ${t} &", "   still inside # not a comment", "   done\"\"\" # comment"}},
        {"quote across '&'", {"print 'a b &", "c d'"}},
        {"comment ending in '&'", {"# ${a} note &", "run 10"}},
        {"colours of an image dump", {"dump d all image 10 a.ppm type type bond atom 0.5 red"}},
        {"sub-command", {"write_dump all image a.ppm type type modify backcolor white"}},
        {"references", {"variable e equal ${t}*0.5+v_t+c_c[1] $a"}},
        {"unknown command", {"frobnicate 1 'a b'"}},
    };
    QStringList lines;
    QList<int> firstLine;
    const int filler = Highlighter::LAZY_MIN_LINES + 6000;
    for (int i = 0; i < filler; ++i) {
        // The constructs go in the middle of the filler, and firstLine records where each one
        // starts.
        if (i == filler / 2)
            for (const Construct &c : constructs) {
                firstLine << int(lines.size());
                lines << c.lines;
            }
        lines << QString("fix f%1 all nve # a filler line, number %1 of them").arg(i);
    }
    const QString text = lines.join('\n') + '\n';
    // The test depends on this: the text must be longer than CodeEditor::LOAD_PIECE characters.
    QVERIFY(text.size() > CodeEditor::LOAD_PIECE);

    CodeEditor editor;
    editor.resize(600, 400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    Highlighter hl(&syntax, editor.document());
    // If loading swaps the editor's document, the highlighter is reattached to the new one with
    // 100 lines done at once; the check below confirms it follows the live document.
    connect(&editor, &CodeEditor::documentReplaced, &hl,
            [&](QTextDocument *document) { hl.attach(document, 100); });
    QVERIFY(editor.loadText(text, {}));
    QTextDocument *doc = editor.document();
    QCOMPARE(hl.document(), doc);
    QVERIFY(hl.isPending());

    // A keystroke at the top and a scroll far down, while most lines are still pending.
    QTest::keyClicks(&editor, "# ");
    QVERIFY(doc->firstBlock().text().startsWith("# fix f0"));
    QVERIFY(sameLook(formatAt(doc->firstBlock(), 3), hl.format(10)));
    editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->maximum() / 2);
    // Scrolling halfway puts a line past 1000 at the top of the view. The first construct line is
    // still PENDING afterwards.
    QVERIFY(editor.cursorForPosition(QPoint(0, 0)).blockNumber() > 1000);
    QVERIFY(hl.isPending());
    QCOMPARE(doc->findBlockByNumber(firstLine.first()).userState(), int(Highlighter::PENDING));

    QSignalSpy done(&hl, &Highlighter::highlightingDone);
    QVERIFY(done.wait(60000));
    QVERIFY(!hl.isPending());

    QTextDocument eager;
    Highlighter eagerHl(&syntax, &eager);
    settle(eager);
    // The eager copy takes the editor's current text, including the typed "# ", so both documents
    // hold the same lines.
    eager.setPlainText(editor.toPlainText());
    for (int i = 0; i < int(std::size(constructs)); ++i) {
        const Construct &c = constructs[i];
        for (int k = 0; k < c.lines.size(); ++k) {
            const QTextBlock x = doc->findBlockByNumber(firstLine[i] + k);
            const QTextBlock y = eager.findBlockByNumber(firstLine[i] + k);
            QCOMPARE(x.text(), c.lines[k]);
            const QString where = QString("%1, line %2").arg(c.name).arg(k + 1);
            QVERIFY2(x.userState() == y.userState(), qPrintable(where + ": state"));
            QVERIFY2(!x.layout()->formats().isEmpty(), qPrintable(where + ": not highlighted"));
            // Whole formats are compared column by column here, not just their look, so underlines
            // and every other property must match too.
            for (int col = 0; col < x.text().size(); ++col)
                QVERIFY2(formatAt(x, col) == formatAt(y, col), qPrintable(where + QString(": column %1").arg(col)));
        }
    }
    const QString diff = difference(eager, *doc);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

VG_TEST_MAIN(TestHighlighter)
#include "tst_highlighter.moc"
