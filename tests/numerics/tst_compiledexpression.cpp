/*
 * Tests the path from a user expression with {column} references to a number. substituteColumnRefs
 * rewrites each reference into a generated variable, records which column and accessor it stands
 * for, and reports malformed input. columnAccessor reduces a whole column to one value, and
 * renameColumnRefs rewrites names inside braces. CompiledExpression parses the rewritten text and
 * evaluates it against a map of variable values. endToEnd chains these steps in the order a caller
 * needs: substitute, compile, fill one variable per ColumnRef, then evaluate.
 */
#include "tests/support/testsupport.h"
#include "numerics/compiledexpression.h"
#include "numerics/leptonmini/leptonmini.h"

#include <QtTest>

#include <cmath>

class TestCompiledExpression : public QObject
{
    Q_OBJECT
private slots:
    void substitute_data();
    void substitute();
    void substituteErrors_data();
    void substituteErrors();
    void accessors();
    void rename_data();
    void rename();
    void compile();
    void endToEnd();
};

void TestCompiledExpression::substitute_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("rewritten");
    // An empty middle field means a plain per-row reference with no accessor.
    QTest::addColumn<QStringList>("refs"); // column:accessor:variable
    const QStringList ab{"a", "b"};
    // Each distinct reference gets one variable, and a repeat reuses it, so "{a} + {a}" yields a
    // single ref.
    QTest::newRow("same reference twice") << "{a} + {a}" << ab << "_col0_ + _col0_" << QStringList{"0::_col0_"};
    // A plain value and an accessor on the same column are distinct references, so they get
    // separate variables.
    QTest::newRow("value and mean") << "{a} + {a:mean}" << ab << "_col0_ + _col1_"
                                    << QStringList{"0::_col0_", "0:mean:_col1_"};
    // Variables are numbered by first appearance, not by column index: b (index 1) gets _col0_.
    QTest::newRow("order of appearance") << "{b}*2 + {a}" << ab << "_col0_*2 + _col1_"
                                         << QStringList{"1::_col0_", "0::_col1_"};
    QTest::newRow("no references") << "row * 2 " << ab << "row * 2 " << QStringList{};
    // The text after the last colon is taken as the accessor and the rest as the name, so the name
    // may itself contain a colon; here "x:y" at index 1 with :first.
    QTest::newRow("name with colon and accessor") << "{x:y:first}" << QStringList{"x", "x:y"}
                                                  << "_col0_" << QStringList{"1:first:_col0_"};
    // Blanks belong to the name. The column field is the index in names, so "pe per atom" is 1
    // even though it comes first.
    QTest::newRow("blanks in name") << "{pe per atom}/{area}" << QStringList{"area", "pe per atom"}
                                    << "_col0_/_col1_" << QStringList{"1::_col0_", "0::_col1_"};
    // With duplicate names the first match wins, here index 1.
    QTest::newRow("first of duplicate names") << "{t}" << QStringList{"s", "t", "t"} << "_col0_"
                                              << QStringList{"1::_col0_"};
    // Only a closing brace ends a reference, so an inner '{' stays part of the name.
    QTest::newRow("name with open brace") << "{a{b}" << QStringList{"a{b"} << "_col0_"
                                          << QStringList{"0::_col0_"};
    // Percent texts pass through literally and are not treated as placeholders.
    QTest::newRow("percent in name") << "{%1}+{%2:max}" << QStringList{"%2", "%1"} << "_col0_+_col1_"
                                     << QStringList{"1::_col0_", "0:max:_col1_"};
}

void TestCompiledExpression::substitute()
{
    QFETCH(QString, expression);
    QFETCH(QStringList, names);
    QFETCH(QString, rewritten);
    QFETCH(QStringList, refs);
    const ColumnRefExpr r = substituteColumnRefs(expression, names);
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(r.error.isEmpty());
    QCOMPARE(r.expression, rewritten);
    QStringList got;
    for (const ColumnRef &ref : r.refs)
        got << QStringLiteral("%1:%2:%3").arg(ref.column).arg(ref.accessor, ref.variable);
    QCOMPARE(got, refs);
}

