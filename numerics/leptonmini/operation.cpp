/*
 * Defines the numeric behaviour of the operations: how each evaluates its arguments, how value-
 * and name-carrying ones compare, and how each builds the derivative tree of its node.
 * differentiate receives the node's children, which are copied into the new tree where the formula
 * needs them. It also receives, by value, the already computed derivatives of those children,
 * which it moves into the result. Zero derivatives are recognised only as literal Constant 0
 * nodes, and many rules use that test to prune terms, keeping derivatives of parts that do not
 * depend on the variable small. Evaluation reads arguments from the program's array in child
 * order.
 */
#include "numerics/leptonmini/operation.h"

#include "numerics/leptonmini/exception.h"
#include "numerics/leptonmini/expressiontreenode.h"

#include <climits>
#include <cmath>
#include <locale>
#include <sstream>

namespace LeptonMini {

std::string formatNumber(double value)
{
    std::ostringstream out;
    // The classic locale keeps '.' as the decimal point whatever the global locale is. The default
    // stream precision gives six significant digits, so 0.1234567 prints as 0.123457.
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

namespace {

using Node = ExpressionTreeNode;
using Nodes = std::vector<ExpressionTreeNode>;
using Vars = std::map<std::string, double>;

bool isZero(const Node &node)
{
    // Only a literal Constant node counts as zero, and -0.0 also passes the == test; a subtree
    // that merely evaluates to zero does not.
    if (!node.hasOperation() || node.getOperation().getId() != Operation::CONSTANT)
        return false;
    return static_cast<const Operation::Constant &>(node.getOperation()).getValue() == 0.0;
}

Node constant(double v)
{
    return Node(new Operation::Constant(v));
}

// Three children moved into a vector (a braced list would copy them).
Nodes three(Node a, Node b, Node c)
{
    Nodes children;
    children.reserve(3);
    children.push_back(std::move(a));
    children.push_back(std::move(b));
    children.push_back(std::move(c));
    return children;
}

// Chain rule for one-argument functions: outer'(x) * dx, or 0 when dx is zero.
template<typename Build>
Node chain(Nodes &derivs, Build outer)
{
    // A zero inner derivative returns 0 without calling outer, so no unused tree is built;
    // otherwise the result is outer() times the moved-in derivative.
    if (isZero(derivs[0]))
        return constant(0.0);
    return Node(new Operation::Multiply(), outer(), std::move(derivs[0]));
}

// Compares two value-carrying operations of one class; NaN never equals.
template<typename T>
bool valueDiffers(const T &self, const Operation &op)
{
    // An operation of another class differs whatever its value.
    const T *other = dynamic_cast<const T *>(&op);
    return other == nullptr || !(other->getValue() == self.getValue());
}

} // namespace

// ---- values ----------------------------------------------------------------------------

double Operation::Variable::evaluate(const double *, const Vars &variables) const
{
    // Throws with the same message as bindVariables, so both evaluation routes report a missing
    // variable alike.
    auto it = variables.find(m_name);
    if (it == variables.end())
        throw Exception("No value specified for variable " + m_name);
    return it->second;
}

double Operation::Custom::evaluate(const double *args, const Vars &) const
{
    // A derivative operation passes its per-argument orders, e.g. {1, 0} for the first partial of
    // a two-argument function.
    if (m_isDerivative)
        return m_function->evaluateDerivative(args, m_derivOrder.data());
    return m_function->evaluate(args);
}

double Operation::Add::evaluate(const double *a, const Vars &) const { return a[0] + a[1]; }
double Operation::Subtract::evaluate(const double *a, const Vars &) const { return a[0] - a[1]; }
double Operation::Multiply::evaluate(const double *a, const Vars &) const { return a[0] * a[1]; }
double Operation::Divide::evaluate(const double *a, const Vars &) const { return a[0] / a[1]; }
double Operation::Power::evaluate(const double *a, const Vars &) const { return std::pow(a[0], a[1]); }
double Operation::Negate::evaluate(const double *a, const Vars &) const { return -a[0]; }
double Operation::Sqrt::evaluate(const double *a, const Vars &) const { return std::sqrt(a[0]); }
double Operation::Exp::evaluate(const double *a, const Vars &) const { return std::exp(a[0]); }
double Operation::Log::evaluate(const double *a, const Vars &) const { return std::log(a[0]); }
double Operation::Sin::evaluate(const double *a, const Vars &) const { return std::sin(a[0]); }
double Operation::Cos::evaluate(const double *a, const Vars &) const { return std::cos(a[0]); }
double Operation::Sec::evaluate(const double *a, const Vars &) const { return 1.0 / std::cos(a[0]); }
double Operation::Csc::evaluate(const double *a, const Vars &) const { return 1.0 / std::sin(a[0]); }
double Operation::Tan::evaluate(const double *a, const Vars &) const { return std::tan(a[0]); }
double Operation::Cot::evaluate(const double *a, const Vars &) const { return 1.0 / std::tan(a[0]); }
double Operation::Asin::evaluate(const double *a, const Vars &) const { return std::asin(a[0]); }
double Operation::Acos::evaluate(const double *a, const Vars &) const { return std::acos(a[0]); }
double Operation::Atan::evaluate(const double *a, const Vars &) const { return std::atan(a[0]); }
double Operation::Atan2::evaluate(const double *a, const Vars &) const { return std::atan2(a[0], a[1]); }
double Operation::Sinh::evaluate(const double *a, const Vars &) const { return std::sinh(a[0]); }
double Operation::Cosh::evaluate(const double *a, const Vars &) const { return std::cosh(a[0]); }
double Operation::Tanh::evaluate(const double *a, const Vars &) const { return std::tanh(a[0]); }
double Operation::Erf::evaluate(const double *a, const Vars &) const { return std::erf(a[0]); }
double Operation::Erfc::evaluate(const double *a, const Vars &) const { return std::erfc(a[0]); }
// Step(0) is 1, and a NaN argument gives 0.
double Operation::Step::evaluate(const double *a, const Vars &) const { return a[0] >= 0.0 ? 1.0 : 0.0; }
// Only an exact 0 (or -0) gives 1.
double Operation::Delta::evaluate(const double *a, const Vars &) const { return a[0] == 0.0 ? 1.0 : 0.0; }
double Operation::Square::evaluate(const double *a, const Vars &) const { return a[0] * a[0]; }
double Operation::Cube::evaluate(const double *a, const Vars &) const { return a[0] * a[0] * a[0]; }
double Operation::Reciprocal::evaluate(const double *a, const Vars &) const { return 1.0 / a[0]; }
// Here and in Max, ties and any comparison with NaN return a[0], so a NaN first argument
// propagates while a NaN second argument is dropped.
double Operation::Min::evaluate(const double *a, const Vars &) const { return a[1] < a[0] ? a[1] : a[0]; }
double Operation::Max::evaluate(const double *a, const Vars &) const { return a[1] > a[0] ? a[1] : a[0]; }
double Operation::Abs::evaluate(const double *a, const Vars &) const { return std::fabs(a[0]); }
double Operation::Floor::evaluate(const double *a, const Vars &) const { return std::floor(a[0]); }
double Operation::Ceil::evaluate(const double *a, const Vars &) const { return std::ceil(a[0]); }
// Any nonzero condition, NaN included, selects a[1].
double Operation::Select::evaluate(const double *a, const Vars &) const { return a[0] != 0.0 ? a[1] : a[2]; }

Operation::PowerConstant::PowerConstant(double value)
    : m_value(value), m_intValue(0), m_isIntPower(false)
{
    // Converting a double outside the int range is undefined, so test the range first.
    if (value >= static_cast<double>(INT_MIN) && value <= static_cast<double>(INT_MAX)) {
        m_intValue = static_cast<int>(value);
        // The power counts as integral only when the value survives the round trip: 3.0 gives 3
        // and true, 2.5 gives 2 and false, so 2.5 goes through pow.
        m_isIntPower = (m_intValue == value);
    }
}

double Operation::PowerConstant::evaluate(const double *args, const Vars &) const
{
    // INT_MIN cannot be negated, so it goes through pow.
    if (!m_isIntPower || m_intValue == INT_MIN)
        return std::pow(args[0], m_value);
    // Binary exponentiation over the bits of n. For n = 5 (binary 101), result takes base x, then
    // base after two squarings (x^4), giving x^5. A negative exponent works on the reciprocal, so
    // x^-2 is (1/x)^2, and n = 0 returns 1 for any base.
    int n = m_intValue;
    double base = args[0];
    if (n < 0) {
        n = -n;
        base = 1.0 / base;
    }
    double result = 1.0;
    while (n != 0) {
        if (n & 1)
            result *= base;
        base *= base;
        n >>= 1;
    }
    return result;
}

// ---- comparison ------------------------------------------------------------------------

bool Operation::Constant::operator!=(const Operation &op) const { return valueDiffers(*this, op); }
bool Operation::AddConstant::operator!=(const Operation &op) const { return valueDiffers(*this, op); }
bool Operation::MultiplyConstant::operator!=(const Operation &op) const { return valueDiffers(*this, op); }
bool Operation::PowerConstant::operator!=(const Operation &op) const { return valueDiffers(*this, op); }

bool Operation::Variable::operator!=(const Operation &op) const
{
    const Variable *other = dynamic_cast<const Variable *>(&op);
    return other == nullptr || other->m_name != m_name;
}

// ---- custom functions ------------------------------------------------------------------

Operation::Custom::Custom(const std::string &name, CustomFunction *function)
    : m_name(name), m_function(function),
      m_derivOrder(static_cast<size_t>(std::max(0, function->getNumArguments())), 0)
{
}

// Builds the partial derivative with respect to argument derivIndex by copying the base's orders
// and raising one of them. Repeated use gives higher and mixed orders, e.g. {0,0} → {1,0} → {1,1}.
// at() throws std::out_of_range for an index outside the argument count.
Operation::Custom::Custom(const Custom &base, int derivIndex)
    : m_name(base.m_name), m_function(base.m_function->clone()), m_isDerivative(true),
      m_derivOrder(base.m_derivOrder)
{
    m_derivOrder.at(static_cast<size_t>(derivIndex))++;
}

// Each copy clones the function object, so no two Customs share one.
Operation::Custom::Custom(const Custom &other)
    : Operation(), m_name(other.m_name), m_function(other.m_function->clone()),
      m_isDerivative(other.m_isDerivative), m_derivOrder(other.m_derivOrder)
{
}

bool Operation::Custom::operator!=(const Operation &op) const
{
    const Custom *other = dynamic_cast<const Custom *>(&op);
    // The function objects themselves are not compared: two Customs with the same name, derivative
    // flag and orders count as equal.
    return other == nullptr || other->m_name != m_name
           || other->m_isDerivative != m_isDerivative || other->m_derivOrder != m_derivOrder;
}

Node Operation::Custom::differentiate(const Nodes &children, Nodes derivs,
                                      const std::string &) const
{
    if (getNumArguments() == 0)
        return constant(0.0);
    // Sums, over each argument whose derivative is not a literal zero, a new partial-derivative
    // Custom applied to copies of the children, times that argument's derivative. Terms are
    // chained left to right with Add. For example, f(x, 2) with derivatives {1, 0} gives only the
    // first partial of f at (x, 2) times 1.
    Node result;
    bool any = false;
    for (size_t i = 0; i < children.size(); ++i) {
        if (isZero(derivs[i]))
            continue;
        Node term(new Operation::Multiply(),
                  Node(new Custom(*this, static_cast<int>(i)), children), std::move(derivs[i]));
        if (!any)
            result = std::move(term);
        else
            result = Node(new Operation::Add(), std::move(result), std::move(term));
        any = true;
    }
    return any ? result : constant(0.0);
}

// ---- derivatives -----------------------------------------------------------------------

Node Operation::Constant::differentiate(const Nodes &, Nodes, const std::string &) const
{
    return constant(0.0);
}

Node Operation::Variable::differentiate(const Nodes &, Nodes, const std::string &variable) const
{
    return constant(variable == m_name ? 1.0 : 0.0);
}

// Step, Delta, Floor and Ceil are treated as piecewise constant, so their derivative is 0
// everywhere, jumps included.
Node Operation::Step::differentiate(const Nodes &, Nodes, const std::string &) const
{
    return constant(0.0);
}

Node Operation::Delta::differentiate(const Nodes &, Nodes, const std::string &) const
{
    return constant(0.0);
}

Node Operation::Floor::differentiate(const Nodes &, Nodes, const std::string &) const
{
    return constant(0.0);
}

Node Operation::Ceil::differentiate(const Nodes &, Nodes, const std::string &) const
{
    return constant(0.0);
}

Node Operation::Add::differentiate(const Nodes &, Nodes d, const std::string &) const
{
    // A zero side is dropped rather than added, so d(x + 3) is just the constant 1.
    if (isZero(d[0]))
        return std::move(d[1]);
    if (isZero(d[1]))
        return std::move(d[0]);
    return Node(new Add(), std::move(d[0]), std::move(d[1]));
}

Node Operation::Subtract::differentiate(const Nodes &, Nodes d, const std::string &) const
{
    // 0 - d1 becomes Negate(d1), and 0 - 0 becomes 0.
    if (isZero(d[0]))
        return isZero(d[1]) ? constant(0.0) : Node(new Negate(), std::move(d[1]));
    if (isZero(d[1]))
        return std::move(d[0]);
    return Node(new Subtract(), std::move(d[0]), std::move(d[1]));
}

Node Operation::Multiply::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    // Product rule c0*d1 + c1*d0, dropping a term whose derivative is zero; e.g. d(3*x) gives the
    // single Multiply 3*1.
    if (isZero(d[0]))
        return isZero(d[1]) ? constant(0.0) : Node(new Multiply(), c[0], std::move(d[1]));
    if (isZero(d[1]))
        return Node(new Multiply(), c[1], std::move(d[0]));
    return Node(new Add(), Node(new Multiply(), c[0], std::move(d[1])),
                Node(new Multiply(), c[1], std::move(d[0])));
}

Node Operation::Divide::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    // Quotient rule (c1*d0 - c0*d1) / c1^2. With d0 zero the numerator is -(c0*d1), and with d1
    // zero it is c1*d0.
    Node numerator;
    if (isZero(d[0])) {
        if (isZero(d[1]))
            return constant(0.0);
        numerator = Node(new Negate(), Node(new Multiply(), c[0], std::move(d[1])));
    } else if (isZero(d[1])) {
        numerator = Node(new Multiply(), c[1], std::move(d[0]));
    } else {
        numerator = Node(new Subtract(), Node(new Multiply(), c[1], std::move(d[0])),
                         Node(new Multiply(), c[0], std::move(d[1])));
    }
    return Node(new Divide(), std::move(numerator), Node(new Square(), c[1]));
}

