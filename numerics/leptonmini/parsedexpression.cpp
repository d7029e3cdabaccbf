/*
 * Evaluates, simplifies, differentiates and renames expression trees held by a ParsedExpression,
 * and the public methods return new trees without touching the stored root. Evaluation recurses to
 * the leaves and hands each operation the values of its children. Simplification numbers the nodes
 * and folds all-constant subtrees once. It then repeats bottom-up rewrite passes, dispatched on
 * the operation id into Rewrite, until a pass returns a tree equal to its input or the pass limit
 * is reached. Each pass and each differentiation gets a Cache keyed by node tag, so a subtree met
 * more than once under one tag is processed once and its result copied.
 */
#include "numerics/leptonmini/parsedexpression.h"

#include "numerics/leptonmini/exception.h"
#include "numerics/leptonmini/expressionprogram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ostream>
#include <unordered_map>

namespace LeptonMini {

namespace {

using Node = ExpressionTreeNode;
using Op = Operation;

bool is(const Node &node, Operation::Id id)
{
    return node.getOperation().getId() == id;
}

const Node &onlyChild(const Node &node)
{
    // Precondition: the node has at least one child; callers check for a one-argument operation id
    // first.
    return node.getChildren()[0];
}

double multiplier(const Node &node)
{
    // Only valid after is(node, MULTIPLY_CONSTANT) or when the node is already known to be one,
    // because the cast is not checked.
    return static_cast<const Op::MultiplyConstant &>(node.getOperation()).getValue();
}

Node constant(double v)
{
    // Wraps a new Constant in a leaf node; the rules use it for results such as x-x giving 0.
    return Node(new Op::Constant(v));
}

// The value of a constant-valued operation, or nothing for other operations.
bool operationValue(const Operation &op, double &value)
{
    // Returns false and leaves value untouched for any other id, e.g. a Variable; PowerConstant(2)
    // yields 2 and true.
    switch (op.getId()) {
    case Op::CONSTANT: value = static_cast<const Op::Constant &>(op).getValue(); return true;
    case Op::ADD_CONSTANT: value = static_cast<const Op::AddConstant &>(op).getValue(); return true;
    case Op::MULTIPLY_CONSTANT: value = static_cast<const Op::MultiplyConstant &>(op).getValue(); return true;
    case Op::POWER_CONSTANT: value = static_cast<const Op::PowerConstant &>(op).getValue(); return true;
    default: return false;
    }
}

// Tree comparison for the fixed-point test of optimize: like the tree's own comparison,
// except that equal-kind operations holding NaN count as equal. Otherwise a folded NaN
// would keep every pass "changed" and the loop would never end.
bool sameTree(const Node &a, const Node &b)
{
    const Operation &oa = a.getOperation();
    const Operation &ob = b.getOperation();
    // Called on ob, so its override decides; the NaN exception below needs the same id, a value on
    // both sides, and both values NaN.
    if (ob != oa) {
        double va, vb;
        if (!(oa.getId() == ob.getId() && operationValue(oa, va) && operationValue(ob, vb)
              && std::isnan(va) && std::isnan(vb)))
            return false;
    }
    const auto &ca = a.getChildren();
    const auto &cb = b.getChildren();
    // Different child counts mean different trees even when the operations matched.
    if (ca.size() != cb.size())
        return false;
    // For Add and Multiply both pairings are tried, so x+y equals y+x.
    if (oa.isSymmetric() && ca.size() == 2)
        return (sameTree(ca[0], cb[0]) && sameTree(ca[1], cb[1]))
               || (sameTree(ca[0], cb[1]) && sameTree(ca[1], cb[0]));
    // Any other operation must match child by child in position.
    for (size_t i = 0; i < ca.size(); ++i)
        if (!sameTree(ca[i], cb[i]))
            return false;
    return true;
}

// An upper bound on the nodes of the derivative of node, with the node count of the
// subtree in size. Linear operations combine the derivatives of their children; the
// others copy each child up to three times (a power), or once per argument for a
// custom function, beside the children's derivatives and a few new nodes.
long derivativeBound(const Node &node, long &size)
{
    const Operation::Id id = node.getOperation().getId();
    // For these the derivative only combines the children's derivatives and needs no copy of the
    // children themselves.
    const bool linear = id == Op::CONSTANT || id == Op::VARIABLE || id == Op::ADD || id == Op::SUBTRACT
                        || id == Op::NEGATE || id == Op::ADD_CONSTANT || id == Op::MULTIPLY_CONSTANT;
    // A custom node may need its children once per argument, so five arguments give five copies
    // instead of three.
    const long copies = id == Op::CUSTOM ? std::max<long>(3, long(node.getChildren().size())) : 3;
    // Eight covers the few new nodes each derivative rule creates for this node.
    long bound = 8;
    long childSizes = 0;
    size = 1;
    for (const auto &child : node.getChildren()) {
        long childSize = 0;
        // For x*y each leaf returns 8 with size 1, so bound reaches 24 and childSizes 2; Multiply
        // is not linear, so the result is 24 + 3*2 = 30, with size 3.
        bound += derivativeBound(child, childSize);
        childSizes += childSize;
        // Stops as soon as the limit is passed; size is then incomplete, which is harmless because
        // the caller only compares the bound.
        if (bound > ParsedExpression::MaxDerivativeNodes)
            return bound;
    }
    size += childSizes;
    return linear ? bound : bound + copies * childSizes;
}

using TakeChild = auto(Node &) -> Node &&;

// The rewrite of one node by the rules of its operation: its rewritten children, which are
// theirs to move into the result, and the values of the first two that are constants.
struct Rewrite {
    // Owned by applyRules, so rules may move elements out of it.
    std::vector<Node> &children;
    // c0 and c1 point into children and are null when the node has too few; first and second are
    // 0.0 unless the matching flag is set, and only Constant children set a flag.
    Node *c0;
    Node *c1;
    bool firstConst;
    bool secondConst;
    double first;
    double second;
    // Moves the only child out of a child.
    TakeChild *inner;

