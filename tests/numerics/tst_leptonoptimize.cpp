/*
 * Checks simplification, differentiation and compiled programs of parsed expressions. Table rows
 * pin the exact printed form that optimize gives for small texts, and direct cases check values,
 * renaming, copies and stack sizes of programs. ExpressionGenerator draws random expression texts
 * and values from one seeded engine. The randomized tests parse those texts and compare the tree,
 * its simplified form, its program and a block program, either bit for bit, within rounding, or
 * against central differences. finiteEverywhere decides which random points are fair to compare,
 * and each seed is fixed, so every run sees the same expressions and points.
 */
#include "tests/support/testsupport.h"
#include "tst_leptonutil.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace leptontest;

namespace {

using Vars = std::map<std::string, double>;

// True when every subtree of the node has a finite value: rewrites such as 0*x -> 0 and
// x-x -> 0 are exact only away from infinities and NaN.
bool finiteEverywhere(const ExpressionTreeNode &node, const Vars &vars)
{
    // Children are checked before the node itself, so a non-finite value anywhere below rejects
    // the point even when the root is finite, as in select(x, 1, 0/0).
    for (const auto &child : node.getChildren())
        if (!finiteEverywhere(child, vars))
            return false;
    // Every subtree is wrapped in its own ParsedExpression and evaluated again in full with the
    // same variables.
    return std::isfinite(ParsedExpression(node).evaluate(vars));
}

// Equal bits; any two NaNs count as equal, since the sign and payload of a NaN made by
// an operation depend on the compiler's choice of instructions and operand order.
bool bitwiseEqual(double a, double b)
{
    if (std::isnan(a) && std::isnan(b)) return true;
    // memcmp tells 0.0 from -0.0, which == treats as equal, and compares all sizeof(double) bytes
    // of any non-NaN pair.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Random expression texts over x and y, fixed by the seed.
class ExpressionGenerator
{
public:
    // The same seed gives the same sequence of texts and values. smoothOnly removes the last
    // branch of next, which is the only one that builds abs, step, floor, ceil, delta, select, min
    // and max.
    explicit ExpressionGenerator(unsigned seed, bool smoothOnly) : m_rng(seed), m_smooth(smoothOnly) {}

    // Every draw is its own statement: the order in which the operands of + are
    // evaluated is unspecified, and compilers differ, so an expression built in one
    // would differ between builds.
    std::string next(int depth = 4)
    {
        // At depth 0 a leaf is certain, which bounds nesting to the starting depth. Otherwise
        // pick(4) stops early one time in four, so texts vary in depth; short-circuiting means
        // pick is not drawn at depth 0.
        if (depth == 0 || pick(4) == 0)
            return leaf();
        // With m_smooth, pick(3) yields 0 to 2, so the default branch is never reached; pick(4)
        // can reach it.
        switch (pick(m_smooth ? 3 : 4)) {
        case 0: {
            static const char *const ops[] = {"+", "-", "*", "/"};
            // left, op and right are drawn in separate statements in that order, which keeps the
            // draw sequence fixed.
            const std::string left = next(depth - 1);
            const char *op = ops[pick(4)];
            const std::string right = next(depth - 1);
            return "(" + left + op + right + ")";
        }
        case 1: {
            // Constant exponents here cover the forms optimize rewrites (Square, Cube, Sqrt,
            // Reciprocal, Constant, PowerConstant, plain x), and y gives a variable exponent.
            static const char *const exps[] = {"2", "3", "0.5", "-1", "2.5", "-2", "0", "1", "y"};
            const std::string base = next(depth - 1);
            return "(" + base + ")^" + exps[pick(9)];
        }
        case 2: {
            static const char *const smooth[] = {"sin", "cos", "exp", "tanh", "atan", "square",
                                                 "cube", "recip", "erf", "erfc", "sinh", "-", "sqrt",
                                                 "log"};
            // All 14 entries are equally likely; "-" stands for unary negation and is written as a
            // prefix below.
            const std::string f = smooth[pick(14)];
            const std::string arg = next(depth - 1);
            if (f == "-")
                return "-(" + arg + ")";
            // square is never negative, so for any non-NaN argument sqrt and log see an input of
            // at least 1.5.
            if (f == "sqrt" || f == "log")
                return f + "(1.5+square(" + arg + "))";
            // tanh keeps the argument in [-1, 1], so exp and sinh cannot overflow here.
            if (f == "exp" || f == "sinh")
                return f + "(tanh(" + arg + "))";
            return f + "(" + arg + ")";
        }
        default: {
            static const char *const rough[] = {"abs", "step", "floor", "ceil", "delta"};
            // Each of the three outcomes has probability one third: select, then min or max (half
            // of the remaining two thirds), then one of the five single-argument functions.
            if (pick(3) == 0) {
                const std::string a = next(depth - 1);
                const std::string b = next(depth - 1);
                const std::string c = next(depth - 1);
                return "select(" + a + ", " + b + ", " + c + ")";
            }
            if (pick(2) == 0) {
                // pick(2) gives 1 for min and 0 for max.
                const std::string name = pick(2) ? "min(" : "max(";
                const std::string a = next(depth - 1);
                const std::string b = next(depth - 1);
                return name + a + ", " + b + ")";
            }
            const std::string name = rough[pick(5)];
            // The name is drawn in the statement above, and this expression holds only one draw,
            // so its order is fixed.
            return name + "(" + next(depth - 1) + ")";
        }
        }
    }

    // Uniform in [-2, 2). It is drawn from the same engine as the texts, so values and texts share
    // one fixed sequence.
    double value() { return std::uniform_real_distribution<double>(-2.0, 2.0)(m_rng); }

private:
    // Inclusive range 0 to n-1, so n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    std::string leaf()
    {
        // x and y appear twice each, so each variable has probability 2/9 against 1/9 for each
        // constant.
        static const char *const leaves[] = {"x", "y", "x", "y", "0", "1", "2", "0.5", "3"};
        return leaves[pick(9)];
    }

    std::mt19937 m_rng;
    bool m_smooth;
};

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies the rows that QFETCH
// reads in the slot of the same stem.
class TestLeptonOptimize : public QObject
{
    Q_OBJECT
private slots:
    void optimize_data();
    void optimize();
    void optimizeWithValuesAndRenaming();
    void zeroPowersKeepTheirValue();
    void simplifiedDerivatives();
    void program();
    void programCopies();
    void programMatchesTreeBitwise();
    void blockProgramMatchesProgramBitwise();
    void optimizedMatchesOriginal();
    void derivativesMatchCentralDifferences();
};

// Each row pairs an input text with the printed form canon gives for its optimized tree.
void TestLeptonOptimize::optimize_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("optimized");
    QTest::newRow("x*1") << "x*1" << "x";
    QTest::newRow("0*x") << "0*x" << "Constant(0)";
    QTest::newRow("x+0") << "x+0" << "x";
    QTest::newRow("x-x") << "x-x" << "Constant(0)";
    QTest::newRow("x/x") << "x/x" << "Constant(1)";
    // (2*x)*3 has its constants in different products, yet they fold to 6, so constant factors are
    // gathered across nested multiplications.
    QTest::newRow("2*3*x") << "2*3*x" << "MultiplyConstant(6)(x)";
    QTest::newRow("2*x*3") << "2*x*3" << "MultiplyConstant(6)(x)";
    QTest::newRow("x^2") << "x^2" << "Square(x)";
    QTest::newRow("x^3") << "x^3" << "Cube(x)";
    QTest::newRow("x^1") << "x^1" << "x";
    QTest::newRow("x^0") << "x^0" << "Constant(1)";
    QTest::newRow("x^0.5") << "x^0.5" << "Sqrt(x)";
    QTest::newRow("x^-1") << "x^-1" << "Reciprocal(x)";
    QTest::newRow("x^2.5") << "x^2.5" << "PowerConstant(2.5)(x)";
    QTest::newRow("x*x*x") << "x*x*x" << "Cube(x)";
    QTest::newRow("x*square(x)") << "x*square(x)" << "Cube(x)";
    QTest::newRow("sqrt(x^2)") << "sqrt(x^2)" << "Abs(x)";
    QTest::newRow("square(sqrt(x))") << "square(sqrt(x))" << "x";
    QTest::newRow("-(-x)") << "-(-x)" << "x";
    QTest::newRow("2^3") << "2^3" << "Constant(8)";
    QTest::newRow("x+y") << "x+y" << "Add(x, y)";
    QTest::newRow("sin(x)") << "sin(x)" << "Sin(x)";
    QTest::newRow("exp(x)/2") << "exp(x)/2" << "MultiplyConstant(0.5)(Exp(x))";
    QTest::newRow("3*x/2") << "3*x/2" << "MultiplyConstant(1.5)(x)";
    QTest::newRow("sin(x-x)") << "sin(x-x)" << "Sin(Constant(0))";
    // 0^x stays a Power because its value depends on x: zeroPowersKeepTheirValue expects 0, 1 and
    // inf for x = 2, 0 and -1.
    QTest::newRow("0^x") << "0^x" << "Power(Constant(0), x)";
    // Zero to a constant power: 0 only for a positive exponent.
    QTest::newRow("(0*x)^2.5") << "(0*x)^2.5" << "Constant(0)";
    QTest::newRow("(0*x)^0") << "(0*x)^0" << "Constant(1)";
    // With a negative exponent the zero base is kept, under Reciprocal or PowerConstant, rather
    // than folded.
    QTest::newRow("(x-x)^-1") << "(x-x)^-1" << "Reciprocal(Constant(0))";
    QTest::newRow("(x-x)^-2.5") << "(x-x)^-2.5" << "PowerConstant(-2.5)(Constant(0))";
    QTest::newRow("1^x") << "1^x" << "Constant(1)";
    QTest::newRow("x+-y") << "x+-y" << "Subtract(x, y)";
    // The operands are swapped so that the negation disappears into a Subtract.
    QTest::newRow("-x+y") << "-x+y" << "Subtract(y, x)";
    QTest::newRow("x--y") << "x--y" << "Add(x, y)";
    QTest::newRow("0-x") << "0-x" << "Negate(x)";
    QTest::newRow("x-2") << "x-2" << "AddConstant(-2)(x)";
    QTest::newRow("2+x") << "2+x" << "AddConstant(2)(x)";
    QTest::newRow("-x*-y") << "-x*-y" << "Multiply(x, y)";
    QTest::newRow("-x*y") << "-x*y" << "Negate(Multiply(x, y))";
    QTest::newRow("x*-y") << "x*-y" << "Negate(Multiply(x, y))";
    // The sign of -x is folded into the constant factor, giving MultiplyConstant(-2) on y.
    QTest::newRow("-x*(2*y)") << "-x*(2*y)" << "Multiply(x, MultiplyConstant(-2)(y))";
    QTest::newRow("x*recip(y)") << "x*recip(y)" << "Divide(x, y)";
    QTest::newRow("1/x") << "1/x" << "Reciprocal(x)";
    QTest::newRow("-x/-y") << "-x/-y" << "Divide(x, y)";
    QTest::newRow("-x/y") << "-x/y" << "Negate(Divide(x, y))";
    QTest::newRow("x/recip(y)") << "x/recip(y)" << "Multiply(x, y)";
    QTest::newRow("-(2*x)") << "-(2*x)" << "MultiplyConstant(-2)(x)";
    QTest::newRow("x*-3") << "x*-3" << "MultiplyConstant(-3)(x)";
    QTest::newRow("select same") << "select(x, y, y)" << "y";
    QTest::newRow("step folds") << "step(0)+x" << "AddConstant(1)(x)";
    // Division by a constant becomes a multiplication by its reciprocal (compare exp(x)/2), and
    // 1/0 gives inf.
    QTest::newRow("divide by zero") << "x/0" << "MultiplyConstant(inf)(x)";
    // sin(0)*x only becomes 0 because the product rule sees the already folded child Constant(0);
    // 0 + cos(0) then folds to 1.
    QTest::newRow("rules see rewritten children") << "sin(0)*x + cos(0)" << "Constant(1)";
    // Folded NaN values used to keep the fixed-point loop going for ever.
    QTest::newRow("0/0") << "0/0" << "Constant(nan)";
    QTest::newRow("sqrt(-1)") << "sqrt(-1)" << "Constant(nan)";
    QTest::newRow("x+0/0") << "x+0/0" << "AddConstant(nan)(x)";
    QTest::newRow("x*(0/0)") << "x*(0/0)" << "MultiplyConstant(nan)(x)";
    QTest::newRow("x^(0/0)") << "x^(0/0)" << "PowerConstant(nan)(x)";
    QTest::newRow("nested NaN") << "sin(x*(0/0)) + sin(x*(0/0))" << "Add(Sin(MultiplyConstant(nan)(x)), Sin(MultiplyConstant(nan)(x)))";
}

// The printed form is compared, not the value, so any change in the chosen rewrite fails the row
// even when the value is unchanged.
void TestLeptonOptimize::optimize()
{
    QFETCH(QString, expression);
    QFETCH(QString, optimized);
    const ParsedExpression parsed = Parser::parse(expression.toStdString());
    QCOMPARE(canon(parsed.optimize()), optimized);
}

// The simplified tree of a power of zero has the value of the original at every exponent.
void TestLeptonOptimize::zeroPowersKeepTheirValue()
{
    // Trace (0*x)^(x-4) at x=3: the base is +0 and the exponent is -1, and pow(+0, -1) is +inf. At
    // x-3 the exponent is 0, giving 1.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char *text;
        double x;
        double value;
    } cases[] = {
        {"0^x", 2.0, 0.0},        {"0^x", 0.0, 1.0},          {"0^x", -1.0, inf},
        {"(0*x)^0", 3.0, 1.0},    {"(x-x)^-1", 3.0, inf},     {"(x-x)^2", 3.0, 0.0},
        {"(x-x)^-0.5", 3.0, inf}, {"(0*x)^(x-3)", 3.0, 1.0},  {"(0*x)^(x-4)", 3.0, inf},
    };
    for (const auto &c : cases) {
        const ParsedExpression parsed = Parser::parse(c.text);
        const Vars vars{{"x", c.x}};
        QCOMPARE(parsed.evaluate(vars), c.value);
        // Each case is checked three times: the original tree, the optimized tree and its program.
        // Using == with QVERIFY2 names the failing text, and inf == inf holds only for infinities
        // of the same sign.
        QVERIFY2(parsed.optimize().evaluate(vars) == c.value, c.text);
        QVERIFY2(parsed.optimize().createProgram().evaluate(vars) == c.value, c.text);
    }
}

