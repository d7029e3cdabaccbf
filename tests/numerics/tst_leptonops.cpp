/*
 * Tests expression operations and tree nodes directly. Single operations are evaluated on edge
 * values such as NaN, signed zero, infinity and extreme exponents. The file also covers names,
 * ids, infix and symmetry flags, argument-count errors, node equality, copy, move and
 * self-assignment, and stream output. Symbolic derivatives are compared as canonical strings,
 * alongside custom functions and tag assignment. The helpers var, cst, canon and thrownMessage
 * build leaves, render trees as canonical strings and capture exception text. apply takes
 * ownership of each operation it evaluates, while an operation passed to a Node constructor that
 * throws stays with the caller, who deletes it.
 */
#include "tests/support/testsupport.h"
#include "tst_leptonutil.h"

#include <QtTest>

#include <climits>
#include <cmath>
#include <functional>
#include <sstream>

using namespace leptontest;
using Node = ExpressionTreeNode;

namespace {

// NaN and HUGE_VAL, which is infinity on IEEE doubles, serve as both inputs and expected results.
const double NaN = std::nan("");
const double Inf = HUGE_VAL;

// Evaluates a lone operation on the given argument values.
double apply(Operation *op, std::vector<double> args)
{
    // Taking ownership means each row's freshly made operation is deleted after its single
    // evaluation.
    std::unique_ptr<Operation> owned(op);
    // Keeping at least one slot means args.data() points at real storage even for an empty
    // argument list.
    args.resize(std::max<size_t>(args.size(), 1));
    return owned->evaluate(args.data(), {});
}

// Stricter than ==: two NaNs match, and 0 and -0 differ by sign bit, so a row such as negate of 0
// giving -0 is really checked.
bool sameValue(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// f(a, b) = a * b^2, with the partial derivatives the tests need.
class TestFunction : public CustomFunction
{
public:
    // Declares two arguments, so the parser accepts two-argument calls to this function and
    // rejects any other count.
    int getNumArguments() const override { return 2; }
    double evaluate(const double *a) const override { return a[0] * a[1] * a[1]; }
    // order[i] is the derivative order in argument i. Only the first partials b^2 and 2ab are
    // supplied; any other order gives NaN.
    double evaluateDerivative(const double *a, const int *order) const override
    {
        if (order[0] == 1 && order[1] == 0)
            return a[1] * a[1];
        if (order[0] == 0 && order[1] == 1)
            return 2 * a[0] * a[1];
        return NaN;
    }
    // Returns a fresh instance, since the function holds no state.
    CustomFunction *clone() const override { return new TestFunction(); }
};

} // namespace

class TestLeptonOps : public QObject
{
    Q_OBJECT
private slots:
    void values();
    void namesIdsAndFlags();
    void wrongArgumentCount();
    void comparison();
    void copyAndMove();
    void streamOutput();
    void derivatives_data();
    void derivatives();
    void derivativeOfPowerConstantAndAbs();
    void customFunctions();
    void tags();
};

void TestLeptonOps::values()
{
    using Op = Operation;
    struct Row {
        const char *name;
        std::function<Operation *()> make;
        std::vector<double> args;
        double expected;
    };
    // Each row builds a fresh operation, evaluates it once through apply and must match expected
    // under sameValue. The rows pin several conventions: Step of 0 or -0 is 1 and of NaN is 0, and
    // Select picks its second argument for any nonzero condition (NaN included) and its third for
    // 0. Atan2 takes y first, PowerConstant(INT_MIN) of 2 underflows to 0, and exponent 0 gives 1
    // even for a NaN base.
    const Row rows[] = {
        {"step 0", [] { return new Op::Step(); }, {0.0}, 1},
        {"step -0", [] { return new Op::Step(); }, {-0.0}, 1},
        {"step NaN", [] { return new Op::Step(); }, {NaN}, 0},
        {"step -1", [] { return new Op::Step(); }, {-1}, 0},
        {"delta -0", [] { return new Op::Delta(); }, {-0.0}, 1},
        {"delta 1e-300", [] { return new Op::Delta(); }, {1e-300}, 0},
        {"delta NaN", [] { return new Op::Delta(); }, {NaN}, 0},
        {"select NaN", [] { return new Op::Select(); }, {NaN, 2, 3}, 2},
        {"select 0", [] { return new Op::Select(); }, {0, 2, 3}, 3},
        {"max NaN 1", [] { return new Op::Max(); }, {NaN, 1}, NaN},
        {"max 1 NaN", [] { return new Op::Max(); }, {1, NaN}, 1},
        {"min NaN 1", [] { return new Op::Min(); }, {NaN, 1}, NaN},
        {"min 1 NaN", [] { return new Op::Min(); }, {1, NaN}, 1},
        {"min 3 2", [] { return new Op::Min(); }, {3, 2}, 2},
        {"pow -2 of 2", [] { return new Op::PowerConstant(-2); }, {2}, 0.25},
        {"pow 0 of 0", [] { return new Op::PowerConstant(0); }, {0}, 1},
        {"pow 0 of NaN", [] { return new Op::PowerConstant(0); }, {NaN}, 1},
        {"pow 3 of -2", [] { return new Op::PowerConstant(3); }, {-2}, -8},
        {"pow 2.5", [] { return new Op::PowerConstant(2.5); }, {2}, std::pow(2.0, 2.5)},
        {"pow INT_MIN", [] { return new Op::PowerConstant(INT_MIN); }, {1}, 1},
        {"pow INT_MIN of 2", [] { return new Op::PowerConstant(INT_MIN); }, {2}, 0},
        {"pow 1e10", [] { return new Op::PowerConstant(1e10); }, {1}, 1},
        {"pow NaN", [] { return new Op::PowerConstant(NaN); }, {2}, NaN},
        {"power", [] { return new Op::Power(); }, {2, 10}, 1024},
        {"atan2 y first", [] { return new Op::Atan2(); }, {1, 0}, M_PI / 2},
        {"divide by 0", [] { return new Op::Divide(); }, {1, 0}, Inf},
        {"log 0", [] { return new Op::Log(); }, {0}, -Inf},
        {"sqrt -1", [] { return new Op::Sqrt(); }, {-1}, NaN},
        {"asin 2", [] { return new Op::Asin(); }, {2}, NaN},
        {"abs -0", [] { return new Op::Abs(); }, {-0.0}, 0.0},
        {"sec", [] { return new Op::Sec(); }, {0.5}, 1 / std::cos(0.5)},
        {"csc", [] { return new Op::Csc(); }, {0.5}, 1 / std::sin(0.5)},
        {"cot", [] { return new Op::Cot(); }, {0.5}, 1 / std::tan(0.5)},
        {"erfc", [] { return new Op::Erfc(); }, {0.5}, std::erfc(0.5)},
        {"floor", [] { return new Op::Floor(); }, {-1.5}, -2},
        {"ceil", [] { return new Op::Ceil(); }, {-1.5}, -1},
        {"recip", [] { return new Op::Reciprocal(); }, {4}, 0.25},
        {"cube", [] { return new Op::Cube(); }, {-3}, -27},
        {"add constant", [] { return new Op::AddConstant(3); }, {4}, 7},
        {"multiply constant", [] { return new Op::MultiplyConstant(0.5); }, {4}, 2},
        {"negate", [] { return new Op::Negate(); }, {0.0}, -0.0},
    };
    // Max and Min rows show that a NaN first argument gives NaN while a NaN second argument yields
    // the other value. The failure message names the row and prints both values.
    for (const Row &row : rows) {
        const double got = apply(row.make(), row.args);
        QVERIFY2(sameValue(got, row.expected),
                 qPrintable(QStringLiteral("%1: got %2, expected %3")
                                .arg(QLatin1String(row.name), num(got), num(row.expected))));
    }
    // Negative integer powers go through the reciprocal, as repeated squaring defines.
    QCOMPARE(apply(new Operation::PowerConstant(-3), {3}), (1.0 / 3) * ((1.0 / 3) * (1.0 / 3)));
}

void TestLeptonOps::namesIdsAndFlags()
{
    // Operations that carry a constant put it in the name: AddConstant prefixes it, as in "3+",
    // and PowerConstant prints "^2". Constant names keep six significant digits and switch to
    // exponent form for 1.234567e6 and 1e-7.
    QCOMPARE(Operation::AddConstant(3).getName(), std::string("3+"));
    QCOMPARE(Operation::MultiplyConstant(0.5).getName(), std::string("0.5*"));
    QCOMPARE(Operation::PowerConstant(2).getName(), std::string("^2"));
    QCOMPARE(Operation::PowerConstant(0.5).getName(), std::string("^0.5"));
    QCOMPARE(Operation::Constant(1.234567e6).getName(), std::string("1.23457e+06"));
    QCOMPARE(Operation::Constant(1e-7).getName(), std::string("1e-07"));
    QCOMPARE(Operation::Constant(3.14159265).getName(), std::string("3.14159"));
    QCOMPARE(Operation::Reciprocal().getName(), std::string("recip"));
    QCOMPARE(Operation::Negate().getName(), std::string("-"));

    // These ids are fixed numbers, so any change to the numbering of operations breaks this test.
    QCOMPARE(int(Operation::Constant(1).getId()), 0);
    QCOMPARE(int(Operation::Custom("f", new PlaceholderFunction(1)).getId()), 2);
    QCOMPARE(int(Operation::Erf().getId()), 25);
    QCOMPARE(int(Operation::PowerConstant(2).getId()), 34);
    QCOMPARE(int(Operation::Select().getId()), 40);

    // PowerConstant and Divide count as infix while Negate does not. Of the operations checked,
    // Add and Multiply are symmetric, while Subtract and Min are not.
    QVERIFY(Operation::PowerConstant(2).isInfixOperator());
    QVERIFY(Operation::Divide().isInfixOperator());
    QVERIFY(!Operation::Negate().isInfixOperator());
    QVERIFY(Operation::Add().isSymmetric() && Operation::Multiply().isSymmetric());
    QVERIFY(!Operation::Subtract().isSymmetric() && !Operation::Min().isSymmetric());

    // A placeholder custom function keeps its declared argument count and evaluates to 0.
    Operation::Custom custom("g", new PlaceholderFunction(3));
    QCOMPARE(custom.getNumArguments(), 3);
    const double args[3] = {1, 2, 3};
    QCOMPARE(custom.evaluate(args, {}), 0.0);
}

void TestLeptonOps::wrongArgumentCount()
{
    // Sin takes one argument, so building it with two children throws, and the message names the
    // operation.
    auto *sin = new Operation::Sin();
    QCOMPARE(thrownMessage([&] { Node(sin, var("x"), var("y")); }),
             QStringLiteral("wrong number of arguments to function: sin"));
    delete sin; // still the caller's after the failure
    auto *add = new Operation::Add();
    // Add with no children throws the same message, naming it as +.
    QCOMPARE(thrownMessage([&] { Node n(add); }),
             QStringLiteral("wrong number of arguments to function: +"));
    delete add;
}

void TestLeptonOps::comparison()
{
    const Node x = var("x"), y = var("y"), z = var("z");
    // Symmetric operations compare equal with their children swapped; Subtract does not.
    QVERIFY(Node(new Operation::Add(), x, y) == Node(new Operation::Add(), y, x));
    QVERIFY(Node(new Operation::Multiply(), x, y) == Node(new Operation::Multiply(), y, x));
    QVERIFY(Node(new Operation::Subtract(), x, y) != Node(new Operation::Subtract(), y, x));
    QVERIFY(cst(2) == cst(2));
    // Constants compare by value, so 0 equals -0 while 2 and 3 differ.
    QVERIFY(cst(0) == cst(-0.0));
    QVERIFY(cst(2) != cst(3));
    const Node nan = cst(NaN);
    // A NaN constant differs even from its own copy, as NaN does under == on doubles.
    QVERIFY(nan != Node(nan));
    QVERIFY(x != y);
    QVERIFY(x != cst(1));
    // Crossing is per node: association is not undone.
    QVERIFY(Node(new Operation::Add(), Node(new Operation::Add(), x, y), z)
            != Node(new Operation::Add(), x, Node(new Operation::Add(), y, z)));
    QVERIFY(Node(new Operation::MultiplyConstant(2), x) != Node(new Operation::AddConstant(2), x));
    // The same holds for a NaN exponent held by PowerConstant.
    QVERIFY(Node(new Operation::PowerConstant(NaN), x) != Node(new Operation::PowerConstant(NaN), x));

    Operation::Custom f("f", new PlaceholderFunction(2));
    // A Custom built from f with an index is a distinct operation. It is unequal to f, equal to
    // another one built with index 0, and unequal to one built with index 1.
    Operation::Custom df(f, 0);
    Operation::Custom g("g", new PlaceholderFunction(2));
    QVERIFY(f == f);
    QVERIFY(f != df);
    QVERIFY(df == Operation::Custom(f, 0));
    QVERIFY(df != Operation::Custom(f, 1));
    QVERIFY(f != g);
    QVERIFY(Operation::Sin() == Operation::Sin());
    QVERIFY(Operation::Sin() != Operation::Cos());
}

void TestLeptonOps::copyAndMove()
{
    // The copy is deep: its root operation is a separate object from the original's.
    Node tree(new Operation::Sin(), Node(new Operation::Add(), var("x"), cst(2)));
    Node copy(tree);
    QCOMPARE(canon(copy), QStringLiteral("Sin(Add(x, Constant(2)))"));
    QVERIFY(&copy.getOperation() != &tree.getOperation());

    Node moved(std::move(copy));
    // A moved-from node is left with no operation and no children.
    QVERIFY(!copy.hasOperation());
    QVERIFY(copy.getChildren().empty());
    QCOMPARE(canon(moved), canon(tree));

    Node target = cst(1);
    // Copy assignment and then move assignment each reproduce the whole tree in target.
    target = moved;
    QCOMPARE(canon(target), canon(tree));
    target = std::move(moved);
    QVERIFY(!moved.hasOperation());
    QCOMPARE(canon(target), canon(tree));

    // Assigning a node's own descendant or itself must not read released memory.
    target = target.getChildren()[0];
    QCOMPARE(canon(target), QStringLiteral("Add(x, Constant(2))"));
    Node &alias = target;
    target = alias;
    QCOMPARE(canon(target), QStringLiteral("Add(x, Constant(2))"));

    // A default-constructed node has no operation, and copying it must keep that.
    Node empty;
    Node emptyCopy(empty);
    QVERIFY(!emptyCopy.hasOperation());
}

void TestLeptonOps::streamOutput()
{
    // Renders a node through operator<< into a string.
    auto text = [](const Node &n) {
        std::ostringstream out;
        out << n;
        return QString::fromStdString(out.str());
    };
    // Infix operations wrap each child in parentheses, and PowerConstant prints its exponent after
    // the child. Functions use call syntax, and AddConstant puts its constant first.
    QCOMPARE(text(Node(new Operation::Add(), var("x"), cst(2))), QStringLiteral("(x)+(2)"));
    QCOMPARE(text(Node(new Operation::PowerConstant(2), var("x"))), QStringLiteral("(x)^2"));
    QCOMPARE(text(Node(new Operation::Sin(), var("x"))), QStringLiteral("sin(x)"));
    QCOMPARE(text(Node(new Operation::AddConstant(3), var("x"))), QStringLiteral("3+(x)"));
    QCOMPARE(text(Node(new Operation::Select(), {var("a"), var("b"), var("c")})),
             QStringLiteral("select(a, b, c)"));
}

void TestLeptonOps::derivatives_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("derivative");
    // Expected derivatives are canonical strings of the unsimplified chain rule. A variable's own
    // derivative appears as Constant(1) and stays as a factor, so x*x gives x*1 + x*1.
    QTest::newRow("x*x") << "x*x" << "x" << "Add(Multiply(x, Constant(1)), Multiply(x, Constant(1)))";
    QTest::newRow("x*y by x") << "x*y" << "x" << "Multiply(y, Constant(1))";
    // When every child derivative is zero the result collapses to Constant(0). When only some are
    // zero, the zero factors stay, as in the atan2 and x^y rows.
    QTest::newRow("sin(y) by x") << "sin(y)" << "x" << "Constant(0)";
    QTest::newRow("atan2 full quotient") << "atan2(y, y)" << "x"
        << "Divide(Subtract(Multiply(y, Constant(0)), Multiply(y, Constant(0))), Add(Square(y), Square(y)))";
    // Differentiating x-y by y negates y's derivative rather than subtracting it from 0.
    QTest::newRow("x-y by y") << "x-y" << "y" << "Negate(Constant(1))";
    QTest::newRow("x-y by x") << "x-y" << "x" << "Constant(1)";
    QTest::newRow("x+y by z") << "x+y" << "z" << "Constant(0)";
    QTest::newRow("x/y by y") << "x/y" << "y" << "Divide(Negate(Multiply(x, Constant(1))), Square(y))";
    QTest::newRow("x/y by x") << "x/y" << "x" << "Divide(Multiply(y, Constant(1)), Square(y))";
    QTest::newRow("x/x") << "x/x" << "x"
        << "Divide(Subtract(Multiply(x, Constant(1)), Multiply(x, Constant(1))), Square(x))";
    QTest::newRow("power") << "x^y" << "x"
        << "Add(Multiply(Multiply(y, Power(x, AddConstant(-1)(y))), Constant(1)), "
           "Multiply(Multiply(Log(x), Power(x, y)), Constant(0)))";
    // Select(c, a, b) picks a for nonzero c. So d/dx min(x, y) is 0 where x >= y, because Step
    // gives 1 there, and 1 elsewhere; max swaps the two constants.
    QTest::newRow("min") << "min(x, y)" << "x" << "Select(Step(Subtract(x, y)), Constant(0), Constant(1))";
    QTest::newRow("max") << "max(x, y)" << "x" << "Select(Step(Subtract(x, y)), Constant(1), Constant(0))";
    // Only the chosen branches are differentiated; the condition x is carried over unchanged.
    QTest::newRow("select") << "select(x, y, 2)" << "y" << "Select(x, Constant(1), Constant(0))";
    QTest::newRow("erf") << "erf(x)" << "x"
        << "Multiply(Multiply(Constant(1.1283791670955126), Exp(Negate(Square(x)))), Constant(1))";
    QTest::newRow("erfc") << "erfc(x)" << "x"
        << "Multiply(Multiply(Constant(-1.1283791670955126), Exp(Negate(Square(x)))), Constant(1))";
    QTest::newRow("sqrt") << "sqrt(x)" << "x"
        << "Multiply(MultiplyConstant(0.5)(Reciprocal(Sqrt(x))), Constant(1))";
    QTest::newRow("acos") << "acos(x)" << "x"
        << "Multiply(Negate(Reciprocal(Sqrt(Subtract(Constant(1), Square(x))))), Constant(1))";
    QTest::newRow("csc") << "csc(x)" << "x" << "Multiply(Negate(Multiply(Csc(x), Cot(x))), Constant(1))";
    QTest::newRow("floor") << "floor(x)" << "x" << "Constant(0)";
    QTest::newRow("negate") << "-x" << "x" << "Negate(Constant(1))";
    // exp(y) by x takes the zero shortcut instead of building Exp(y) times 0.
    QTest::newRow("chain zero shortcut") << "exp(y)" << "x" << "Constant(0)";
    QTest::newRow("cube") << "cube(x)" << "x" << "Multiply(MultiplyConstant(3)(Square(x)), Constant(1))";
}