    // The rule sets give the simpler equivalent of their operation, or nothing when none
    // of their rules applies.
    std::optional<Node> addition();
    std::optional<Node> subtraction();
    std::optional<Node> multiplication();
    std::optional<Node> division();
    std::optional<Node> power();
    // The operations of one operand (and the choice, whose two branches may be equal).
    std::optional<Node> unary(const Node &node);
};

// Each rule checks its conditions before any move and moves only into the node it returns, so when
// no rule applies the children are still whole for applyRules to reuse.
std::optional<Node> Rewrite::addition()
{
    // Constants are tested first: 0+x gives x and 3+x gives AddConstant(3) over x; if both are
    // constants the first wins, so 2+3 gives AddConstant(2) over the constant 3.
    if (firstConst)
        return first != 0.0 ? Node(new Op::AddConstant(first), std::move(*c1)) : std::move(*c1);
    if (secondConst)
        return second != 0.0 ? Node(new Op::AddConstant(second), std::move(*c0)) : std::move(*c0);
    // a+(-b) becomes a-b and (-a)+b becomes b-a, taking the negation's child out.
    if (is(*c1, Op::NEGATE)) return Node(new Op::Subtract(), std::move(*c0), inner(*c1));
    if (is(*c0, Op::NEGATE)) return Node(new Op::Subtract(), std::move(*c1), inner(*c0));
    return std::nullopt;
}

std::optional<Node> Rewrite::subtraction()
{
    // Identical operands give 0 before any constant case.
    if (*c0 == *c1) return constant(0.0);
    // 0-x becomes -x.
    if (firstConst && first == 0.0) return Node(new Op::Negate(), std::move(*c1));
    // x-3 becomes AddConstant(-3) over x, and x-0 becomes x.
    if (secondConst)
        return second != 0.0 ? Node(new Op::AddConstant(-second), std::move(*c0)) : std::move(*c0);
    // a-(-b) becomes a+b.
    if (is(*c1, Op::NEGATE)) return Node(new Op::Add(), std::move(*c0), inner(*c1));
    return std::nullopt;
}

std::optional<Node> Rewrite::multiplication()
{
    // A zero constant on either side gives 0 without looking at the other operand; after that a
    // factor of one drops out, e.g. 1*x gives x.
    if ((firstConst && first == 0.0) || (secondConst && second == 0.0)) return constant(0.0);
    if (firstConst && first == 1.0) return std::move(*c1);
    if (secondConst && second == 1.0) return std::move(*c0);
    // A single constant folds into MultiplyConstant, merging with one already there: 2*(3*x) gives
    // MultiplyConstant(6) over x.
    if (firstConst) {
        if (is(*c1, Op::MULTIPLY_CONSTANT))
            return Node(new Op::MultiplyConstant(first * multiplier(*c1)), inner(*c1));
        return Node(new Op::MultiplyConstant(first), std::move(*c1));
    }
    if (secondConst) {
        if (is(*c0, Op::MULTIPLY_CONSTANT))
            return Node(new Op::MultiplyConstant(second * multiplier(*c0)), inner(*c0));
        return Node(new Op::MultiplyConstant(second), std::move(*c0));
    }
    // (-a)*(-b) gives a*b, and a negation beside a MultiplyConstant flips that factor instead,
    // e.g. (-a)*(4*b) gives a*((-4)*b).
    if (is(*c0, Op::NEGATE) && is(*c1, Op::NEGATE))
        return Node(new Op::Multiply(), inner(*c0), inner(*c1));
    if (is(*c0, Op::NEGATE) && is(*c1, Op::MULTIPLY_CONSTANT))
        return Node(new Op::Multiply(), inner(*c0),
                    Node(new Op::MultiplyConstant(-multiplier(*c1)), inner(*c1)));
    if (is(*c1, Op::NEGATE) && is(*c0, Op::MULTIPLY_CONSTANT))
        return Node(new Op::Multiply(),
                    Node(new Op::MultiplyConstant(-multiplier(*c0)), inner(*c0)), inner(*c1));
    // Any other single negation moves above the product, where the NEGATE rules can meet it in a
    // later pass.
    if (is(*c0, Op::NEGATE))
        return Node(new Op::Negate(), Node(new Op::Multiply(), inner(*c0), std::move(*c1)));
    if (is(*c1, Op::NEGATE))
        return Node(new Op::Negate(), Node(new Op::Multiply(), std::move(*c0), inner(*c1)));
    // x*recip(y) becomes x/y in either order.
    if (is(*c1, Op::RECIPROCAL)) return Node(new Op::Divide(), std::move(*c0), inner(*c1));
    if (is(*c0, Op::RECIPROCAL)) return Node(new Op::Divide(), std::move(*c1), inner(*c0));
    // Equal operands give square(x), and square(x)*x in either order gives cube(x); onlyChild is
    // compared before anything is moved.
    if (*c0 == *c1) return Node(new Op::Square(), std::move(*c0));
    if (is(*c0, Op::SQUARE) && onlyChild(*c0) == *c1) return Node(new Op::Cube(), std::move(*c1));
    if (is(*c1, Op::SQUARE) && onlyChild(*c1) == *c0) return Node(new Op::Cube(), std::move(*c0));
    return std::nullopt;
}

std::optional<Node> Rewrite::division()
{
    // x/x gives 1 before any constant case; then 0/x gives 0, 1/x gives recip(x) and x/1 gives x.
    if (*c0 == *c1) return constant(1.0);
    if (firstConst && first == 0.0) return constant(0.0);
    if (firstConst && first == 1.0) return Node(new Op::Reciprocal(), std::move(*c1));
    if (secondConst && second == 1.0) return std::move(*c0);
    // Division by a constant becomes a multiplication: x/4 gives 0.25*x, and (6*x)/2 gives 3*x.
    if (secondConst) {
        if (is(*c0, Op::MULTIPLY_CONSTANT))
            return Node(new Op::MultiplyConstant(multiplier(*c0) / second), inner(*c0));
        return Node(new Op::MultiplyConstant(1.0 / second), std::move(*c0));
    }
    if (is(*c0, Op::NEGATE) && is(*c1, Op::NEGATE))
        return Node(new Op::Divide(), inner(*c0), inner(*c1));
    // (4*a)/(-b) gives ((-4)*a)/b, keeping the sign in the factor.
    if (is(*c1, Op::NEGATE) && is(*c0, Op::MULTIPLY_CONSTANT))
        return Node(new Op::Divide(), Node(new Op::MultiplyConstant(-multiplier(*c0)), inner(*c0)),
                    inner(*c1));
    // Any other single negation moves above the quotient.
    if (is(*c0, Op::NEGATE))
        return Node(new Op::Negate(), Node(new Op::Divide(), inner(*c0), std::move(*c1)));
    if (is(*c1, Op::NEGATE))
        return Node(new Op::Negate(), Node(new Op::Divide(), std::move(*c0), inner(*c1)));
    // x/recip(y) becomes x*y.
    if (is(*c1, Op::RECIPROCAL)) return Node(new Op::Multiply(), std::move(*c0), inner(*c1));
    return std::nullopt;
}

std::optional<Node> Rewrite::power()
{
    // 0^0 is 1 and 0 to a negative power is infinite: only a positive exponent gives 0.
    if (firstConst && first == 0.0 && secondConst && second > 0.0) return constant(0.0);
    // 1^x gives 1 for any exponent.
    if (firstConst && first == 1.0) return constant(1.0);
    // Constant exponents map to cheaper operations: x^0 gives 1, x^-1 recip, x^2 square, x^3 cube,
    // x^0.5 sqrt, and any other value such as 2.5 gives PowerConstant.
    if (secondConst) {
        if (second == 0.0) return constant(1.0);
        if (second == 1.0) return std::move(*c0);
        if (second == -1.0) return Node(new Op::Reciprocal(), std::move(*c0));
        if (second == 2.0) return Node(new Op::Square(), std::move(*c0));
        if (second == 3.0) return Node(new Op::Cube(), std::move(*c0));
        if (second == 0.5) return Node(new Op::Sqrt(), std::move(*c0));
        return Node(new Op::PowerConstant(second), std::move(*c0));
    }
    return std::nullopt;
}

std::optional<Node> Rewrite::unary(const Node &node)
{
    // Only the rewritten children are read; node supplies the id and, for MultiplyConstant, its
    // factor.
    switch (node.getOperation().getId()) {
    case Op::NEGATE:
        // -(4*x) gives (-4)*x, -(3) gives the constant -3, and -(-x) gives x.
        if (is(*c0, Op::MULTIPLY_CONSTANT))
            return Node(new Op::MultiplyConstant(-multiplier(*c0)), inner(*c0));
        if (firstConst) return constant(-first);
        if (is(*c0, Op::NEGATE)) return inner(*c0);
        break;
    case Op::SQRT:
        // sqrt(square(x)) gives abs(x), while square(sqrt(x)) gives x.
        if (is(*c0, Op::SQUARE)) return Node(new Op::Abs(), inner(*c0));
        break;
    case Op::SQUARE:
        if (is(*c0, Op::SQRT)) return inner(*c0);
        break;
    case Op::MULTIPLY_CONSTANT: {
        // This node's factor m merges inward: 2 times (3 times x) gives 6 times x, 2 times the
        // constant 5 gives 10, and m times (-x) gives (-m) times x.
        const double m = multiplier(node);
        if (is(*c0, Op::MULTIPLY_CONSTANT))
            return Node(new Op::MultiplyConstant(m * multiplier(*c0)), inner(*c0));
        if (firstConst) return constant(first * m);
        if (is(*c0, Op::NEGATE)) return Node(new Op::MultiplyConstant(-m), inner(*c0));
        break;
    }
    case Op::SELECT:
        // Equal branches give that branch without evaluating the condition.
        if (children[1] == children[2]) return std::move(children[1]);
        break;
    // Any other operation keeps its form.
    default: break;
    }
    return std::nullopt;
}

} // namespace

// Results per tag for one pass. Only tags that the pass will meet again are kept: storing
// every subtree would copy each long chain once per level, quadratic in memory.
struct ParsedExpression::Cache {
    // numTags must exceed every tag in the tree, because tags index keep and seen.
    explicit Cache(const Node &root, int numTags)
        : keep(static_cast<size_t>(numTags), 0)
    {
        std::vector<char> seen(keep.size(), 0);
        markRepeats(root, seen);
    }
    const Node *find(int tag) const
    {
        // The pointer refers into results, and every caller copies from it straight away.
        auto it = results.find(tag);
        return it == results.end() ? nullptr : &it->second;
    }
    void store(int tag, const Node &node)
    {
        // Tags not marked as repeated are dropped, so most nodes cost nothing; emplace keeps a
        // result already stored for the tag.
        if (keep[static_cast<size_t>(tag)])
            results.emplace(tag, node);
    }

private:
    // Mirrors the walk of the passes: a subtree met again is served from the cache and
    // not entered, so only the tags met a second time on that walk need an entry.
    void markRepeats(const Node &node, std::vector<char> &seen)
    {
        const size_t tag = static_cast<size_t>(node.tag());
        // For (a+b)*(a+b) with both factors under one tag, the second visit marks that tag and
        // returns, so a and b are never marked.
        if (seen[tag]) {
            keep[tag] = 1;
            return;
        }
        seen[tag] = 1;
        for (const auto &child : node.getChildren())
            markRepeats(child, seen);
    }