Node Operation::Power::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    // General power rule b*a^(b-1)*da + log(a)*a^b*db, built in full without pruning either term.
    Node left(new Multiply(),
              Node(new Multiply(), c[1],
                   Node(new Power(), c[0], Node(new AddConstant(-1.0), c[1]))),
              std::move(d[0]));
    Node right(new Multiply(),
               Node(new Multiply(), Node(new Log(), c[0]), Node(new Power(), c[0], c[1])),
               std::move(d[1]));
    return Node(new Add(), std::move(left), std::move(right));
}

Node Operation::Negate::differentiate(const Nodes &, Nodes d, const std::string &) const
{
    if (isZero(d[0]))
        return constant(0.0);
    return Node(new Negate(), std::move(d[0]));
}

Node Operation::Sqrt::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] {
        // 0.5 times the reciprocal of sqrt(x), times dx.
        return Node(new MultiplyConstant(0.5), Node(new Reciprocal(), Node(new Sqrt(), c[0])));
    });
}

Node Operation::Exp::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] { return Node(new Exp(), c[0]); });
}

Node Operation::Log::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] { return Node(new Reciprocal(), c[0]); });
}

Node Operation::Sin::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] { return Node(new Cos(), c[0]); });
}

Node Operation::Cos::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] { return Node(new Negate(), Node(new Sin(), c[0])); });
}