void TestLeptonOps::derivatives()
{
    QFETCH(QString, expression);
    QFETCH(QString, variable);
    QFETCH(QString, derivative);
    // Each expression is parsed, differentiated by the named variable and rendered with canon.
    const ParsedExpression parsed = Parser::parse(expression.toStdString());
    QCOMPARE(canon(parsed.differentiate(variable.toStdString())), derivative);
}

void TestLeptonOps::derivativeOfPowerConstantAndAbs()
{
    // PowerConstant(3) differentiates to 3 times a new PowerConstant(2), whereas the cube row goes
    // through Square.
    const ParsedExpression cube(Node(new Operation::PowerConstant(3), var("x")));
    QCOMPARE(canon(cube.differentiate("x")),
             QStringLiteral("Multiply(MultiplyConstant(3)(PowerConstant(2)(x)), Constant(1))"));
    const ParsedExpression shifted(Node(new Operation::AddConstant(3), var("x")));
    // AddConstant only shifts its child, so its derivative is the child's Constant(1) with no
    // product.
    QCOMPARE(canon(shifted.differentiate("x")), QStringLiteral("Constant(1)"));

    // A NaN child derivative is not zero, so the chain rule keeps it.
    const Node sinOfNaN = Operation::Sin().differentiate({var("x")}, {cst(NaN)}, "x");
    QCOMPARE(canon(sinOfNaN), QStringLiteral("Multiply(Cos(x), Constant(nan))"));

    // abs differentiates to 2*Step(x) - 1. At x = -2 Step is 0, giving -1; at 0 Step is 1, giving
    // 1, the same as for positive x.
    const ParsedExpression abs = Parser::parse("abs(x)").differentiate("x");
    QCOMPARE(canon(abs), QStringLiteral("Multiply(Constant(1), AddConstant(-1)(MultiplyConstant(2)(Step(x))))"));
    QCOMPARE(abs.evaluate({{"x", -2.0}}), -1.0);
    QCOMPARE(abs.evaluate({{"x", 0.0}}), 1.0);
    QCOMPARE(abs.evaluate({{"x", 3.0}}), 1.0);
}