    std::vector<char> keep;
    std::unordered_map<int, Node> results;
};

// A default expression has no root, so requireRoot makes every public operation on it throw.
ParsedExpression::ParsedExpression() = default;

ParsedExpression::ParsedExpression(const ExpressionTreeNode &rootNode) : m_rootNode(rootNode) {}

ParsedExpression::ParsedExpression(ExpressionTreeNode &&rootNode) : m_rootNode(std::move(rootNode)) {}

void ParsedExpression::requireRoot() const
{
    if (!m_rootNode.hasOperation())
        throw Exception("Operation on an empty expression");
}

const ExpressionTreeNode &ParsedExpression::getRootNode() const
{
    requireRoot();
    return m_rootNode;
}

double ParsedExpression::evaluate() const
{
    return evaluate(std::map<std::string, double>());
}

double ParsedExpression::evaluate(const std::map<std::string, double> &variables) const
{
    requireRoot();
    return evaluate(m_rootNode, variables);
}

double ParsedExpression::evaluate(const ExpressionTreeNode &node,
                                  const std::map<std::string, double> &variables)
{
    // Children are evaluated first, left to right, and their values are passed in child order.
    const auto &children = node.getChildren();
    const size_t n = children.size();
    // Up to three arguments fit a stack array, which covers every fixed-count operation; more, as
    // a custom function may need, go to a heap vector. Unused slots stay 0.0.
    if (n <= 3) {
        std::array<double, 3> args{0.0, 0.0, 0.0};
        for (size_t i = 0; i < n; ++i)
            args[i] = evaluate(children[i], variables);
        return node.getOperation().evaluate(args.data(), variables);
    }
    std::vector<double> args(n, 0.0);
    for (size_t i = 0; i < n; ++i)
        args[i] = evaluate(children[i], variables);
    return node.getOperation().evaluate(args.data(), variables);
}

bool ParsedExpression::isConstant(const ExpressionTreeNode &node)
{
    // Only CONSTANT counts: AddConstant and the other constant-operand nodes still have a child.
    return is(node, Op::CONSTANT);
}

double ParsedExpression::getConstantValue(const ExpressionTreeNode &node)
{
    // Throws instead of casting, so callers test isConstant first.
    if (!isConstant(node))
        throw Exception("getConstantValue called on a non-constant ExpressionNode");
    return static_cast<const Op::Constant &>(node.getOperation()).getValue();
}

ExpressionTreeNode ParsedExpression::preevaluateVariables(const ExpressionTreeNode &node,
                                                          const std::map<std::string, double> &variables)
{
    // A variable found in the map becomes its constant; one not found is kept as it is.
    if (is(node, Op::VARIABLE)) {
        auto it = variables.find(node.getOperation().getName());
        if (it != variables.end())
            return constant(it->second);
        return node;
    }
    std::vector<Node> children;
    children.reserve(node.getChildren().size());
    for (const auto &child : node.getChildren())
        children.push_back(preevaluateVariables(child, variables));
    // Every other node is rebuilt with a cloned operation, so the result shares no operations with
    // the input.
    return Node(node.getOperation().clone(), std::move(children));
}

ExpressionTreeNode ParsedExpression::precalculateConstantSubexpressions(const ExpressionTreeNode &node,
                                                                        Cache &cache)
{
    // A repeated tag returns the result stored at its first visit without descending again.
    if (const Node *cached = cache.find(node.tag()))
        return *cached;
    std::vector<Node> children;
    children.reserve(node.getChildren().size());
    for (const auto &child : node.getChildren())
        children.push_back(precalculateConstantSubexpressions(child, cache));
    Node result(node.getOperation().clone(), std::move(children));
    // Variables and custom functions are never folded; any other node folds once all its children
    // are constants, so 2*3 becomes 6 while 2*x stays, and a constant leaf folds to an equal
    // constant.
    bool foldable = !is(result, Op::VARIABLE) && !is(result, Op::CUSTOM);
    for (const auto &child : result.getChildren())
        if (!isConstant(child))
            foldable = false;
    if (foldable)
        result = constant(evaluate(result, std::map<std::string, double>()));
    // Stored after folding, so a repeat of this tag gets the folded form.
    cache.store(node.tag(), result);
    return result;
}

ExpressionTreeNode ParsedExpression::substituteSimplerExpression(const ExpressionTreeNode &node,
                                                                 Cache &cache)
{
    std::vector<Node> children;
    children.reserve(node.getChildren().size());
    // The cache is checked per child, so the node passed in is always rewritten, while repeated
    // children come back from the cache.
    for (const auto &child : node.getChildren()) {
        if (const Node *cached = cache.find(child.tag())) {
            children.push_back(*cached);
        } else {
            children.push_back(substituteSimplerExpression(child, cache));
            cache.store(child.tag(), children.back());
        }
    }
    // Children are fully rewritten before the node's own rules run, so the rules see simplified
    // operands within the same pass.
    return applyRules(node, children);
}

// Kept out of line so that the recursion above carries only a small frame per level.
[[gnu::noinline]] ExpressionTreeNode ParsedExpression::applyRules(const ExpressionTreeNode &node,
                                                                  std::vector<ExpressionTreeNode> &children)
{
    const size_t n = children.size();
    bool firstConst = n >= 1 && isConstant(children[0]);
    bool secondConst = n >= 2 && isConstant(children[1]);
    double first = firstConst ? getConstantValue(children[0]) : 0.0;
    double second = secondConst ? getConstantValue(children[1]) : 0.0;
    Node *c0 = n >= 1 ? &children[0] : nullptr;
    Node *c1 = n >= 2 ? &children[1] : nullptr;
    // The rewritten children are ours: rules move them (and their only children) into the
    // result instead of copying whole subtrees on every pass.
    auto inner = [](Node &node) -> Node && { return std::move(node.m_children[0]); };
    // A lambda with no captures converts to the plain function pointer the struct holds.
    Rewrite rewrite{children, c0, c1, firstConst, secondConst, first, second, inner};

    std::optional<Node> simpler;
    // The binary arithmetic operations have their own rule sets; every other id, including Select
    // and the constant-operand operations, goes to unary.
    switch (node.getOperation().getId()) {
    case Op::ADD: simpler = rewrite.addition(); break;
    case Op::SUBTRACT: simpler = rewrite.subtraction(); break;
    case Op::MULTIPLY: simpler = rewrite.multiplication(); break;
    case Op::DIVIDE: simpler = rewrite.division(); break;
    case Op::POWER: simpler = rewrite.power(); break;
    default: simpler = rewrite.unary(node); break;
    }
    if (simpler) return std::move(*simpler);
    // No rule applied: the original operation is cloned over the rewritten children, which are
    // still intact.
    return Node(node.getOperation().clone(), std::move(children));
}

ExpressionTreeNode ParsedExpression::simplify(ExpressionTreeNode tree)
{
    std::vector<const Node *> examples;
    // Tags are assigned before any cache is built, because the cache is sized by the count of
    // examples.
    tree.assignTags(examples);
    {
        // Folding runs once, under its own cache, which is freed before the rewrite passes.
        Cache cache(tree, static_cast<int>(examples.size()));
        tree = precalculateConstantSubexpressions(tree, cache);
    }
    for (int pass = 0; pass < MaxOptimizePasses; ++pass) {
        examples.clear();
        // Tags are reassigned each pass because the previous pass built a new tree.
        tree.assignTags(examples);
        Cache cache(tree, static_cast<int>(examples.size()));
        Node rewritten = substituteSimplerExpression(tree, cache);
        // Stops at a fixed point; sameTree counts NaN constants as equal so a folded NaN cannot
        // keep the loop going, and MaxOptimizePasses caps it otherwise.
        if (sameTree(rewritten, tree))
            break;
        tree = std::move(rewritten);
    }
    return tree;
}

ParsedExpression ParsedExpression::optimize() const
{
    requireRoot();
    // m_rootNode is copied into simplify's by-value parameter, so the stored expression is
    // unchanged.
    return ParsedExpression(simplify(m_rootNode));
}

ParsedExpression ParsedExpression::optimize(const std::map<std::string, double> &variables) const
{
    requireRoot();
    // Variables are substituted first, so their constants take part in folding.
    return ParsedExpression(simplify(preevaluateVariables(m_rootNode, variables)));
}

ParsedExpression ParsedExpression::differentiate(const std::string &variable) const
{
    requireRoot();
    long size = 0;
    // The size check runs before any node is built, so an expression whose derivative could be too
    // large throws without building anything.
    if (derivativeBound(m_rootNode, size) > MaxDerivativeNodes)
        throw Exception("expression is too large to differentiate");
    std::vector<const Node *> examples;
    // The cache uses the tags of the original tree, because differentiation walks that tree and
    // not a copy.
    m_rootNode.assignTags(examples);
    Cache cache(m_rootNode, static_cast<int>(examples.size()));
    return ParsedExpression(differentiate(m_rootNode, variable, cache));
}

ExpressionTreeNode ParsedExpression::differentiate(const ExpressionTreeNode &node,
                                                   const std::string &variable, Cache &cache)
{
    // A repeated subtree reuses its derivative, which holds because the variable is the same for
    // the whole walk.
    if (const Node *cached = cache.find(node.tag()))
        return *cached;
    std::vector<Node> derivs;
    derivs.reserve(node.getChildren().size());
    for (const auto &child : node.getChildren())
        derivs.push_back(differentiate(child, variable, cache));
    // The operation gets the original children and takes over the children's derivatives, moved
    // into its by-value parameter.
    Node result = node.getOperation().differentiate(node.getChildren(), std::move(derivs), variable);
    cache.store(node.tag(), result);
    return result;
}

ExpressionProgram ParsedExpression::createProgram() const
{
    return ExpressionProgram(*this);
}

ParsedExpression ParsedExpression::renameVariables(const std::map<std::string, std::string> &replacements) const
{
    requireRoot();
    return ParsedExpression(renameNodeVariables(m_rootNode, replacements));
}

ExpressionTreeNode ParsedExpression::renameNodeVariables(const ExpressionTreeNode &node,
                                                         const std::map<std::string, std::string> &replacements)
{
    // Only variables named in the map change, each becoming a new Variable with the new name; all
    // other nodes fall through and are copied.
    if (is(node, Op::VARIABLE)) {
        auto it = replacements.find(node.getOperation().getName());
        if (it != replacements.end())
            return Node(new Op::Variable(it->second));
    }
    std::vector<Node> children;
    children.reserve(node.getChildren().size());
    for (const auto &child : node.getChildren())
        children.push_back(renameNodeVariables(child, replacements));
    return Node(node.getOperation().clone(), std::move(children));
}

std::ostream &operator<<(std::ostream &out, const ParsedExpression &expression)
{
    // Goes through getRootNode, so printing an empty expression throws.
    return out << expression.getRootNode();
}

} // namespace LeptonMini
