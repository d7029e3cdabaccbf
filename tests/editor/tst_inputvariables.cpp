/*
 * Exercises the variable helpers of the script editor. matchIndexVariable finds a line that
 * defines an index-style variable. parseInputVariables collects the defined and referenced names
 * from a whole text. mergeInputVariables carries user-typed values across a rescan. isOverridden
 * and isMarkedOverride decide when a user value replaces the script's own. Table-driven slots pair
 * each test with its _data function, and describe flattens entries into strings so that QCOMPARE
 * shows readable differences.
 */
#include "editor/inputvariables.h"
#include "testsupport.h"

#include <QtTest>

namespace {

// Renders each entry as "name=value|scriptValue", so a name that is only referenced and has no
// values shows as "a=|".
QStringList describe(const QList<VariableEntry> &entries)
{
    QStringList out;
    for (const VariableEntry &e : entries)
        out << QStringLiteral("%1=%2|%3").arg(e.name, e.value, e.scriptValue);
    return out;
}

} // namespace

class TestInputVariables : public QObject
{
    Q_OBJECT
private slots:
    void matchIndex_data();
    void matchIndex();
    void parse_data();
    void parse();
    void merge();
    void overridden_data();
    void overridden();
    void markedOverride();
};

void TestInputVariables::matchIndex_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("values");
    QTest::addColumn<int>("start");

    // Start is an offset into the untrimmed line: two blanks, "variable", a tab, "nx", "index" and
    // the separators put "10" at offset 20.
    QTest::newRow("tab and blanks") << "  variable\tnx index 10 20" << true << "nx" << "10 20" << 20;
    // A trailing comment is not stripped, so the values run to the end of the line and begin at
    // offset 17.
    QTest::newRow("trailing comment counts") << "variable a index 1 2 # sizes" << true << "a"
                                             << "1 2 # sizes" << 17;
    // Tabs, blanks and the carriage return around the values are trimmed. The single "1" still
    // sits at offset 19, after the tab and blank that follow "index".
    QTest::newRow("blanks around values") << "variable a index \t 1  \r" << true << "a" << "1" << 19;
    // Non-matching lines leave name and values empty and start at 0, so the length check below
    // expects 0 as well.
    QTest::newRow("other style") << "variable a equal 1" << false << "" << "" << 0;
    QTest::newRow("not at line start") << "print variable a index 1" << false << "" << "" << 0;
    QTest::newRow("no values") << "variable a index" << false << "" << "" << 0;
}

void TestInputVariables::matchIndex()
{
    QFETCH(QString, line);
    QFETCH(bool, matched);
    QFETCH(QString, name);
    QFETCH(QString, values);
    QFETCH(int, start);
    const IndexVariableMatch m = matchIndexVariable(line);
    QCOMPARE(m.matched, matched);
    QCOMPARE(m.name, name);
    QCOMPARE(m.values, values);
    QCOMPARE(m.start, start);
    // The length always equals the size of the trimmed values, including 0 for a line that does
    // not match.
    QCOMPARE(m.length, int(values.size()));
    // On a match, start and length slice the original line back to exactly the values text.
    if (matched)
        QCOMPARE(line.mid(m.start, m.length), values);
}

void TestInputVariables::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");
    // Only the first definition of a name counts: b keeps "3", not "9". Order follows first
    // appearance, and an index definition fills both value and scriptValue.
    QTest::newRow("index variables in order")
        << "variable b index 3\nvariable a index 1 2\nvariable b index 9" << QStringList{"b=3|3", "a=1 2|1 2"};
    // A name defined with any other style is left out entirely, together with its ${nx} reference.
    QTest::newRow("other definition marks the name")
        << "variable nx equal 10\nregion box block 0 ${nx} 0 1 0 1" << QStringList{};
    // A bare $ reference yields an entry with empty value and scriptValue, which the user can fill
    // in.
    QTest::newRow("dollar reference alone") << "print $a" << QStringList{"a=|"};
    // A v_ reference on its own produces no entry.
    QTest::newRow("v_ reference alone") << "print v_b" << QStringList{};
    // A bare $ takes exactly one character, so "$ab" names "a", while braces take the whole name
    // "cd".
    QTest::newRow("single-character name") << "print $ab ${cd}" << QStringList{"a=|", "cd=|"};
    // Which reference form comes first decides the outcome: a v_ seen first suppresses a later
    // dollar reference, while a dollar reference seen first survives a later v_.
    QTest::newRow("v_ first, dollar later") << "print v_x\nprint ${x}" << QStringList{};
    QTest::newRow("dollar first, v_ later") << "print ${x}\nprint v_x" << QStringList{"x=|"};
    // A reference that precedes the index definition keeps the empty entry; the later definition
    // does not fill it.
    QTest::newRow("reference before definition")
        << "print $t\nvariable t index 5" << QStringList{"t=|"};
    // Comment lines are scanned for references too.
    QTest::newRow("comment lines count") << "# uses $c" << QStringList{"c=|"};
    // Only the first reference inside a word is taken, so ${q} glued after ${p} is ignored.
    QTest::newRow("first match per word") << "print ${p}${q}" << QStringList{"p=|"};
}

