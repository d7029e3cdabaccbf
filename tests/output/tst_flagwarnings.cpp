/*
 * Tests FlagWarnings, which marks lines that start with upper-case WARNING or ERROR in bold red,
 * colours a documentation address of the form shown in bold blue, counts flagged lines and writes
 * a summary to a label. The helper append inserts text as the output view does, then marks every
 * block from the one that was last before the insert, so a line that grows across chunks is marked
 * again. colours turns a block's formats into one letter per character for comparison. The label
 * is written later from the event loop, so most summary checks use QTRY_COMPARE.
 */
#include "output/flagwarnings.h"

#include "testsupport.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

namespace {
// One letter per character of the block: 'r' red bold, 'b' blue bold, '.' plain.
QString colours(const QTextBlock &block)
{
    // Every character starts as plain; only bold ranges overwrite it, with '?' for a bold colour
    // other than red or blue.
    QString map(block.text().size(), QLatin1Char('.'));
    for (const auto &range : block.layout()->formats()) {
        if (range.format.fontWeight() != QFont::Bold) continue;
        const QColor c = range.format.foreground().color();
        const QChar letter = c == QColor(QColorConstants::Red) ? 'r' : c == QColor(QColorConstants::Blue) ? 'b' : '?';
        // Where ranges overlap, the later one decides the letter.
        for (int i = range.start; i < range.start + range.length; ++i) map[i] = letter;
    }
    return map;
}

// Appends as the output view does and has the new and grown lines marked.
void append(QPlainTextEdit &edit, FlagWarnings *marker, const QString &text)
{
    // Taking the last block before the insert means a line that was still open is marked again
    // once it grows.
    QTextBlock block = edit.document()->lastBlock();
    edit.moveCursor(QTextCursor::End);
    edit.insertPlainText(text);
    edit.moveCursor(QTextCursor::End);
    // Marks that block and every block after it, including the empty block after a final line
    // break.
    for (; block.isValid(); block = block.next()) marker->markBlock(block);
}
} // namespace

