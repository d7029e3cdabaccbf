/*
 * Declares an immutable wrapper around one expression tree. Evaluation returns a number.
 * Optimizing, differentiating and renaming return a new ParsedExpression and leave this one as it
 * was. Each public operation is paired with a private static helper that recurses over
 * ExpressionTreeNode children. The optimizing and differentiating helpers share one Cache, passed
 * by reference through the whole walk.
 */
#pragma once

#include "numerics/leptonmini/expressiontreenode.h"

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace LeptonMini {

class ExpressionProgram;

// A parsed expression: evaluation, simplification, differentiation and compilation.
class ParsedExpression
{
public:
    ParsedExpression();
    explicit ParsedExpression(const ExpressionTreeNode &rootNode);
    explicit ParsedExpression(ExpressionTreeNode &&rootNode);

    const ExpressionTreeNode &getRootNode() const;
    double evaluate() const;
    double evaluate(const std::map<std::string, double> &variables) const;
    ParsedExpression optimize() const;
    ParsedExpression optimize(const std::map<std::string, double> &variables) const;
    // By the formula below, a product of about 1414 factors already reaches the limit, since 1414
    // squared over 2 is close to one million.
    ParsedExpression differentiate(const std::string &variable) const;
    ExpressionProgram createProgram() const;
    ParsedExpression renameVariables(const std::map<std::string, std::string> &replacements) const;

    // Upper bound on simplification passes; a pass normally settles in a handful.
    static constexpr int MaxOptimizePasses = 1000;
    // differentiate refuses an expression whose derivative could exceed this many
    // nodes: the derivative of a product of n factors holds every shorter product,
    // about n^2/2 nodes.
    static constexpr long MaxDerivativeNodes = 1000000;

private:
    // One Cache is handed by reference down each recursion, so every level of one walk works with
    // the same instance.
    struct Cache;

    static double evaluate(const ExpressionTreeNode &node,
                           const std::map<std::string, double> &variables);
    static bool isConstant(const ExpressionTreeNode &node);
    static double getConstantValue(const ExpressionTreeNode &node);
    static ExpressionTreeNode preevaluateVariables(const ExpressionTreeNode &node,
                                                   const std::map<std::string, double> &variables);
    static ExpressionTreeNode precalculateConstantSubexpressions(const ExpressionTreeNode &node,
                                                                 Cache &cache);
    static ExpressionTreeNode substituteSimplerExpression(const ExpressionTreeNode &node,
                                                          Cache &cache);
    // children is a non-const reference, so the rules may modify the children they are given.
    static ExpressionTreeNode applyRules(const ExpressionTreeNode &node,
                                         std::vector<ExpressionTreeNode> &children);
    static ExpressionTreeNode differentiate(const ExpressionTreeNode &node,
                                            const std::string &variable, Cache &cache);
    static ExpressionTreeNode renameNodeVariables(const ExpressionTreeNode &node,
                                                  const std::map<std::string, std::string> &replacements);
    // Takes the tree by value, so it works on its own copy or on a tree moved in by the caller.
    static ExpressionTreeNode simplify(ExpressionTreeNode tree);
    void requireRoot() const;

    ExpressionTreeNode m_rootNode;
};

std::ostream &operator<<(std::ostream &out, const ParsedExpression &expression);

} // namespace LeptonMini