void TestLeptonOptimize::optimizeWithValuesAndRenaming()
{
    const ParsedExpression e = Parser::parse("x*y + z");
    // Values passed to optimize are substituted before folding: y=2 turns x*y into
    // MultiplyConstant(2)(x), and x=2 with y=3 folds x*y to 6.
    QCOMPARE(canon(e.optimize({{"y", 2.0}})), QStringLiteral("Add(MultiplyConstant(2)(x), z)"));
    QCOMPARE(canon(e.optimize({{"x", 2.0}, {"y", 3.0}})), QStringLiteral("AddConstant(6)(z)"));
    // Renames are applied at once: z becomes x while the old x becomes a, and the new x is not
    // renamed again.
    QCOMPARE(canon(e.renameVariables({{"x", "a"}, {"z", "x"}})), QStringLiteral("Add(Multiply(a, y), x)"));
    // The original is left alone.
    QCOMPARE(canon(e), QStringLiteral("Add(Multiply(x, y), z)"));
}

void TestLeptonOptimize::simplifiedDerivatives()
{
    const ParsedExpression product = Parser::parse("x*y");
    // The raw derivative of x*y is already Multiply(y, Constant(1)); only optimize drops the
    // factor 1.
    QCOMPARE(canon(product.differentiate("x")), QStringLiteral("Multiply(y, Constant(1))"));
    QCOMPARE(canon(product.differentiate("x").optimize()), QStringLiteral("y"));
    QCOMPARE(canon(Parser::parse("x").differentiate("y").optimize()), QStringLiteral("Constant(0)"));
    // For the derivative by b, c contributes nothing, and the chain rule multiplies exp(-b*x) by
    // the derivative of -b*x, which is MultiplyConstant(-1)(x).
    QCOMPARE(canon(Parser::parse("a*exp(-b*x)+c").differentiate("b").optimize()),
             QStringLiteral("Multiply(a, Multiply(Exp(Negate(Multiply(b, x))), MultiplyConstant(-1)(x)))"));
    // Equal subtrees are differentiated once but appear wherever they occur.
    QCOMPARE(canon(Parser::parse("sin(x)*sin(x)").differentiate("x").optimize()),
             QStringLiteral("Add(Multiply(Sin(x), Cos(x)), Multiply(Sin(x), Cos(x)))"));
}