void TestLeptonOps::customFunctions()
{
    // Registering f under the name sin overrides the built-in sin, so sin(1, x) takes two
    // arguments and means 1 * x^2. At x = 2, f(2, 6) = 2*36 = 72 and sin(1, 2) = 4.
    TestFunction f;
    const std::map<std::string, CustomFunction *> functions{{"f", &f}, {"sin", &f}};
    const ParsedExpression expr = Parser::parse("f(x, 3*x) + sin(1, x)", functions);
    QCOMPARE(expr.evaluate({{"x", 2.0}}), 2.0 * 36 + 1.0 * 4);

    // A custom call's derivative appears as Custom nodes tagged d[i,j], one per argument, each
    // multiplied by that argument's derivative, for example 3*1 for 3*x.
    const ParsedExpression d = expr.differentiate("x");
    QCOMPARE(canon(d),
             QStringLiteral("Add(Add(Multiply(Custom(f, d[1,0])(x, Multiply(Constant(3), x)), Constant(1)), "
                            "Multiply(Custom(f, d[0,1])(x, Multiply(Constant(3), x)), Multiply(Constant(3), Constant(1)))), "
                            "Multiply(Custom(sin, d[0,1])(Constant(1), x), Constant(1)))"));
    // d/dx (x * 9x^2 + x^2) = 27 x^2 + 2x
    QCOMPARE(d.evaluate({{"x", 2.0}}), 27.0 * 4 + 4);
    // The compiled program must agree with tree evaluation.
    QCOMPARE(d.createProgram().evaluate({{"x", 2.0}}), 27.0 * 4 + 4);

    // With neither argument depending on x, the whole call differentiates to Constant(0).
    QCOMPARE(canon(Parser::parse("f(y, 1)", functions).differentiate("x")), QStringLiteral("Constant(0)"));
    // Custom calls are never folded, even over constants.
    QCOMPARE(canon(Parser::parse("f(2, 3)", functions).optimize()),
             QStringLiteral("Custom(f)(Constant(2), Constant(3))"));
    // The compiled program still evaluates the unfolded call: f(2, 3) = 2 * 9 = 18.
    QCOMPARE(Parser::parse("f(2, 3)", functions).createProgram().evaluate(), 18.0);

    // A call with the wrong argument count fails at parse time, wrapped in a parse error that
    // quotes the expression.
    QCOMPARE(thrownMessage([&] { Parser::parse("f(x)", functions); }),
             QStringLiteral("Parse error in expression \"f(x)\": wrong number of arguments to function: f"));

    // A placeholder function evaluates to 0, and so does its derivative here.
    PlaceholderFunction placeholder(2);
    const ParsedExpression p = Parser::parse("g(x, x)", {{"g", &placeholder}});
    QCOMPARE(p.evaluate({{"x", 5.0}}), 0.0);
    QCOMPARE(p.differentiate("x").evaluate({{"x", 5.0}}), 0.0);
}

