// Evaluation rate of compiled expression programs against evaluating the tree directly
// (the baseline), for a short model and a 30-node expression.
#include "numerics/leptonmini/leptonmini.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

using namespace LeptonMini;

namespace {

// Counts the node plus all its descendants, recursively, so a leaf counts as 1.
long countNodes(const ExpressionTreeNode &node)
{
    long n = 1;
    for (const auto &child : node.getChildren())
        n += countNodes(child);
    return n;
}

double rate(long evaluations, const std::function<double(long)> &body, double &checksum)
{
    const auto start = std::chrono::steady_clock::now();
    double sum = 0.0;
    for (long i = 0; i < evaluations; ++i)
        sum += body(i);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // Adding the sum to the printed checksum makes every evaluation's result observable output.
    checksum += sum;
    // Evaluations per wall-clock second, e.g. 10,000,000 evaluations in 2 s gives 5e6.
    return evaluations / elapsed.count();
}

void run(const char *label, const std::string &text, long evaluations)
{
    const ParsedExpression expr = Parser::parse(text).optimize();
    const ExpressionProgram program = expr.createProgram();
    std::map<std::string, double> vars{{"a", 1.5}, {"b", 0.7}, {"c", 0.2}, {"x", 0.0}, {"y", 0.3}};
    // The reference lets each lambda change x in the map in place before evaluating.
    double &x = vars["x"];
    double checksum = 0.0;
    // x advances 1e-7 per call, from 0 to just under 1.0 at ten million, so both timings see the
    // same inputs.
    const double tree = rate(evaluations, [&](long i) { x = 1e-7 * i; return expr.evaluate(vars); }, checksum);
    const double prog = rate(evaluations, [&](long i) { x = 1e-7 * i; return program.evaluate(vars); }, checksum);
    std::printf("%-12s %3ld nodes: tree (baseline) %.3g evals/s, program %.3g evals/s, speed-up %.2fx  [checksum %g]\n",
                label, countNodes(expr.getRootNode()), tree, prog, prog / tree, checksum);
}

} // namespace

int main(int argc, char **argv)
{
    // An optional first argument sets the evaluation count; the default is ten million.
    const long evaluations = argc > 1 ? std::atol(argv[1]) : 10000000L;
    run("model", "a*exp(-b*x)+c", evaluations);
    run("30 nodes", "sin(a*x)*cos(y) + exp(-b*x^2)/(c+y) - log(1+x*x)*sqrt(y) + atan2(y, x)",
        evaluations);
    return 0;
}