// x*y+2 compiles to a postfix sequence with the right operand pushed first (2, y, x, *, +), so
// three values are live before *, giving stack size 3.
void TestLeptonOptimize::program()
{
    const ParsedExpression raw = Parser::parse("x*y+2");
    const ExpressionProgram p = raw.createProgram();
    QCOMPARE(p.getNumOperations(), 5);
    QCOMPARE(p.getStackSize(), 3);
    QStringList names;
    for (int i = 0; i < p.getNumOperations(); ++i)
        names << QString::fromStdString(p.getOperation(i).getName());
    QCOMPARE(names, QStringList({"2", "y", "x", "*", "+"}));
    QCOMPARE(p.evaluate({{"x", 2.0}, {"y", 3.0}}), 8.0);

    // After optimize, adding 2 is one operation "2+" acting on the top of the stack, so at most x
    // and y are stacked together.
    const ExpressionProgram q = raw.optimize().createProgram();
    names.clear();
    for (int i = 0; i < q.getNumOperations(); ++i)
        names << QString::fromStdString(q.getOperation(i).getName());
    QCOMPARE(names, QStringList({"y", "x", "*", "2+"}));
    QCOMPARE(q.getStackSize(), 2);
    QCOMPARE(q.evaluate({{"x", 2.0}, {"y", 3.0}}), 8.0);

    const ExpressionProgram sum = Parser::parse("x+y").createProgram();
    // A missing variable throws an Exception that names it.
    QCOMPARE(thrownMessage([&] { sum.evaluate({{"x", 1.0}}); }),
             QStringLiteral("No value specified for variable y"));
    QCOMPARE(Parser::parse("7").createProgram().getStackSize(), 1);
    QCOMPARE(Parser::parse("7").createProgram().evaluate(), 7.0);
    // The comparison with "(no exception)" requires that evaluating a default-constructed program
    // throws.
    QVERIFY(thrownMessage([] { ExpressionProgram().evaluate(); }) != QStringLiteral("(no exception)"));

    // A stack deeper than the short-program buffer.
    std::string deep = "x";
    // Each of the 100 steps wraps the sum and adds x, giving 101 terms, so the value at x=1 is
    // 101. The right operand is pushed before the left subtree, so every level leaves one more
    // value on the stack.
    for (int i = 0; i < 100; ++i)
        deep = "(" + deep + ")+x";
    const ExpressionProgram d = Parser::parse(deep).createProgram();
    QVERIFY(d.getStackSize() > 64);
    QCOMPARE(d.evaluate({{"x", 1.0}}), 101.0);
}