Node Operation::Sec::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] {
        return Node(new Multiply(), Node(new Sec(), c[0]), Node(new Tan(), c[0]));
    });
}

Node Operation::Csc::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] {
        return Node(new Negate(),
                    Node(new Multiply(), Node(new Csc(), c[0]), Node(new Cot(), c[0])));
    });
}

Node Operation::Tan::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    // tan' is sec^2, and cot' below is -csc^2.
    return chain(d, [&] { return Node(new Square(), Node(new Sec(), c[0])); });
}

Node Operation::Cot::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] {
        return Node(new Negate(), Node(new Square(), Node(new Csc(), c[0])));
    });
}

static Node inverseSqrtOneMinusSquare(const Node &x)
{
    // Builds 1/sqrt(1 - x^2) from a copy of x, the factor shared by the asin and acos derivatives.
    return Node(new Operation::Reciprocal(),
                Node(new Operation::Sqrt(),
                     Node(new Operation::Subtract(), Node(new Operation::Constant(1.0)),
                          Node(new Operation::Square(), x))));
}

Node Operation::Asin::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] { return inverseSqrtOneMinusSquare(c[0]); });
}

Node Operation::Acos::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] { return Node(new Negate(), inverseSqrtOneMinusSquare(c[0])); });
}

Node Operation::Atan::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] {
        // d atan(x) = 1/(1 + x^2).
        return Node(new Reciprocal(), Node(new AddConstant(1.0), Node(new Square(), c[0])));
    });
}