void TestInputVariables::parse()
{
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QCOMPARE(describe(parseInputVariables(text)), entries);
}

void TestInputVariables::merge()
{
    // The user's value survives a rescan while the definition is unchanged.
    QList<VariableEntry> vars = parseInputVariables(QStringLiteral("variable a index 1\nprint $r"));
    vars[0].value = QStringLiteral("5");
    vars[1].value = QStringLiteral("x");
    // The rescanned definition still has scriptValue "1", so the user's "5" is kept; the
    // referenced-only r keeps "x".
    vars = mergeInputVariables(parseInputVariables(QStringLiteral("variable a index 1\nprint $r")), vars);
    QCOMPARE(describe(vars), (QStringList{"a=5|1", "r=x|"}));
    // An edited definition resets it.
    vars = mergeInputVariables(parseInputVariables(QStringLiteral("variable a index 2\nprint $r")), vars);
    QCOMPARE(describe(vars), (QStringList{"a=2|2", "r=x|"}));
    // Values of vanished variables are kept, empty ones dropped, duplicates once.
    QList<VariableEntry> previous{{"gone", "7", "7"}, {"empty", "", ""}, {"gone", "8", ""}};
    // Entries missing from the new scan are appended after it. The empty one is dropped, and the
    // duplicate "gone" keeps its first value, 7.
    vars = mergeInputVariables(parseInputVariables(QStringLiteral("print $z")), previous);
    QCOMPARE(describe(vars), (QStringList{"z=|", "gone=7|"}));
    // The appended entry loses its scriptValue ("gone=7|"), so it does not count as an override.
    QVERIFY(!isOverridden(vars.at(1)));
}

void TestInputVariables::overridden_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("scriptValue");
    QTest::addColumn<bool>("overridden");
    // An entry is overridden only when the trimmed value is non-empty, a script value exists and
    // the two differ; padding alone does not count.
    QTest::newRow("same") << "1" << "1" << false;
    QTest::newRow("blank value") << "  " << "1" << false;
    QTest::newRow("no script value") << "3" << "" << false;
    QTest::newRow("different, padded") << " 3 " << "1" << true;
    QTest::newRow("same, padded") << " 1 " << "1" << false;
}

void TestInputVariables::overridden()
{
    QFETCH(QString, value);
    QFETCH(QString, scriptValue);
    QFETCH(bool, overridden);
    QCOMPARE(isOverridden({QStringLiteral("a"), value, scriptValue}), overridden);
}

// isMarkedOverride needs a stored entry with the same name whose scriptValue equals the line's
// values. A changed definition ("3" instead of "1 2") or a different name breaks the mark.
void TestInputVariables::markedOverride()
{
    QHash<QString, VariableEntry> overrides;
    const IndexVariableMatch first = matchIndexVariable(QStringLiteral("variable a index 1 2"));
    const IndexVariableMatch second = matchIndexVariable(QStringLiteral("variable a index 3"));
    QVERIFY(!isMarkedOverride(overrides, first));
    overrides.insert(QStringLiteral("a"), {QStringLiteral("a"), QStringLiteral("9"), QStringLiteral("1 2")});
    QVERIFY(isMarkedOverride(overrides, first));
    QVERIFY(!isMarkedOverride(overrides, second));
    QVERIFY(!isMarkedOverride(overrides, matchIndexVariable(QStringLiteral("variable b index 1 2"))));
}

VG_TEST_MAIN_CORE(TestInputVariables)
#include "tst_inputvariables.moc"
