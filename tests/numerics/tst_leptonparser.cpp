/*
 * Checks the expression parser through tables of texts with their values, error messages and
 * printed trees, plus direct cases for missing variables, default-constructed expressions and size
 * limits. values evaluates each text both as parsed and as an optimized program; errors expects
 * the message wrapped with the quoted text; trees compares the printed form. The last three tests
 * probe the nesting limit MaxDepth, the tree height MaxHeight and the size limits. They check that
 * texts just inside these limits pass through optimize, differentiate, programs and copies, and
 * that texts past them fail with a parse error.
 */
#include "tests/support/testsupport.h"
#include "tst_leptonutil.h"

#include <QtTest>

#include <cmath>

using namespace leptontest;

class TestLeptonParser : public QObject
{
    Q_OBJECT
private slots:
    void values_data();
    void values();
    void errors_data();
    void errors();
    void trees_data();
    void trees();
    void missingVariable();
    void hugeAndDeepInput();
    void depthLimitLeavesRoomForTheWholePipeline();
    void flatChainsAreNotNested();
};

void TestLeptonParser::values_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<double>("expected");
    // x = 2, y = 3
    QTest::newRow("power is right-associative") << "2^3^2" << 512.0;
    // -2^2 is -(2^2) = -4, not 4.
    QTest::newRow("unary minus below power") << "-2^2" << -4.0;
    QTest::newRow("minus after operator") << "2*-3" << -6.0;
    QTest::newRow("negative exponent") << "2^-1" << 0.5;
    // (1-2)-3 = -4, where grouping from the right would give 1-(2-3) = 2.
    QTest::newRow("subtraction left-associative") << "1-2-3" << -4.0;
    QTest::newRow("division left-associative") << "8/2/2" << 2.0;
    QTest::newRow("double minus") << "x--y" << 5.0;
    QTest::newRow("negated product") << "-x*y" << -6.0;
    // 3^2 = 9, 2*9 = 18, 1+18 = 19.
    QTest::newRow("precedence") << "1+2*3^2" << 19.0;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("exponent") << "1e-3" << 0.001;
    QTest::newRow("exponent upper case") << "1E+2" << 100.0;
    QTest::newRow("dangling exponent") << "2e" << 0.0;
    QTest::newRow("dangling exponent sign") << "2e+" << 0.0;
    QTest::newRow("lone point") << "." << 0.0;
    QTest::newRow("point after exponent") << "1e5.5" << 100000.0;
    // Tab, newline, carriage return, vertical tab and form feed all count as blanks.
    QTest::newRow("whitespace kinds") << "\tx +\n\r\v\fy " << 5.0;
    // atan2(0, -1) = pi; select with a zero condition picks its third argument, x = 2; max(2, 3) =
    // 3; the total is pi + 5.
    QTest::newRow("functions") << "atan2(0, -1) + select(0, 1, x) + max(x, y)" << M_PI + 5.0;
    QTest::newRow("nested call") << "sqrt(square(y) + 16)" << 5.0;
    // Each part after ; defines a name used by the parts before it: a = 3, so a*2 = 6.
    QTest::newRow("subexpression") << "a*2; a = x+1" << 6.0;
    QTest::newRow("chained subexpressions") << "a; a = b*2; b = 3" << 6.0;
    // With two definitions of a, the first one (a = 1) is used.
    QTest::newRow("leftmost definition wins") << "a; a = 1; a = 2" << 1.0;
    QTest::newRow("empty subexpressions") << "x; ; " << 2.0;
    QTest::newRow("trailing semicolon") << "x;" << 2.0;
    // Names may hold dots, underscores, braces, percent signs and UTF-8 bytes, and each is looked
    // up exactly as written.
    QTest::newRow("dotted name") << "a.b + 1" << 8.0;
    QTest::newRow("underscore name") << "_col1_ * 2" << 14.0;
    QTest::newRow("braced name") << "{name} - 1" << 9.0;
    QTest::newRow("utf-8 name") << QStringLiteral("\u00e4 * 2") << 10.0;
    QTest::newRow("percent name") << "%1 + 1" << 12.0;
}