Node Operation::Atan2::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    // With y = c[0] and x = c[1] as in std::atan2, the derivative is (x*dy - y*dx) / (y^2 + x^2);
    // no zero terms are pruned.
    return Node(new Divide(),
                Node(new Subtract(), Node(new Multiply(), c[1], std::move(d[0])),
                     Node(new Multiply(), c[0], std::move(d[1]))),
                Node(new Add(), Node(new Square(), c[0]), Node(new Square(), c[1])));
}

Node Operation::Sinh::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] { return Node(new Cosh(), c[0]); });
}

Node Operation::Cosh::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] { return Node(new Sinh(), c[0]); });
}

Node Operation::Tanh::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] {
        // Written as 1 - tanh(x)^2.
        return Node(new Subtract(), constant(1.0), Node(new Square(), Node(new Tanh(), c[0])));
    });
}

// 2/sqrt(pi), the slope factor of the error function.
static const double kTwoOverSqrtPi = 1.1283791670955126;

Node Operation::Erf::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] {
        // erf'(x) = 2/sqrt(pi) * exp(-x^2), and erfc's slope is its negation.
        return Node(new Multiply(), constant(kTwoOverSqrtPi),
                    Node(new Exp(), Node(new Negate(), Node(new Square(), c[0]))));
    });
}