void TestLeptonOptimize::programCopies()
{
    // The source is deleted before its copies are evaluated, so copy construction and assignment
    // must give programs that work without it. The text mixes PowerConstant and select, so more
    // than one kind of operation is copied.
    auto *source = new ExpressionProgram(Parser::parse("x^2.5 + select(x, 1, 2)").createProgram());
    ExpressionProgram copy(*source);
    ExpressionProgram assigned = Parser::parse("1").createProgram();
    assigned = *source;
    const double expected = source->evaluate({{"x", 3.0}});
    delete source;
    QCOMPARE(copy.evaluate({{"x", 3.0}}), expected);
    QCOMPARE(assigned.evaluate({{"x", 3.0}}), expected);
    ExpressionProgram &alias = assigned;
    // Self-assignment through a reference must leave the program usable.
    assigned = alias;
    QCOMPARE(assigned.evaluate({{"x", 3.0}}), expected);

    // setOperation puts a new Constant at index 0; getName of a constant is its value as text,
    // here "5".
    copy.setOperation(0, new Operation::Constant(5));
    QCOMPARE(copy.getOperation(0).getName(), std::string("5"));
}

// The program and the tree it was built from give the same bits, special values included.
void TestLeptonOptimize::programMatchesTreeBitwise()
{
    // The first nine x values are signed zeros, 1 and -1, both infinities, NaN, the subnormal
    // 1e-310 and 0.5, and the last three are random. A braced list evaluates its elements left to
    // right, so the x draw always comes before the y draw.
    ExpressionGenerator gen(12345, false);
    const double specials[] = {0.0, -0.0, 1.0, -1.0, HUGE_VAL, -HUGE_VAL, std::nan(""), 1e-310, 0.5};
    for (int i = 0; i < 300; ++i) {
        const std::string text = gen.next();
        const ParsedExpression parsed = Parser::parse(text);
        // The raw tree and the optimized tree are each compared with their own program, not with
        // each other.
        for (const ParsedExpression &e : {parsed, parsed.optimize()}) {
            const ExpressionProgram program = e.createProgram();
            for (int k = 0; k < 12; ++k) {
                const Vars vars{{"x", k < 9 ? specials[k] : gen.value()}, {"y", gen.value()}};
                const double t = e.evaluate(vars);
                const double p = program.evaluate(vars);
                QVERIFY2(bitwiseEqual(t, p), text.c_str());
            }
        }
    }
}