class TestFlagWarnings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void summaryText()
    {
        QCOMPARE(FlagWarnings::summaryText(0, 0), QString("0 Warnings / Errors - 0 Lines"));
        QCOMPARE(FlagWarnings::summaryText(3, 123456), QString("3 Warnings / Errors - 123456 Lines"));
    }

    void marking_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<QString>("url"); // expected blue text, empty for none

        const QString url = "https://docs.varnok.example/err0007";
        QTest::newRow("warning alone") << "WARNING" << true << "";
        QTest::newRow("error line") << "ERROR: Unknown command: foo (src/input.cpp:42)" << true << "";
        QTest::newRow("longer word") << "ERRORS were found" << true << "";
        // A leading blank or mixed case is not flagged: only the exact upper-case word at the
        // line's very start counts.
        QTest::newRow("leading blank") << " WARNING: x" << false << "";
        QTest::newRow("mixed case") << "Warning: x" << false << "";
        QTest::newRow("address only") << "For more information see " + url + "." << false << url;
        // In an error line the address is blue over the red, so the expected map is r everywhere
        // except the address span.
        QTest::newRow("address in error") << "ERROR: bad atom (" + url + "abc)" << true << url;
        // The dots in the address are matched literally, not as any character.
        QTest::newRow("dots are literal") << "see https://docsXvarnokYexample/err0007" << false << "";
        // Digits must follow err for an address to count.
        QTest::newRow("no digits") << "see https://docs.varnok.example/err" << false << "";
        // Only the whole base address counts: the host alone, another scheme or a
        // longer host name is not the documentation's page.
        QTest::newRow("host only") << "see docs.varnok.example/err0007" << false << "";
        QTest::newRow("other scheme") << "see http://docs.varnok.example/err0007" << false << "";
        QTest::newRow("longer host") << "see https://docs.varnok.example.org/err0007" << false << "";
        // Control, zero and replacement characters after the prefix do not stop the line from
        // being flagged.
        QTest::newRow("binary bytes") << QString("WARNING: ") + QChar(1) + QChar(0) + QChar(0xfffd) + QChar(0x7f) << true << "";
    }

    void marking()
    {
        QFETCH(QString, line);
        QFETCH(bool, flagged);
        QFETCH(QString, url);

        QPlainTextEdit edit;
        QLabel label;
        auto *fw = new FlagWarnings(&label, edit.document());
        append(edit, fw, line + "\n");
        QCOMPARE(fw->flaggedCount(), flagged ? 1 : 0);

        // Expected map: the whole line r when flagged, otherwise dots, with the address span, if
        // any, replaced by b.
        QString expected(line.size(), flagged ? 'r' : '.');
        if (!url.isEmpty()) expected.replace(line.indexOf(url), url.size(), QString(url.size(), 'b'));
        QCOMPARE(colours(edit.document()->firstBlock()), expected);
    }

    // A line that arrives in several chunks, or is highlighted again, is one line.
    void countsLinesNotPasses()
    {
        QPlainTextEdit edit;
        QLabel label;
        auto *fw = new FlagWarnings(&label, edit.document());
        // The first warning comes in three chunks, and the second is split inside the word
        // WARNING; each line counts once.
        append(edit, fw, "WARNING: Shell command 'cd /no/such");
        append(edit, fw, "/folder' failed:");
        append(edit, fw, " No such file or directory\nStep Temp\nWAR");
        append(edit, fw, "NING: second\n");
        append(edit, fw, "ERROR: third\n");
        QCOMPARE(fw->flaggedCount(), 3);
        // Marking a line again does not count it again.
        for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) fw->markBlock(b);
        QCOMPARE(fw->flaggedCount(), 3);
        QTRY_COMPARE(label.text(), FlagWarnings::summaryText(3, edit.document()->lineCount()));
        // Five lines: the two warnings, Step Temp, the error, and the empty block after the last
        // line break.
        QCOMPARE(edit.document()->lineCount(), 5);
    }

    void summaryUpdatesOncePerTurn()
    {
        QPlainTextEdit edit;
        QLabel label("initial");
        auto *fw = new FlagWarnings(&label, edit.document());
        QString text;
        // Every fifth of 500 lines is a warning, giving 100 flagged lines; with the empty last
        // block the document has 501 lines.
        for (int i = 0; i < 500; ++i) text += i % 5 ? QString("line %1\n").arg(i) : "WARNING: w\n";
        append(edit, fw, text);
        // Nothing is written before the event loop runs; then the final numbers.
        QCOMPARE(label.text(), QString("initial"));
        QTRY_COMPARE(label.text(), FlagWarnings::summaryText(100, 501));
    }

    void reset()
    {
        QPlainTextEdit edit;
        QLabel label;
        auto *fw = new FlagWarnings(&label, edit.document());
        append(edit, fw, "ERROR: x\n");
        // One flagged line among two: the error and the empty block after it.
        QTRY_COMPARE(label.text(), FlagWarnings::summaryText(1, 2));
        edit.clear();
        fw->reset();
        QCOMPARE(fw->flaggedCount(), 0);
        // After reset the count is zero and the label is written at once, without waiting for the
        // event loop.
        QCOMPARE(label.text(), FlagWarnings::summaryText(0, 0));
        append(edit, fw, "WARNING: y\n");
        QCOMPARE(fw->flaggedCount(), 1);
    }

    void withoutLabel()
    {
        QPlainTextEdit edit;
        // A null label: reset and updateSummary are called with no label to write to.
        auto *fw = new FlagWarnings(nullptr, edit.document());
        append(edit, fw, "WARNING: y\n");
        fw->reset();
        fw->updateSummary();
        QCOMPARE(fw->flaggedCount(), 0);
    }
};

VG_TEST_MAIN(TestFlagWarnings)
#include "tst_flagwarnings.moc"