void TestCompiledExpression::substituteErrors_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("error");
    const QStringList ab{"a", "b"};
    QTest::newRow("empty reference") << "{}" << ab << "Empty column reference {}.";
    // A reference holding only blanks counts as empty, and the message shows {} in either case.
    QTest::newRow("blank reference") << "1 + { }" << ab << "Empty column reference {}.";
    QTest::newRow("stray close") << "a}" << ab << "Unmatched '}' in the expression.";
    QTest::newRow("stray close after reference") << "{a}}" << ab << "Unmatched '}' in the expression.";
    QTest::newRow("unclosed") << "{a" << ab << "Unmatched '{' in the expression.";
    QTest::newRow("trailing brace") << "{a}+{" << ab << "Unmatched '{' in the expression.";
    // Names are matched untrimmed, so "{ a }" looks for " a ". The Available line lists each
    // candidate name inside braces.
    QTest::newRow("untrimmed name") << "{ a }" << ab << "No column named ' a '.\nAvailable: {a}, {b}";
    // {x:y} splits into name x and accessor y. With no column x, the whole text matches a column
    // containing ':', which gets its own message.
    QTest::newRow("colon column") << "{x:y}" << QStringList{"Step", "Temp", "x:y"}
                                  << "Column 'x:y' cannot be referenced because its name contains ':'; rename the column first.";
    // Names containing ':', '{' or '}' are left out of the Available list, even though a name with
    // '{' can still be referenced.
    QTest::newRow("unreferenceable names left out") << "{q}" << QStringList{"Step", "x:y", "a{b", "c}", "Temp"}
                                                    << "No column named 'q'.\nAvailable: {Step}, {Temp}";
    // An empty column name is still listed, as {}.
    QTest::newRow("empty name listed") << "{q}" << QStringList{"", "a"} << "No column named 'q'.\nAvailable: {}, {a}";
    // When no name is listable, the Available line is replaced by a fixed sentence; the same
    // happens with no columns at all.
    QTest::newRow("nothing referenceable") << "{q}" << QStringList{"x:y"}
                                           << "No column named 'q'.\nNo column can currently be referenced.";
    QTest::newRow("no columns") << "{q}" << QStringList{} << "No column named 'q'.\nNo column can currently be referenced.";
    // Accessors are case-sensitive, and only the five listed are accepted.
    QTest::newRow("accessor case") << "{a:Mean}" << ab
                                   << "Unknown accessor ':Mean' in '{a:Mean}'; one of :first, :last, :min, :max, :mean.";
    QTest::newRow("empty accessor") << "{a:}" << ab
                                    << "Unknown accessor ':' in '{a:}'; one of :first, :last, :min, :max, :mean.";
    // The column is looked up before the accessor is checked, so the unknown name is what gets
    // reported.
    QTest::newRow("name checked before accessor") << "{z:bad}" << ab << "No column named 'z'.\nAvailable: {a}, {b}";
    // Percent texts stay literal in error messages too, both in the name and in the accessor.
    QTest::newRow("placeholders in name stay literal") << "{%2}" << QStringList{"%1"}
                                                       << "No column named '%2'.\nAvailable: {%1}";
    QTest::newRow("placeholders in accessor") << "{a:%1}" << ab
                                              << "Unknown accessor ':%1' in '{a:%1}'; one of :first, :last, :min, :max, :mean.";
}

void TestCompiledExpression::substituteErrors()
{
    QFETCH(QString, expression);
    QFETCH(QStringList, names);
    QFETCH(QString, error);
    const ColumnRefExpr r = substituteColumnRefs(expression, names);
    QVERIFY(!r.ok);
    QCOMPARE(r.error, error);
}

void TestCompiledExpression::accessors()
{
    // Covers the five accessors, unknown accessors, empty columns and NaN handling.
    const double nan = std::nan("");
    const std::vector<double> v{1, 2, 3, 4};
    QCOMPARE(columnAccessor(v, "first"), 1.0);
    QCOMPARE(columnAccessor(v, "last"), 4.0);
    QCOMPARE(columnAccessor(v, "min"), 1.0);
    QCOMPARE(columnAccessor(v, "max"), 4.0);
    // (1+2+3+4)/4 = 2.5.
    QCOMPARE(columnAccessor(v, "mean"), 2.5);
    // An unknown or empty accessor name yields NaN rather than an error.
    QVERIFY(std::isnan(columnAccessor(v, "median")));
    QVERIFY(std::isnan(columnAccessor(v, "")));
    for (const char *a : {"first", "last", "min", "max", "mean"})
        QVERIFY(std::isnan(columnAccessor({}, a)));
    // min and max behave like a fold whose comparisons with NaN are false. A leading NaN therefore
    // sticks ({nan,1,2} gives NaN), while a later NaN is skipped ({1,nan,0} gives min 0).
    QVERIFY(std::isnan(columnAccessor({nan, 1, 2}, "min")));
    QVERIFY(std::isnan(columnAccessor({nan, 1, 2}, "max")));
    QCOMPARE(columnAccessor({1, nan, 0}, "min"), 0.0);
    QCOMPARE(columnAccessor({1, nan, 5}, "max"), 5.0);
    // mean sums every element, so any NaN propagates.
    QVERIFY(std::isnan(columnAccessor({1, nan, 0}, "mean")));
}