// Several expressions evaluated together over blocks of rows (x per row, y per
// call) give the bits of their own programs row by row: shared subexpressions,
// parts that read only y, rows over more than one block, special values.
void TestLeptonOptimize::blockProgramMatchesProgramBitwise()
{
    ExpressionGenerator gen(9876, false);
    const double specials[] = {0.0, -0.0, 1.0, -1.0, HUGE_VAL, -HUGE_VAL, std::nan(""), 1e-310, 0.5};
    // The row count exceeds 2*BlockRows by 37, so the rows need at least three blocks, the last
    // one partial.
    std::vector<double> xs(BlockProgram::BlockRows * 2 + 37);
    for (std::size_t r = 0; r < xs.size(); ++r)
        xs[r] = r < 9 ? specials[r] : gen.value();
    for (int i = 0; i < 150; ++i) {
        const ParsedExpression parsed = Parser::parse(gen.next());
        const ParsedExpression optimized = parsed.optimize();
        // The five outputs share subtrees: the raw and optimized trees, the two optimized
        // derivatives, and y*2+1, which reads only the per-call value.
        const std::vector<ParsedExpression> outputs{parsed, optimized, optimized.differentiate("x").optimize(),
                                                    optimized.differentiate("y").optimize(),
                                                    Parser::parse("y*2+1")};
        // x is bound as a per-row input and y as a per-call value, matching the single row pointer
        // and single double passed to evaluate.
        const BlockProgram block(outputs, {"x"}, {"y"});
        QCOMPARE(block.outputCount(), outputs.size());
        // Every tenth expression takes y from the specials, cycling through them: i=0 gives 0.0,
        // i=10 gives -0.0, and i=90 wraps back to 0.0.
        const double y = i % 10 == 0 ? specials[i / 10 % 9] : gen.value();
        std::vector<std::vector<double>> got(outputs.size(), std::vector<double>(xs.size()));
        std::vector<double *> out;
        for (auto &o : got)
            out.push_back(o.data());
        const double *rows = xs.data();
        // The arguments are the row pointers (one per row variable), the per-call values, the row
        // count, and one output pointer per expression, each filled with xs.size() results.
        block.evaluate(&rows, &y, xs.size(), out.data());
        for (std::size_t o = 0; o < outputs.size(); ++o) {
            const ExpressionProgram program = outputs[o].createProgram();
            for (std::size_t r = 0; r < xs.size(); ++r)
                QVERIFY2(bitwiseEqual(got[o][r], program.evaluate({{"x", xs[r]}, {"y", y}})),
                         qPrintable(QStringLiteral("output %1 row %2").arg(o).arg(r)));
        }
    }

    // A name bound to no slot fails when the program is built, with the message
    // that evaluation would give.
    try {
        // z is bound neither to rows nor to call values, so the constructor throws with the same
        // text a program gives for a missing variable.
        BlockProgram({Parser::parse("x+z*y")}, {"x"}, {"y"});
        QFAIL("no exception");
    } catch (const Exception &e) {
        QCOMPARE(std::string(e.what()), std::string("No value specified for variable z"));
    }
}

