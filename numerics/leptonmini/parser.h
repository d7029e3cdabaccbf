#pragma once

#include "numerics/leptonmini/parsedexpression.h"

#include <map>
#include <string>
#include <vector>

namespace LeptonMini {

class CustomFunction;

// One token of an expression text.
class ParseToken
{
public:
    enum Type { Number, Operator, Variable, Function, LeftParen, RightParen, Comma, Whitespace };
    ParseToken(std::string text, Type type) : m_text(std::move(text)), m_type(type) {}
    const std::string &getText() const { return m_text; }
    Type getType() const { return m_type; }

private:
    std::string m_text;
    Type m_type;
};

// Turns expression texts into ParsedExpressions.
class Parser
{
public:
    static ParsedExpression parse(const std::string &expression);
    // The functions are not owned; a name here hides a built-in function of that name.
    static ParsedExpression parse(const std::string &expression,
                                  const std::map<std::string, CustomFunction *> &customFunctions);

    // Deeper nesting (parentheses, function arguments, unary minus, the right-hand
    // side of ^) is refused with a parse error. The operands of a left-associative
    // chain such as a+b+c are not nested: a flat sum of any length within the other
    // limits is fine.
    static constexpr int MaxDepth = 256;
    // Evaluation, simplification and differentiation recurse once per level of the
    // tree, and a long chain builds a tree as deep as it is long: trees deeper than
    // this, or larger (subexpressions can grow a text exponentially), are refused as
    // too large.
    static constexpr int MaxHeight = 4096;
    static constexpr long MaxNodes = 50000;

private:
    struct Parsed;
    using Definitions = std::map<std::string, Parsed>;

    static std::string trim(const std::string &text);
    static std::vector<ParseToken> tokenize(const std::string &text);
    static ParseToken getNextToken(const std::string &text, size_t start);
    static Parsed parsePrecedence(const std::vector<ParseToken> &tokens, size_t &pos,
                                  const std::map<std::string, CustomFunction *> &customFunctions,
                                  const Definitions &subexpressionDefs, int precedence,
                                  int depth);
    static Operation *getOperatorOperation(const std::string &text);
    static Operation *getFunctionOperation(const std::string &text,
                                           const std::map<std::string, CustomFunction *> &customFunctions);
};

} // namespace LeptonMini