void TestLeptonOps::tags()
{
    // Equal subtrees get equal tags, and examples receives one node per distinct tag: x, sin(x)
    // and the sum make three.
    const ParsedExpression expr = Parser::parse("sin(x)+sin(x)");
    const Node &root = expr.getRootNode();
    std::vector<const Node *> examples;
    root.assignTags(examples);
    const Node &a = root.getChildren()[0];
    const Node &b = root.getChildren()[1];
    QCOMPARE(a.tag(), b.tag());
    QCOMPARE(a.getChildren()[0].tag(), b.getChildren()[0].tag());
    QVERIFY(root.tag() != a.tag());
    QCOMPARE(int(examples.size()), 3);

    // Crossed children of a symmetric operation make a new tag.
    const ParsedExpression crossed = Parser::parse("(x+y)*(y+x)*(x+y)");
    // examples is cleared so that each tagging starts from an empty list.
    examples.clear();
    crossed.getRootNode().assignTags(examples);
    // Multiplication groups left to right, so the root is ((x+y)*(y+x))*(x+y). Inner's children
    // x+y and y+x get different tags, while inner's first child and the root's second child are
    // both x+y and share one.
    const Node &outer = crossed.getRootNode();
    const Node &inner = outer.getChildren()[0];
    QVERIFY(inner.getChildren()[0].tag() != inner.getChildren()[1].tag());
    QCOMPARE(inner.getChildren()[0].tag(), outer.getChildren()[1].tag());

    // Constants holding NaN never share a tag.
    const Node nan(new Operation::Add(), cst(NaN), cst(NaN));
    examples.clear();
    nan.assignTags(examples);
    // Each NaN constant gets its own tag, matching how NaN constants compare unequal.
    QVERIFY(nan.getChildren()[0].tag() != nan.getChildren()[1].tag());
}

VG_TEST_MAIN_CORE(TestLeptonOps)
#include "tst_leptonops.moc"