// Away from special values the simplified tree agrees with the original within rounding.
void TestLeptonOptimize::optimizedMatchesOriginal()
{
    // Each text is tried at 8 random points. A point counts only if every subtree of the original
    // is finite and |a| <= 1e8.
    ExpressionGenerator gen(777, false);
    int compared = 0;
    for (int i = 0; i < 400; ++i) {
        const std::string text = gen.next();
        const ParsedExpression parsed = Parser::parse(text);
        const ParsedExpression optimized = parsed.optimize();
        for (int k = 0; k < 8; ++k) {
            const Vars vars{{"x", gen.value()}, {"y", gen.value()}};
            const double a = parsed.evaluate(vars);
            if (!finiteEverywhere(parsed.getRootNode(), vars) || std::fabs(a) > 1e8)
                continue;
            const double b = optimized.evaluate(vars);
            // The tolerance is absolute (1e-9) for |a| <= 1 and relative above that; for a = 1e6
            // the allowed gap is 1e-3.
            QVERIFY2(std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a)),
                     qPrintable(QStringLiteral("%1: %2 vs %3").arg(QString::fromStdString(text), num(a), num(b))));
            ++compared;
        }
    }
    // More than 1000 of the 3200 points tried must survive the filter, so the test cannot pass by
    // skipping nearly everything.
    QVERIFY(compared > 1000);
}