void TestLeptonParser::values()
{
    QFETCH(QString, expression);
    QFETCH(double, expected);
    // The escaped key is the byte string toUtf8 produces for the utf-8 name row.
    const std::map<std::string, double> vars{{"x", 2}, {"y", 3}, {"a.b", 7}, {"_col1_", 7},
                                             {"{name}", 10}, {"\xc3\xa4", 5}, {"%1", 11}};
    const ParsedExpression parsed = Parser::parse(expression.toUtf8().toStdString());
    QCOMPARE(parsed.evaluate(vars), expected);
    // Every row also goes through optimize and createProgram, so folding and compiling must keep
    // the exact value.
    QCOMPARE(parsed.optimize().createProgram().evaluate(vars), expected);
}

void TestLeptonParser::errors_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("message");
    // An empty or all-blank text ends before any token is read.
    QTest::newRow("empty") << "" << "unexpected end of expression";
    QTest::newRow("blanks") << "  \t " << "unexpected end of expression";
    QTest::newRow("trailing operator") << "x+" << "unexpected end of expression";
    QTest::newRow("empty definition") << "a; a = " << "unexpected end of expression";
    QTest::newRow("unknown function") << "foo(x)" << "unknown function: foo";
    // Number scanning stops at the second point, leaving .3 unparsed.
    QTest::newRow("two points") << "1.2.3" << "unexpected text at end of expression: .3";
    // With a blank after it, sin is taken as a name on its own, so the ( is left over.
    QTest::newRow("blank before parenthesis") << "sin (x)" << "unexpected text at end of expression: (";
    QTest::newRow("juxtaposition") << "x y" << "unexpected text at end of expression: y";
    QTest::newRow("number and name") << "2x" << "unexpected text at end of expression: x";
    QTest::newRow("stray parenthesis") << "x)" << "unexpected text at end of expression: )";
    QTest::newRow("stray comma") << "x,y" << "unexpected text at end of expression: ,";
    // Argument counts are checked per function: max and atan2 each take two.
    QTest::newRow("too many arguments") << "max(1,2,3)" << "wrong number of arguments to function: max";
    QTest::newRow("too few arguments") << "atan2(1)" << "wrong number of arguments to function: atan2";
    // The empty parentheses are reported as a bad token, before the unknown name f is.
    QTest::newRow("no arguments") << "f()" << "unexpected token: )";
    // There is no unary plus.
    QTest::newRow("unary plus") << "+a" << "unexpected token: +";
    QTest::newRow("lone parenthesis") << ")" << "unexpected token: )";
    QTest::newRow("open parenthesis") << "(x" << "unbalanced parentheses";
    QTest::newRow("open call") << "sin(x" << "unbalanced parentheses";
    // min(x, runs out while it expects another argument, so the end is reported rather than the
    // open parenthesis.
    QTest::newRow("open call with comma") << "min(x," << "unexpected end of expression";
    QTest::newRow("subexpression without name") << "x; 3" << "subexpression does not specify a name";
    QTest::newRow("subexpression empty name") << "x; = 3" << "subexpression does not specify a name";
    QTest::newRow("subexpression left-over") << "a; a = 1 2" << "unexpected text at end of subexpression: 2";
    QTest::newRow("error inside definition") << "a; a = foo(1)" << "unknown function: foo";
    // b = a sees only definitions to its right. The unused a = c( is still parsed and fails at its
    // end.
    QTest::newRow("definition to the left is not visible")
        << "b; b = a; a = c(" << "unexpected end of expression";
}

void TestLeptonParser::errors()
{
    QFETCH(QString, expression);
    QFETCH(QString, message);
    const std::string text = expression.toStdString();
    // Every message is prefixed with "Parse error in expression", the full text in quotes, and a
    // colon.
    QCOMPARE(thrownMessage([&] { Parser::parse(text); }),
             QStringLiteral("Parse error in expression \"%1\": %2").arg(expression, message));
}

void TestLeptonParser::trees_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("tree");
    // Unary minus binds tighter than *, so -a*b negates only a.
    QTest::newRow("grouping") << "-a*b" << "Multiply(Negate(a), b)";
    QTest::newRow("minus minus") << "a--b" << "Subtract(a, Negate(b))";
    // pi and e are plain variables, not built-in constants.
    QTest::newRow("constants are variables") << "pi*e" << "Multiply(pi, e)";
    // A subexpression is substituted at each use, so sin(x) appears twice.
    QTest::newRow("subexpressions inlined") << "a*a; a = sin(x)" << "Multiply(Sin(x), Sin(x))";
    QTest::newRow("definition sees the right") << "a; a = b+1; b = x" << "Add(x, Constant(1))";
    // b = a cannot see a = x to its left, so a stays a free variable.
    QTest::newRow("definition does not see the left") << "b; a = x; b = a" << "a";
    // Colons, digits and braces can all be part of one name.
    QTest::newRow("name with symbols") << "k:1{a}" << "k:1{a}";
}

