/*
 * Tests InputScanner, which splits input text into logical commands made of words. It handles
 * continuation marks, comments, single, double and triple quotes, and reports diagnostics for
 * unfinished input. It also tests SyntaxChecker's issue counting and text formatting. describe and
 * diagnostics turn a scan into compact strings, so each table row states the whole expected
 * result.
 */
#include "editor/inputscanner.h"
#include "editor/syntaxchecker.h"
#include "testsupport.h"

#include <QtTest>

namespace {

// Commands as "line: word|word|..." with quoted words marked by a leading '!'
// and the word's line appended after '@' when it differs from the command's.
QStringList describe(const InputScanner &s)
{
    QStringList out;
    for (const InputScanner::LogicalCommand &c : s.commands) {
        QStringList words;
        for (const InputScanner::Word &w : c.words) {
            QString d = (w.quoted ? QStringLiteral("!") : QString()) + w.text;
            if (w.line != c.firstLine)
                d += QStringLiteral("@%1").arg(w.line);
            words << d;
        }
        out << QStringLiteral("%1: %2").arg(c.firstLine).arg(words.join(QLatin1Char('|')));
    }
    return out;
}

QString diagnostics(const InputScanner &s)
{
    QStringList out;
    for (const InputScanner::Diagnostic &d : s.diagnostics)
        out << QStringLiteral("%1@%2").arg(d.kind).arg(d.line);
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestInputScanner : public QObject
{
    Q_OBJECT
private slots:
    void scan_data();
    void scan();
    void varRefFlag();
    void formatting();
};

void TestInputScanner::scan_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("diagnostics");

    // Commands are numbered by their first line; blank and comment-only lines produce none.
    QTest::newRow("blank and comment lines") << "\n# only a comment\nrun 10 # note\n   \n"
                                             << QStringList{"3: run|10"} << "";
    QTest::newRow("continuation joins lines")
        << "pair_style lj/cut &\n  2.5\nrun 1" << QStringList{"1: pair_style|lj/cut|2.5@2", "3: run|1"} << "";
    // A '&' glued to a word joins it to the next line's first word with nothing between them:
    // "abc" and "def" become "abcdef".
    QTest::newRow("glued continuation joins a word")
        << "variable a string abc&\ndef" << QStringList{"1: variable|a|string|abcdef"} << "";
    QTest::newRow("unbalanced single quote ends the command")
        << "print 'abc\nrun 1" << QStringList{"1: print|!'abc", "2: run|1"} << "0@1";
    QTest::newRow("triple quotes over three lines")
        << "print \"\"\"one\ntwo\nthree\"\"\" x" << QStringList{"1: print|!onetwothree|x@3"} << "";
    QTest::newRow("quote pairs and partial quotes")
        << "print \"\" ' x\"a\"b '\"\"\"\"" << QStringList{"1: print|!|!' x\"a\"b '\"\"\"\""} << "";
    QTest::newRow("one quote character stays")
        << "print \"a\"'\"'" << QStringList{"1: print|!\"a\"'\"'"} << "";
    QTest::newRow("partly quoted word keeps its quotes")
        << "print a'b c'" << QStringList{"1: print|!a'b c'"} << "";
    QTest::newRow("quoted string continued")
        << "print \"a &\nb\" c" << QStringList{"1: print|!a b|c@2"} << "";
    QTest::newRow("trailing continuation") << "run 1 &" << QStringList{"1: run|1"} << "2@1";
    QTest::newRow("continuation then final newline") << "run 1 &\n" << QStringList{"1: run|1"} << "";
    QTest::newRow("open triple quote at the end")
        << "print \"\"\"abc\nx &" << QStringList{"1: print|!\"\"\"abcx &"} << "1@2";
    QTest::newRow("open triple quote, blank last line")
        << "print \"\"\"abc\n" << QStringList{"1: print|!\"\"\"abc"} << "1@2";
    QTest::newRow("continued comment") << "run 1 # a &\nfix\nfix 2" << QStringList{"1: run|1", "3: fix|2"} << "";
    QTest::newRow("empty text") << "" << QStringList{} << "";
}

void TestInputScanner::scan()
{
    QFETCH(QString, text);
    QFETCH(QStringList, commands);
    QFETCH(QString, diagnostics);
    InputScanner s;
    s.scan(text);
    QCOMPARE(describe(s), commands);
    QCOMPARE(::diagnostics(s), diagnostics);
    // The scanner's state is back to 0 after every row, including rows with open quotes.
    QCOMPARE(s.state, 0);
}

void TestInputScanner::varRefFlag()
{
    InputScanner s;
    // Single quotes do not clear the flag: '$x' is quoted and still marked. The empty "" is a
    // quoted word with empty text.
    s.scan(QStringLiteral("print '$x' y ${z} \"\""));
    QCOMPARE(s.commands.size(), 1);
    const auto &w = s.commands.first().words;
    QCOMPARE(w.size(), 5);
    QVERIFY(!w.at(0).hasVarRef);
    QVERIFY(w.at(1).hasVarRef);
    QCOMPARE(w.at(1).text, QStringLiteral("$x"));
    QVERIFY(!w.at(2).hasVarRef);
    QVERIFY(w.at(3).hasVarRef);
    QVERIFY(w.at(4).text.isEmpty() && !w.at(4).hasVarRef && w.at(4).quoted);
}

void TestInputScanner::formatting()
{
    QList<LintIssue> issues;
    for (int i = 1; i <= 20; ++i)
        issues.append({i, quint8(i % 2), QStringLiteral("m%1 & <x>").arg(i)});
    QCOMPARE(SyntaxChecker::countErrors(issues), 10);

    const QString eight = SyntaxChecker::formatIssues(issues, 8);
    QStringList lines = eight.split(QLatin1Char('\n'));
    // The limit 8 keeps issues 1 to 8, then a trailer counts the other 12.
    QCOMPARE(lines.size(), 10); // 8 issues, the trailer, and the empty part after the last newline
    QCOMPARE(lines.at(0), QStringLiteral("line 1: [ERROR] m1 & <x>"));
    QCOMPARE(lines.at(1), QStringLiteral("line 2: [warning] m2 & <x>"));
    QCOMPARE(lines.at(8), QStringLiteral("... and 12 more"));
    QVERIFY(lines.at(9).isEmpty());

    // A limit of -1, or one equal to the count, lists all 20 issues with no trailer. A limit of 0
    // gives only the trailer, and an empty list gives an empty string.
    const QString all = SyntaxChecker::formatIssues(issues, -1);
    QCOMPARE(all.count(QLatin1Char('\n')), 20);
    QVERIFY(!all.contains(QStringLiteral("more")));
    QCOMPARE(SyntaxChecker::formatIssues(issues, 20), all);
    QCOMPARE(SyntaxChecker::formatIssues(issues, 0), QStringLiteral("... and 20 more\n"));
    QCOMPARE(SyntaxChecker::formatIssues({}, 8), QString());

    issues = {{3, 0, QStringLiteral("w")}, {4, 0, QStringLiteral("v")}};
    // Severity 0 is a warning, so neither issue counts as an error.
    QCOMPARE(SyntaxChecker::countErrors(issues), 0);
}

VG_TEST_MAIN_CORE(TestInputScanner)
#include "tst_inputscanner.moc"