// Symbolic derivatives agree with central differences where the function is smooth.
void TestLeptonOptimize::derivativesMatchCentralDifferences()
{
    // smoothOnly keeps kinks and jumps out of the texts. The step is h = 1e-5*(1+|x|); for x=1
    // that is 2e-5.
    ExpressionGenerator gen(4242, true);
    int compared = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string text = gen.next();
        const ParsedExpression f = Parser::parse(text).optimize();
        const ParsedExpression dfdx = f.differentiate("x").optimize();
        const ExpressionProgram program = dfdx.createProgram();
        for (int k = 0; k < 5; ++k) {
            const double x = gen.value(), y = gen.value();
            auto at = [&](double xv) { return f.evaluate({{"x", xv}, {"y", y}}); };
            const double h = 1e-5 * (1.0 + std::fabs(x));
            const double fd = (at(x + h) - at(x - h)) / (2 * h);
            // fdHalf uses step h/2. If the two estimates differ by more than 1e-6 relative, the
            // step does not resolve f there and the point is skipped.
            const double fdHalf = (at(x + h / 2) - at(x - h / 2)) / h;
            // Skip kinks, poles and regions the step cannot resolve.
            if (!finiteEverywhere(f.getRootNode(), {{"x", x}, {"y", y}}) || !std::isfinite(fd) || std::fabs(fd) > 1e4
                || std::fabs(fd - fdHalf) > 1e-6 * std::max(1.0, std::fabs(fd)))
                continue;
            const double d = program.evaluate({{"x", x}, {"y", y}});
            // The relative tolerance of 1e-5 leaves room for the O(h^2) error of the central
            // difference plus rounding in f.
            QVERIFY2(std::fabs(d - fd) <= 1e-5 * std::max(1.0, std::fabs(fd)),
                     qPrintable(QStringLiteral("%1 at x=%2: %3 vs %4")
                                    .arg(QString::fromStdString(text), num(x), num(d), num(fd))));
            ++compared;
        }
    }
    // At least 501 of the 1500 points must pass the filters.
    QVERIFY(compared > 500);
}

VG_TEST_MAIN_CORE(TestLeptonOptimize)
#include "tst_leptonoptimize.moc"