void TestLeptonParser::trees()
{
    QFETCH(QString, expression);
    QFETCH(QString, tree);
    QCOMPARE(canon(Parser::parse(expression.toStdString())), tree);
}

void TestLeptonParser::missingVariable()
{
    const ParsedExpression e = Parser::parse("%1 + y");
    QCOMPARE(thrownMessage([&] { e.evaluate({{"y", 1.0}}); }),
             QStringLiteral("No value specified for variable %1"));
    // evaluate on a default ParsedExpression must give a non-empty message, and optimize and
    // createProgram must throw.
    QCOMPARE(thrownMessage([&] { ParsedExpression().evaluate(); }).isEmpty(), false);
    QVERIFY(thrownMessage([&] { ParsedExpression().optimize(); }) != QStringLiteral("(no exception)"));
    QVERIFY(thrownMessage([&] { ParsedExpression().createProgram(); }) != QStringLiteral("(no exception)"));
}

// Texts that would recurse or grow without bound are refused with a parse error.
void TestLeptonParser::hugeAndDeepInput()
{
    const QString tooDeep = QStringLiteral("expression is nested too deeply");
    auto failure = [](const std::string &text) {
        const QString message = thrownMessage([&] { Parser::parse(text); });
        // Only the text after the last ": " is kept, which drops the prefix quoting the long
        // input.
        return message.mid(message.lastIndexOf(QLatin1String(": ")) + 2);
    };
    const int n = 100000;
    // Each text nests 100000 levels of one kind: parentheses, minus signs, calls or powers.
    QCOMPARE(failure(std::string(n, '(') + "x" + std::string(n, ')')), tooDeep);
    // Unclosed parentheses hit the depth limit before the end, so that message wins over
    // unbalanced parentheses.
    QCOMPARE(failure(std::string(n, '(')), tooDeep);
    QCOMPARE(failure(std::string(n, '-') + "x"), tooDeep);
    std::string calls;
    for (int i = 0; i < n; ++i)
        calls += "sin(";
    QCOMPARE(failure(calls + "x" + std::string(n, ')')), tooDeep);
    std::string powers = "x";
    for (int i = 0; i < n; ++i)
        powers += "^x";
    // x^x^...^x is right-associative, so each ^ nests one level deeper.
    QCOMPARE(failure(powers), tooDeep);
    // A long left-associative chain is not nested, but it builds a tree as deep as it is
    // long: past the height the recursive steps can take it is too large.
    std::string sum = "x";
    for (int i = 0; i < n; ++i)
        sum += "+x";
    QCOMPARE(failure(sum), QStringLiteral("expression is too large"));
    // Deep nesting inside a chain is still deep nesting.
    QCOMPARE(failure("x+" + std::string(300, '(') + "x" + std::string(300, ')') + "+x"), tooDeep);

    // Subexpressions can double the tree at every step.
    std::string doubling = "a0";
    for (int i = 0; i < 60; ++i)
        doubling += "; a" + std::to_string(i) + " = a" + std::to_string(i + 1) + "*a" + std::to_string(i + 1);
    doubling += "; a60 = x";
    QCOMPARE(failure(doubling), QStringLiteral("expression is too large"));

    // A megabyte name, and a megabyte of blanks around a small expression, are fine.
    const std::string longName(1 << 20, 'v');
    // A 2^20-byte name parses and evaluates like any other.
    QCOMPARE(Parser::parse(longName + "*2").evaluate({{longName, 2.0}}), 4.0);
    const std::string blanks(1 << 20, ' ');
    QCOMPARE(Parser::parse(blanks + "1+1" + blanks).evaluate(), 2.0);
    // Blanks alone still count as an empty text.
    QCOMPARE(failure(blanks), QStringLiteral("unexpected end of expression"));
}