void TestCompiledExpression::rename_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("renamed");
    // Only the name part is replaced and the accessor is kept; {tt} is untouched because whole
    // names are compared.
    QTest::newRow("references and accessors") << "{t}*2+{t:max}/{tt}" << "t" << "time" << "{time}*2+{time:max}/{tt}";
    // An unclosed brace is left as text and is not renamed.
    QTest::newRow("lone open brace") << "{t}+{t" << "t" << "time" << "{time}+{t";
    // {x:y:first} has the name x:y and is renamed, while {x:y} parses as name x with accessor y
    // and stays.
    QTest::newRow("colon in old name") << "{x:y:first}+{x:y}" << "x:y" << "xy" << "{xy:first}+{x:y}";
    // A stray '}' is copied unchanged instead of being rejected as in substitution.
    QTest::newRow("stray close kept") << "t}+{t}" << "t" << "u" << "t}+{u}";
    QTest::newRow("no match") << "{a}" << "b" << "c" << "{a}";
    QTest::newRow("placeholder texts") << "{%1}" << "%1" << "%2" << "{%2}";
}

void TestCompiledExpression::rename()
{
    QFETCH(QString, expression);
    QFETCH(QString, oldName);
    QFETCH(QString, newName);
    QFETCH(QString, renamed);
    QCOMPARE(renameColumnRefs(expression, oldName, newName), renamed);
}

void TestCompiledExpression::compile()
{
    // Uses the generated variable style; the expected value is 2/4*16021.766 + 1.
    const CompiledExpression good(QStringLiteral("_col0_/_col1_*16021.766 + row"));
    QVERIFY(good.ok);
    QVERIFY(good.program);
    QVERIFY(good.error.isEmpty());
    QCOMPARE(good.evaluate({{"_col0_", 2.0}, {"_col1_", 4.0}, {"row", 1.0}}), 0.5 * 16021.766 + 1);
    try {
        // Compilation succeeds without knowing the variables; a missing variable surfaces only as
        // an exception from evaluate.
        good.evaluate({{"_col0_", 2.0}});
        QFAIL("a missing variable must throw");
    } catch (const std::exception &e) {
        QVERIFY(QString::fromUtf8(e.what()).startsWith("No value specified for variable "));
    }

    const CompiledExpression bad(QStringLiteral("foo(x)"));
    QVERIFY(!bad.ok);
    QVERIFY(!bad.program);
    // On failure, program is null and error wraps the parser's message with the quoted expression.
    QCOMPARE(bad.error, QStringLiteral("Parse error in expression \"foo(x)\": unknown function: foo"));

    // An empty expression is a parse error, not a constant.
    const CompiledExpression empty(QString{});
    QVERIFY(!empty.ok);
    QCOMPARE(empty.error, QStringLiteral("Parse error in expression \"\": unexpected end of expression"));

    // The library's message comes back decoded from UTF-8.
    const CompiledExpression utf(QStringLiteral("\u00b5 +"));
    QCOMPARE(utf.error, QStringLiteral("Parse error in expression \"\u00b5 +\": unexpected end of expression"));

    // Constant parts that fold to NaN still compile, and the program yields NaN.
    const CompiledExpression nan(QStringLiteral("_col0_+0/0"));
    QVERIFY(nan.ok);
    QVERIFY(std::isnan(nan.evaluate({{"_col0_", 1.0}})));
}

void TestCompiledExpression::endToEnd()
{
    const QStringList names{"Step", "pe", "area"};
    const ColumnRefExpr r = substituteColumnRefs("{pe}/{area}*2 - {pe:first}", names);
    QVERIFY(r.ok);
    const CompiledExpression c(r.expression);
    QVERIFY2(c.ok, qPrintable(c.error));
    const std::vector<double> pe{10, 20};
    const std::vector<double> area{2, 4};
    // refs[2] is {pe:first}, the third distinct reference (after pe and area). Its value, 10, is
    // set once before the loop. Each row then overwrites only the per-row variables: row 0 gives
    // 10/2*2-10 = 0 and row 1 gives 20/4*2-10 = 0.
    std::map<std::string, double> vars{{r.refs[2].variable.toStdString(), columnAccessor(pe, "first")}};
    for (size_t row = 0; row < pe.size(); ++row) {
        vars[r.refs[0].variable.toStdString()] = pe[row];
        vars[r.refs[1].variable.toStdString()] = area[row];
        QCOMPARE(c.evaluate(vars), pe[row] / area[row] * 2 - 10);
    }
}

VG_TEST_MAIN_CORE(TestCompiledExpression)
#include "tst_compiledexpression.moc"
