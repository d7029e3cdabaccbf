/*
 * Tests how `completionTarget` classifies the word at the cursor. Given a previous block state, a
 * line and a cursor column, it reports the completion kind, a style category for `Style` results,
 * and the start and length of the word to replace. `initTestCase` must load the command-spec table
 * first, because every case looks commands up in it. `targets` runs the table from `targets_data`.
 * `continuedLines` builds block states by hand with the `BlockState` helpers, to check lines that
 * carry on an earlier command.
 */
#include "editor/tokenizer.h"
#include "editor/varnoksyntax.h"
#include "testsupport.h"

#include <QtTest>

class TestCompletion : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void targets_data();
    void targets();
    void continuedLines();

private:
    // Shared by every slot; it is filled only once, in `initTestCase`.
    VarnokSyntax syntax;
};

void TestCompletion::initTestCase()
{
    // Registers the `varnokgui` resource so the `:/command_specs.table` path resolves; without it
    // the load below fails.
    Q_INIT_RESOURCE(varnokgui);
    QVERIFY(syntax.loadCommandSpecs(QStringLiteral(":/command_specs.table")));
}

void TestCompletion::targets_data()
{
    // The cursor stands at the end of the line unless a column is given.
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");

    const int none = int(StyleCat::None);
    const int style = int(CompletionKind::Style);
    auto row = [&](const char *name, const char *line, int kind, int cat, int start, int length,
                   int column = -1) {
        const QString l = QString::fromUtf8(line);
        // A negative column means the end of the line, so the row for "fix" uses column 3.
        QTest::newRow(name) << l << (column < 0 ? int(l.size()) : column) << kind << cat << start << length;
    };
    row("command", "fix", int(CompletionKind::Command), none, 0, 3);
    row("command, cursor at start", "fix 1 all nve", int(CompletionKind::Command), none, 0, 3, 0);
    // The fourth word "nv" starts at index 10 (f0 i1 x2 _3 1·4 _5 a6 l7 l8 _9 n10), so start is 10
    // and length 2.
    row("fix style", "fix 1 all nv", style, int(StyleCat::Fix), 10, 2);
    row("group", "velocity mo", int(CompletionKind::Group), none, 9, 2);
    row("read_data file", "read_data da", int(CompletionKind::File), none, 10, 2);
    row("read_data extra", "read_data data.file ex", int(CompletionKind::Extra), none, 20, 2);
    row("read_data other keyword", "read_data data.file fix", int(CompletionKind::None), none, 20, 3);
    row("pair_coeff file", "pair_coeff * * ta", int(CompletionKind::File), none, 15, 2);
    row("pair_coeff substyle", "pair_coeff 1 1 lj", style, int(StyleCat::Pair), 15, 2);
    // After `hybrid`, a word that follows a number is again taken as a pair substyle: "co" starts
    // at 29.
    row("hybrid substyle repeats", "pair_style hybrid lj/cut 2.5 co", style, int(StyleCat::Pair), 29, 2);
    // A word without a letter gets no completion, yet its start and length are still reported.
    row("substyle needs a letter", "pair_style hybrid 2", int(CompletionKind::None), none, 18, 1);
    row("variable reference", "variable a equal v_", int(CompletionKind::Variable), none, 17, 2);
    row("dollar reference", "print $", int(CompletionKind::Variable), none, 6, 1);
    row("compute reference", "compute 2 all reduce sum c_", int(CompletionKind::Compute), none, 25, 2);
    row("fix reference", "compute 2 all reduce sum F_", int(CompletionKind::Fix), none, 25, 2);
    row("image keyword", "dump 1 all image 100 a.png type type z", style, int(StyleCat::ImageKw), 37, 1);
    row("colour after bond", "dump 1 all image 100 a.png type type bond r", style, int(StyleCat::Color), 42, 1);
    row("colour two after fix", "dump 1 all image 100 a.png type type fix 1 r", style, int(StyleCat::Color), 43, 1);
    row("colour three after depthcue", "dump 1 all image 100 a.png type type depthcue 1 2 r", style,
        int(StyleCat::Color), 50, 1);
    row("custom dump", "dump 1 all custom 100 a.dump id type x", int(CompletionKind::None), none, 37, 1);
    row("dump_modify colour", "dump_modify 1 backcolor wh", style, int(StyleCat::Color), 24, 2);
    row("dump_modify acolor", "dump_modify 1 acolor 1 re", style, int(StyleCat::Color), 23, 2);
    row("dump_modify other", "dump_modify 1 sort i", int(CompletionKind::None), none, 19, 1);
    // A start of -1 with length 0 is the "no word" result.
    row("comment", "fix 1 all nve # comm", int(CompletionKind::None), none, -1, 0);
    row("blank line", "   ", int(CompletionKind::None), none, -1, 0);
    row("between words", "fix 1  all", int(CompletionKind::None), none, -1, 0, 6);
    // Column 9 is the blank inside the quotes; the target is the whole quoted word `a"b c"d`, from
    // 6 through 12.
    row("quoted word spans pieces", "print a\"b c\"d", int(CompletionKind::None), none, 6, 7, 9);
    row("unknown command", "frobnicate x", int(CompletionKind::None), none, 11, 1);
}

void TestCompletion::targets()
{
    QFETCH(QString, line);
    QFETCH(int, column);
    QFETCH(int, kind);
    QFETCH(int, category);
    QFETCH(int, start);
    QFETCH(int, length);
    const CompletionTarget t = syntax.completionTarget(0, line, column);
    QCOMPARE(int(t.kind), kind);
    // Category is compared only for `Style` results; for other kinds the test leaves it unchecked.
    if (t.kind == CompletionKind::Style)
        QCOMPARE(int(t.category), category);
    QCOMPARE(t.start, start);
    QCOMPARE(t.length, length);
}

void TestCompletion::continuedLines()
{
    using namespace BlockState;
    const int fixRow = syntax.specIndex.value(QStringLiteral("fix"));
    // The command-spec field names the continued command; the first word here is argument 3.
    int prev = withArgField(withSpecField(CONTINUED, fixRow + 1), 2);
    CompletionTarget t = syntax.completionTarget(prev, QStringLiteral("  nv"), 4);
    QCOMPARE(t.kind, CompletionKind::Style);
    QCOMPARE(t.category, StyleCat::Fix);
    QCOMPARE(t.start, 2);

    // The second half of a glued command word is not completed.
    prev = CONTINUED | GLUED;
    // `GLUED` marks a line that splits a word in two, so "ix" is the tail of the command word
    // "fix".
    t = syntax.completionTarget(prev, QStringLiteral("ix 1"), 1);
    QCOMPARE(t.kind, CompletionKind::None);

    // Without a spec field the continued command is unknown.
    t = syntax.completionTarget(withArgField(CONTINUED, 2), QStringLiteral("nv"), 2);
    QCOMPARE(t.kind, CompletionKind::None);
    // A negative state counts as a fresh line; a column outside the line finds nothing.
    QCOMPARE(syntax.completionTarget(-5, QStringLiteral("fix"), 3).kind, CompletionKind::Command);
    // Column 99 lies past the end of "fix", so no word is found and start is -1.
    QCOMPARE(syntax.completionTarget(0, QStringLiteral("fix"), 99).start, -1);
}

VG_TEST_MAIN_CORE(TestCompletion)
#include "tst_completion.moc"
