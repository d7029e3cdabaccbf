// Parses, simplifies, differentiates and evaluates arbitrary text: every input must give
// a value or a LeptonMini::Exception, and the compiled program must agree with the tree.
// The same text also goes through the column-reference rewriting.
#include "numerics/compiledexpression.h"
#include "numerics/leptonmini/leptonmini.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

using namespace LeptonMini;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

long countNodes(const ExpressionTreeNode &node, std::set<std::string> &variables)
{
    if (node.getOperation().getId() == Operation::VARIABLE)
        variables.insert(node.getOperation().getName());
    long n = 1;
    for (const auto &child : node.getChildren())
        n += countNodes(child, variables);
    return n;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The tree and its program give identical bits for the same values.
void compareWithProgram(const ParsedExpression &e, const std::map<std::string, double> &vars)
{
    const double tree = e.evaluate(vars);
    const double program = e.createProgram().evaluate(vars);
    check(sameBits(tree, program));
}

// The column-reference layer in front of the parser: a rewritten expression holds no
// braces and one variable per distinct reference; renaming a column to itself is a no-op.
void checkColumnRefs(const std::string &text)
{
    const QString expression = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    const QStringList names{QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("x:y"),
                            QStringLiteral("%1")};
    const ColumnRefExpr refs = substituteColumnRefs(expression, names);
    if (refs.ok) {
        check(refs.error.isEmpty());
        check(!refs.expression.contains(QLatin1Char('{')) && !refs.expression.contains(QLatin1Char('}')));
        for (int i = 0; i < refs.refs.size(); ++i) {
            check(refs.refs[i].column >= 0 && refs.refs[i].column < names.size());
            check(refs.refs[i].variable == QStringLiteral("_col%1_").arg(i));
        }
    } else {
        check(!refs.error.isEmpty());
    }
    check(renameColumnRefs(expression, QStringLiteral("a"), QStringLiteral("a")) == expression);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    checkColumnRefs(text);
    ParsedExpression parsed;
    try {
        parsed = Parser::parse(text);
    } catch (const Exception &e) {
        check(std::strncmp(e.what(), "Parse error in expression \"", 27) == 0);
        return 0;
    }

    std::set<std::string> names;
    const long nodes = countNodes(parsed.getRootNode(), names);
    check(nodes <= Parser::MaxNodes);
    std::map<std::string, double> vars;
    double value = 0.5;
    for (const std::string &name : names) {
        vars[name] = value;
        value = -1.7 * value + 0.3;
    }

    // Every variable has a value, so nothing below may throw.
    try {
        compareWithProgram(parsed, vars);
        const ParsedExpression optimized = parsed.optimize();
        compareWithProgram(optimized, vars);
        // Derivatives of huge trees are legitimately huge; keep the fuzzer fast.
        if (nodes <= 2000) {
            const std::string variable = names.empty() ? std::string("x") : *names.begin();
            const ParsedExpression derivative = optimized.differentiate(variable).optimize();
            compareWithProgram(derivative, vars);
        }
        if (!names.empty()) {
            // With a variable missing, evaluation must throw the library's exception.
            std::map<std::string, double> partial = vars;
            partial.erase(partial.begin());
            try {
                parsed.evaluate(partial);
                std::abort();
            } catch (const Exception &e) {
                check(std::strncmp(e.what(), "No value specified for variable ", 32) == 0);
            }
        }
    } catch (const Exception &) {
        std::abort();
    }
    return 0;
}
