/*
 * Turns expression text into a tree of Operation nodes. parse cuts off ';'-separated named
 * subexpressions, parses each into a Parsed subtree and stores it by name. It then parses the main
 * text, where a variable token matching a stored name is replaced by a copy of that subtree. Text
 * passes through tokenize, which drops whitespace, and then parsePrecedence, a recursive
 * precedence-climbing parser that reads one operand and then loops over binary operators. Every
 * Parsed carries its height and node count so checkLimits can refuse oversized trees, and any
 * Exception is rethrown with the whole text prefixed.
 */
#include "numerics/leptonmini/parser.h"

#include "numerics/leptonmini/customfunction.h"
#include "numerics/leptonmini/exception.h"

#include <algorithm>
#include <locale>
#include <memory>
#include <sstream>

namespace LeptonMini {

namespace {

// The tables below are indexed by a character's position in this string, so '^' at index 4 maps to
// POWER, precedence 3 and right associativity.
const std::string Operators = "+-*/^";
const Operation::Id OperationId[] = {Operation::ADD, Operation::SUBTRACT, Operation::MULTIPLY,
                                     Operation::DIVIDE, Operation::POWER};
// Unary minus parses its operand at precedence 2, between * and / at 1 and ^ at 3, so -a^b reads
// as -(a^b) and -a*b as (-a)*b.
const int Precedence[] = {0, 0, 1, 1, 3};
const bool LeftAssociative[] = {true, true, true, true, false};
const std::string Digits = "0123456789";

// A fixed character set, unaffected by the locale.
bool isWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isOperator(char c)
{
    return Operators.find(c) != std::string::npos;
}

bool isDigit(char c)
{
    return Digits.find(c) != std::string::npos;
}

Operation *makeOperation(Operation::Id id)
{
    // Any id without a case here falls to the default and throws.
    switch (id) {
    case Operation::ADD: return new Operation::Add();
    case Operation::SUBTRACT: return new Operation::Subtract();
    case Operation::MULTIPLY: return new Operation::Multiply();
    case Operation::DIVIDE: return new Operation::Divide();
    case Operation::POWER: return new Operation::Power();
    case Operation::SQRT: return new Operation::Sqrt();
    case Operation::EXP: return new Operation::Exp();
    case Operation::LOG: return new Operation::Log();
    case Operation::SIN: return new Operation::Sin();
    case Operation::COS: return new Operation::Cos();
    case Operation::SEC: return new Operation::Sec();
    case Operation::CSC: return new Operation::Csc();
    case Operation::TAN: return new Operation::Tan();
    case Operation::COT: return new Operation::Cot();
    case Operation::ASIN: return new Operation::Asin();
    case Operation::ACOS: return new Operation::Acos();
    case Operation::ATAN: return new Operation::Atan();
    case Operation::ATAN2: return new Operation::Atan2();
    case Operation::SINH: return new Operation::Sinh();
    case Operation::COSH: return new Operation::Cosh();
    case Operation::TANH: return new Operation::Tanh();
    case Operation::ERF: return new Operation::Erf();
    case Operation::ERFC: return new Operation::Erfc();
    case Operation::STEP: return new Operation::Step();
    case Operation::DELTA: return new Operation::Delta();
    case Operation::SQUARE: return new Operation::Square();
    case Operation::CUBE: return new Operation::Cube();
    case Operation::RECIPROCAL: return new Operation::Reciprocal();
    case Operation::MIN: return new Operation::Min();
    case Operation::MAX: return new Operation::Max();
    case Operation::ABS: return new Operation::Abs();
    case Operation::FLOOR: return new Operation::Floor();
    case Operation::CEIL: return new Operation::Ceil();
    case Operation::SELECT: return new Operation::Select();
    default: throw Exception("unknown operation");
    }
}

// Builds a node; on failure the operation is released and the exception passed on.
ExpressionTreeNode makeNode(Operation *operation, std::vector<ExpressionTreeNode> &&children)
{
    std::unique_ptr<Operation> owned(operation);
    ExpressionTreeNode node(operation, std::move(children));
    // Released only after the constructor has returned, so the unique_ptr no longer deletes an
    // operation the node now holds.
    owned.release();
    return node;
}

} // namespace

// A parsed subtree with the figures that keep the result within safe limits.
struct Parser::Parsed {
    ExpressionTreeNode node;
    // The defaults describe a single leaf: one level and one node.
    int height = 1;
    long size = 1;
};

namespace {

void checkNesting(int depth)
{
    if (depth > Parser::MaxDepth)
        throw Exception("expression is nested too deeply");
}

void checkLimits(int height, long size)
{
    if (height > Parser::MaxHeight || size > Parser::MaxNodes)
        throw Exception("expression is too large");
}

} // namespace

ParsedExpression Parser::parse(const std::string &expression)
{
    return parse(expression, std::map<std::string, CustomFunction *>());
}

ParsedExpression Parser::parse(const std::string &expression,
                               const std::map<std::string, CustomFunction *> &customFunctions)
{
    try {
        std::string primary = expression;
        std::vector<std::string> subexpressions;
        // Cuts segments off from the last ';' backwards, so subexpressions are stored in reverse
        // text order: for "x; y=z*2; z=3" the list is "z=3", then "y=z*2". Empty segments, such as
        // after a trailing ';', are skipped.
        for (size_t pos = primary.rfind(';'); pos != std::string::npos; pos = primary.rfind(';')) {
            std::string sub = trim(primary.substr(pos + 1));
            if (!sub.empty())
                subexpressions.push_back(sub);
            primary.resize(pos);
        }

        Definitions definitions;
        // Definitions are parsed in that reversed order, so a definition can only use names
        // defined to its right in the text: y sees z, but z could not see y.
        for (const std::string &sub : subexpressions) {
            // Only the first '=' splits name from body, and the name is only trimmed and checked
            // for being empty.
            const size_t equals = sub.find('=');
            if (equals == std::string::npos)
                throw Exception("subexpression does not specify a name");
            const std::string name = trim(sub.substr(0, equals));
            if (name.empty())
                throw Exception("subexpression does not specify a name");
            const std::vector<ParseToken> tokens = tokenize(sub.substr(equals + 1));
            size_t pos = 0;
            Parsed def = parsePrecedence(tokens, pos, customFunctions, definitions, 0, 0);
            if (pos != tokens.size())
                throw Exception("unexpected text at end of subexpression: " + tokens[pos].getText());
            // A repeated name replaces the earlier entry; definitions already parsed keep the copy
            // they took.
            definitions[name] = std::move(def);
        }

        const std::vector<ParseToken> tokens = tokenize(primary);
        size_t pos = 0;
        Parsed result = parsePrecedence(tokens, pos, customFunctions, definitions, 0, 0);
        if (pos != tokens.size())
            throw Exception("unexpected text at end of expression: " + tokens[pos].getText());
        // Height and size have served their purpose; only the tree is kept.
        return ParsedExpression(std::move(result.node));
    } catch (const Exception &e) {
        // Errors from subexpressions and the main text alike get this one prefix; exceptions of
        // other types are not caught and pass through unchanged.
        throw Exception("Parse error in expression \"" + expression + "\": " + e.what());
    }
}

std::string Parser::trim(const std::string &text)
{
    size_t begin = 0;
    while (begin < text.size() && isWhitespace(text[begin]))
        ++begin;
    size_t end = text.size();
    // Text made only of whitespace yields an empty string, since end stops at begin.
    while (end > begin && isWhitespace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

ParseToken Parser::getNextToken(const std::string &text, size_t start)
{
    // Requires start < text.size(). Every branch returns at least one character, so tokenize
    // always advances.
    const char c = text[start];
    if (c == '(')
        return ParseToken("(", ParseToken::LeftParen);
    if (c == ')')
        return ParseToken(")", ParseToken::RightParen);
    if (c == ',')
        return ParseToken(",", ParseToken::Comma);
    if (isOperator(c))
        return ParseToken(std::string(1, c), ParseToken::Operator);
    if (isWhitespace(c)) {
        size_t end = start + 1;
        while (end < text.size() && isWhitespace(text[end]))
            ++end;
        return ParseToken(text.substr(start, end - start), ParseToken::Whitespace);
    }
    if (c == '.' || isDigit(c)) {
        // A number takes at most one '.', one exponent marker and a sign right after it: "1.5e-3"
        // is one token, while "1.2.3" splits into "1.2" and ".3" and fails as unexpected text.
        bool foundDecimal = (c == '.');
        bool foundExp = false;
        size_t end = start + 1;
        for (; end < text.size(); ++end) {
            const char d = text[end];
            if (isDigit(d))
                continue;
            if (d == '.' && !foundDecimal) {
                foundDecimal = true;
                continue;
            }
            if ((d == 'e' || d == 'E') && !foundExp) {
                foundExp = true;
                if (end + 1 < text.size() && (text[end + 1] == '+' || text[end + 1] == '-'))
                    ++end;
                continue;
            }
            break;
        }
        return ParseToken(text.substr(start, end - start), ParseToken::Number);
    }
    // Any other run of characters up to an operator, comma, ')' or whitespace is a name. Reaching
    // '(' first makes it a Function token with the '(' included, as in "sin(". With a space, "sin
    // (x)" gives the variable sin and then fails at the '('.
    for (size_t end = start; end < text.size(); ++end) {
        const char d = text[end];
        if (d == '(')
            return ParseToken(text.substr(start, end - start + 1), ParseToken::Function);
        if (isOperator(d) || d == ',' || d == ')' || isWhitespace(d))
            return ParseToken(text.substr(start, end - start), ParseToken::Variable);
    }
    return ParseToken(text.substr(start), ParseToken::Variable);
}

std::vector<ParseToken> Parser::tokenize(const std::string &text)
{
    std::vector<ParseToken> tokens;
    size_t pos = 0;
    // Whitespace tokens only advance the position and are dropped.
    while (pos < text.size()) {
        ParseToken token = getNextToken(text, pos);
        pos += token.getText().size();
        if (token.getType() != ParseToken::Whitespace)
            tokens.push_back(std::move(token));
    }
    return tokens;
}

Parser::Parsed Parser::parsePrecedence(const std::vector<ParseToken> &tokens, size_t &pos,
                                       const std::map<std::string, CustomFunction *> &customFunctions,
                                       const Definitions &subexpressionDefs, int precedence,
                                       int depth)
{
    // depth grows by one for each parenthesis, function argument, unary minus and right operand.
    // It does not grow along a left-associative chain, which the loop below builds by iteration.
    checkNesting(depth);
    if (pos == tokens.size())
        throw Exception("unexpected end of expression");

    Parsed result;
    const ParseToken &token = tokens[pos];
    switch (token.getType()) {
    case ParseToken::Number: {
        std::istringstream in(token.getText());
        in.imbue(std::locale::classic());
        // A failed or partial extraction leaves what the stream stored (0 for "." or "2e").
        double value = 0.0;
        in >> value;
        result.node = ExpressionTreeNode(new Operation::Constant(value));
        ++pos;
        break;
    }
    case ParseToken::Variable: {
        // A defined name becomes a full copy of its subtree together with its height and size, so
        // every use adds its whole size to the limits checked further up.
        auto def = subexpressionDefs.find(token.getText());
        if (def != subexpressionDefs.end())
            result = def->second;
        else
            result.node = ExpressionTreeNode(new Operation::Variable(token.getText()));
        ++pos;
        break;
    }
    case ParseToken::LeftParen: {
        ++pos;
        // Parentheses add no node: the inner result, with its height and size, becomes this
        // operand unchanged.
        result = parsePrecedence(tokens, pos, customFunctions, subexpressionDefs, 0, depth + 1);
        if (pos == tokens.size() || tokens[pos].getType() != ParseToken::RightParen)
            throw Exception("unbalanced parentheses");
        ++pos;
        break;
    }
    case ParseToken::Function: {
        const std::string &text = token.getText();
        ++pos;
        std::vector<ExpressionTreeNode> args;
        // Starts from the function node itself: size 1, and height 0 until the tallest argument is
        // known.
        int height = 0;
        long size = 1;
        while (true) {
            // At least one argument is required, so "f()" fails here on an unexpected ')' token.
            Parsed arg = parsePrecedence(tokens, pos, customFunctions, subexpressionDefs, 0,
                                         depth + 1);
            height = std::max(height, arg.height);
            size += arg.size;
            // Checked after each argument, so an oversized argument list fails before the rest is
            // parsed.
            checkLimits(height + 1, size);
            args.push_back(std::move(arg.node));
            if (pos < tokens.size() && tokens[pos].getType() == ParseToken::Comma) {
                ++pos;
                continue;
            }
            break;
        }
        if (pos == tokens.size() || tokens[pos].getType() != ParseToken::RightParen)
            throw Exception("unbalanced parentheses");
        ++pos;
        // makeNode frees the operation if building the node fails.
        result.node = makeNode(getFunctionOperation(text, customFunctions), std::move(args));
        result.height = height + 1;
        result.size = size;
        break;
    }
    case ParseToken::Operator:
        // "-" is the only prefix operator; a leading "+" or any other operator is an unexpected
        // token.
        if (token.getText() == "-") {
            ++pos;
            Parsed operand = parsePrecedence(tokens, pos, customFunctions, subexpressionDefs, 2,
                                             depth + 1);
            checkLimits(operand.height + 1, operand.size + 1);
            std::vector<ExpressionTreeNode> args;
            args.push_back(std::move(operand.node));
            result.node = makeNode(new Operation::Negate(), std::move(args));
            result.height = operand.height + 1;
            result.size = operand.size + 1;
            break;
        }
        throw Exception("unexpected token: " + token.getText());
    default:
        throw Exception("unexpected token: " + token.getText());
    }

    // A following operator is taken only if it binds at least as tightly as the caller allows.
    while (pos < tokens.size() && tokens[pos].getType() == ParseToken::Operator) {
        const size_t index = Operators.find(tokens[pos].getText()[0]);
        const int opPrecedence = Precedence[index];
        if (opPrecedence < precedence)
            break;
        const std::string &opText = tokens[pos].getText();
        ++pos;
        // A left-associative operator asks its right side for a higher precedence, so an equal one
        // stops there and is taken by this loop instead: a-b-c becomes (a-b)-c. '^' passes its own
        // precedence, so a^b^c becomes a^(b^c).
        Parsed right = parsePrecedence(tokens, pos, customFunctions, subexpressionDefs,
                                       LeftAssociative[index] ? opPrecedence + 1 : opPrecedence,
                                       depth + 1);
        // For a+b both leaves have height 1 and size 1, giving height 2 and size 3.
        const int height = std::max(result.height, right.height) + 1;
        const long size = result.size + right.size + 1;
        checkLimits(height, size);
        std::vector<ExpressionTreeNode> args;
        args.push_back(std::move(result.node));
        args.push_back(std::move(right.node));
        result.node = makeNode(getOperatorOperation(opText), std::move(args));
        result.height = height;
        result.size = size;
    }
    return result;
}

Operation *Parser::getOperatorOperation(const std::string &text)
{
    // Operator tokens are one character, so the first character finds the table index.
    return makeOperation(OperationId[Operators.find(text[0])]);
}

Operation *Parser::getFunctionOperation(const std::string &text,
                                        const std::map<std::string, CustomFunction *> &customFunctions)
{
    // Built once, thread-safely, and never changed afterwards.
    static const std::map<std::string, Operation::Id> opMap = {
        {"sqrt", Operation::SQRT},   {"exp", Operation::EXP},       {"log", Operation::LOG},
        {"sin", Operation::SIN},     {"cos", Operation::COS},       {"sec", Operation::SEC},
        {"csc", Operation::CSC},     {"tan", Operation::TAN},       {"cot", Operation::COT},
        {"asin", Operation::ASIN},   {"acos", Operation::ACOS},     {"atan", Operation::ATAN},
        {"atan2", Operation::ATAN2}, {"sinh", Operation::SINH},     {"cosh", Operation::COSH},
        {"tanh", Operation::TANH},   {"erf", Operation::ERF},       {"erfc", Operation::ERFC},
        {"step", Operation::STEP},   {"delta", Operation::DELTA},   {"square", Operation::SQUARE},
        {"cube", Operation::CUBE},   {"recip", Operation::RECIPROCAL}, {"min", Operation::MIN},
        {"max", Operation::MAX},     {"abs", Operation::ABS},       {"floor", Operation::FLOOR},
        {"ceil", Operation::CEIL},   {"select", Operation::SELECT},
    };
    // Drops the trailing '(' that the tokenizer keeps, so "sin(" is looked up as "sin".
    const std::string name = text.substr(0, text.size() - 1);
    auto custom = customFunctions.find(name);
    // Custom names are checked first and so hide built-ins; each node gets its own clone rather
    // than the caller's pointer.
    if (custom != customFunctions.end())
        return new Operation::Custom(name, custom->second->clone());
    auto builtin = opMap.find(name);
    if (builtin != opMap.end())
        return makeOperation(builtin->second);
    throw Exception("unknown function: " + name);
}

} // namespace LeptonMini