Node Operation::Erfc::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] {
        return Node(new Multiply(), constant(-kTwoOverSqrtPi),
                    Node(new Exp(), Node(new Negate(), Node(new Square(), c[0]))));
    });
}

Node Operation::Square::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] { return Node(new MultiplyConstant(2.0), c[0]); });
}

Node Operation::Cube::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] {
        return Node(new MultiplyConstant(3.0), Node(new Square(), c[0]));
    });
}

Node Operation::Reciprocal::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    return chain(d, [&] {
        // d(1/x) = -1/x^2.
        return Node(new Negate(), Node(new Reciprocal(), Node(new Square(), c[0])));
    });
}

Node Operation::AddConstant::differentiate(const Nodes &, Nodes d, const std::string &) const
{
    // Adding a constant leaves the derivative unchanged, so the argument's derivative is returned
    // as is.
    return std::move(d[0]);
}

Node Operation::MultiplyConstant::differentiate(const Nodes &, Nodes d,
                                                const std::string &) const
{
    if (isZero(d[0]))
        return constant(0.0);
    // The same constant scales the derivative: d(2x) is 2*1.
    return Node(new MultiplyConstant(m_value), std::move(d[0]));
}

Node Operation::PowerConstant::differentiate(const Nodes &c, Nodes d,
                                             const std::string &) const
{
    return chain(d, [&] {
        // c*x^(c-1), e.g. x^3 gives 3*x^2 times dx. The new PowerConstant again uses repeated
        // multiplication when c-1 is integral.
        return Node(new MultiplyConstant(m_value), Node(new PowerConstant(m_value - 1.0), c[0]));
    });
}

Node Operation::Min::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    // Select(step(c0 - c1), d1, d0): when c0 - c1 >= 0 the second argument is the minimum, so its
    // derivative is taken. For example, min(3, 2) has step(1) = 1 and picks d1; a tie also picks
    // d1.
    return Node(new Select(), three(Node(new Step(), Node(new Subtract(), c[0], c[1])), std::move(d[1]),
                                     std::move(d[0])));
}

Node Operation::Max::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    // Max uses the same step test with the branches swapped, so c0 >= c1 picks d0.
    return Node(new Select(), three(Node(new Step(), Node(new Subtract(), c[0], c[1])), std::move(d[0]),
                                     std::move(d[1])));
}

Node Operation::Abs::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    if (isZero(d[0]))
        return constant(0.0);
    // 2*step(x) - 1 is the sign of x with 0 counted as +1. For x = -3 it gives 2*0 - 1 = -1, so
    // d|x| = -dx.
    return Node(new Multiply(), std::move(d[0]),
                Node(new AddConstant(-1.0),
                     Node(new MultiplyConstant(2.0), Node(new Step(), c[0]))));
}

Node Operation::Select::differentiate(const Nodes &c, Nodes d, const std::string &) const
{
    // The condition is reused unchanged and its own derivative is ignored; only the chosen
    // branch's derivative is selected.
    return Node(new Select(), three(c[0], std::move(d[1]), std::move(d[2])));
}

} // namespace LeptonMini