// Expressions just inside the limit go through every recursive step without trouble,
// including differentiation, which makes the tree deeper still.
void TestLeptonParser::depthLimitLeavesRoomForTheWholePipeline()
{
    // Each text stays MaxDepth - 2 levels deep, just inside the limit.
    const int levels = Parser::MaxDepth - 2;
    std::string nested;
    for (int i = 0; i < levels; ++i)
        nested += "sin(";
    nested += "x" + std::string(size_t(levels), ')');
    std::string powers = "x";
    for (int i = 1; i < levels; ++i)
        powers += "^x";
    std::string chain = "x";
    for (int i = 1; i < levels; ++i)
        chain += (i % 3 == 0) ? "/x" : (i % 3 == 1 ? "*x" : "-x");
    for (const std::string &text : {nested, powers, chain}) {
        const ParsedExpression parsed = Parser::parse(text);
        const ParsedExpression optimized = parsed.optimize();
        const ParsedExpression derivative = parsed.differentiate("x").optimize();
        const std::map<std::string, double> vars{{"x", 0.9}};
        // At x = 0.9 the optimized program must give a number, and the derivative must give the
        // same value as a tree and as a program.
        QVERIFY(!std::isnan(optimized.createProgram().evaluate(vars)));
        const double d = derivative.createProgram().evaluate(vars);
        QCOMPARE(derivative.evaluate(vars), d);
        // Copy construction and assignment must also complete on these deep trees.
        ParsedExpression copy = derivative;
        copy = parsed;
    }
}

// Only nesting counts towards the nesting limit: a sum of hundreds of column values
// is flat, however many terms it has.
void TestLeptonParser::flatChainsAreNotNested()
{
    // chain(3, "+") gives (c0+c1+c2).
    auto chain = [](int terms, const char *op) {
        std::string text = "(c0";
        for (int i = 1; i < terms; ++i)
            text += op + ("c" + std::to_string(i));
        return text + ")";
    };
    std::map<std::string, double> vars;
    for (int i = 0; i < 300; ++i)
        vars["c" + std::to_string(i)] = i;
    // With c_i = i, the terms 0 to 299 sum to 44850, and 44850/300 = 149.5; the derivative by c7
    // is 1/300.
    const ParsedExpression mean = Parser::parse(chain(300, "+") + "/300");
    QCOMPARE(mean.evaluate(vars), 149.5);
    QCOMPARE(mean.optimize().createProgram().evaluate(vars), 149.5);
    QCOMPARE(mean.differentiate("c7").optimize().evaluate(vars), 1.0 / 300);

    // The longest chain the tree height allows goes through every recursive step.
    std::string longest = "x";
    // Starting at i=2, the loop appends MaxHeight-2 terms, alternating +x and -x*x, which keeps
    // the tree height just under MaxHeight.
    for (int i = 2; i < Parser::MaxHeight; ++i)
        longest += (i % 2) ? "-x*x" : "+x";
    const ParsedExpression parsed = Parser::parse(longest);
    const std::map<std::string, double> x{{"x", 0.5}};
    const ParsedExpression derivative = parsed.differentiate("x").optimize();
    QCOMPARE(derivative.createProgram().evaluate(x), derivative.evaluate(x));
    QCOMPARE(parsed.optimize().createProgram().evaluate(x), parsed.evaluate(x));
    ParsedExpression copy = derivative;
    copy = parsed;

    // A long product is fine too, but its derivative holds every shorter product:
    // past a bound it is refused rather than filling the memory.
    const ParsedExpression product = Parser::parse(chain(1000, "*"));
    vars.clear();
    for (int i = 0; i < 1000; ++i)
        vars["c" + std::to_string(i)] = 1.0;
    QCOMPARE(product.evaluate(vars), 1.0);
    QCOMPARE(product.optimize().evaluate(vars), 1.0);
    // With 1000 factors the derivative is refused with this message. With 200 factors it is built,
    // and the derivative by c3, the product of the other factors, is 1.
    const QString refused = thrownMessage([&] { product.differentiate("c3"); });
    QCOMPARE(refused, QStringLiteral("expression is too large to differentiate"));
    QCOMPARE(Parser::parse(chain(200, "*")).differentiate("c3").evaluate(vars), 1.0);
}

VG_TEST_MAIN_CORE(TestLeptonParser)
#include "tst_leptonparser.moc"
