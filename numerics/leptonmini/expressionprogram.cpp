/*
 * Flattens an expression tree into a postfix list of cloned operations and runs that list on a
 * value stack. The constructor pushes each node's children in reverse order before the node. As a
 * result, when an operation runs, its arguments lie in ascending slots with args[0] holding the
 * first child. It also caches each argument count and the deepest stack needed. runProgram is the
 * one interpreter: the map-based evaluate asks every operation for its value, while the
 * binding-based evaluate reads variables by position from an array prepared by bindVariables. The
 * program owns its operations through raw pointers, so copies clone them and the destructor
 * deletes them.
 */
#include "numerics/leptonmini/expressionprogram.h"

#include "numerics/leptonmini/exception.h"
#include "numerics/leptonmini/parsedexpression.h"

#include <algorithm>
#include <array>

namespace LeptonMini {

ExpressionProgram::ExpressionProgram() = default;

ExpressionProgram::ExpressionProgram(const ParsedExpression &expression)
{
    // A throwing constructor never runs the destructor, so operations cloned before the failure
    // are deleted here before rethrowing.
    try {
        buildProgram(expression.getRootNode());
    } catch (...) {
        for (Operation *op : m_operations)
            delete op;
        throw;
    }
    // Each operation pushes one value and pops its argument count, so the running total is the
    // stack depth. For example, a+b compiles to b, a, + with depths 1, 2, 1, which gives
    // m_stackSize 2.
    int size = 0;
    m_argCounts.reserve(m_operations.size());
    for (const Operation *op : m_operations) {
        m_argCounts.push_back(op->getNumArguments());
        size += 1 - m_argCounts.back();
        m_stackSize = std::max(m_stackSize, size);
    }
}

ExpressionProgram::ExpressionProgram(const ExpressionProgram &program)
    : m_argCounts(program.m_argCounts), m_stackSize(program.m_stackSize)
{
    m_operations.reserve(program.m_operations.size());
    for (const Operation *op : program.m_operations)
        m_operations.push_back(op->clone());
}

ExpressionProgram &ExpressionProgram::operator=(const ExpressionProgram &program)
{
    if (this == &program)
        return *this;
    // Clones into a fresh vector before deleting the current operations, so a clone that throws
    // leaves this program's operations untouched.
    std::vector<Operation *> operations;
    operations.reserve(program.m_operations.size());
    for (const Operation *op : program.m_operations)
        operations.push_back(op->clone());
    for (Operation *op : m_operations)
        delete op;
    m_operations = std::move(operations);
    m_argCounts = program.m_argCounts;
    m_stackSize = program.m_stackSize;
    return *this;
}

ExpressionProgram::~ExpressionProgram()
{
    for (Operation *op : m_operations)
        delete op;
}

void ExpressionProgram::buildProgram(const ExpressionTreeNode &node)
{
    const auto &children = node.getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        buildProgram(*it);
    m_operations.push_back(node.getOperation().clone());
}

void ExpressionProgram::setOperation(int index, Operation *operation)
{
    // Takes ownership of operation and deletes the one it replaces.
    Operation *&slot = m_operations[static_cast<size_t>(index)];
    delete slot;
    slot = operation;
    m_argCounts[static_cast<size_t>(index)] = operation->getNumArguments();
}

double ExpressionProgram::evaluate() const
{
    // With an empty map, any Variable operation throws.
    return evaluate(std::map<std::string, double>());
}

namespace {

// Runs the postfix program; value(i, args) gives the result of operation i.
template<class Value>
double runProgram(size_t count, int stackSize, const std::vector<int> &argCounts, Value value)
{
    if (count == 0)
        throw Exception("Evaluating an empty program");
    // Short programs use a buffer on the stack, so that a row costs no allocation.
    std::array<double, 64> small;
    std::vector<double> large;
    // The extra slot keeps the starting position p = stackSize inside the buffer; zero-argument
    // operations receive their unused args pointer there.
    const size_t size = static_cast<size_t>(stackSize) + 1;
    double *stack;
    if (size <= small.size()) {
        std::fill(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(size), 0.0);
        stack = small.data();
    } else {
        large.assign(size, 0.0);
        stack = large.data();
    }
    // The stack grows downward: an operation reads its arguments from stack[p] upward, then p
    // moves by argCount - 1 and the result overwrites the last argument's slot. For b, a, +: p
    // goes 2→1 (b), then 1→0 (a); + then reads stack[0]=a and stack[1]=b, p returns to 1, and
    // stack[1] holds a+b, which is stack[stackSize-1].
    size_t p = static_cast<size_t>(stackSize);
    for (size_t i = 0; i < count; ++i) {
        const double result = value(i, stack + p);
        p = p + static_cast<size_t>(argCounts[i]) - 1;
        stack[p] = result;
    }
    return stack[stackSize - 1];
}

} // namespace

double ExpressionProgram::evaluate(const std::map<std::string, double> &variables) const
{
    return runProgram(m_operations.size(), m_stackSize, m_argCounts,
                      [&](size_t i, const double *args) { return m_operations[i]->evaluate(args, variables); });
}

std::vector<int> ExpressionProgram::bindVariables(const std::vector<std::string> &names) const
{
    // Non-variable operations keep -1, and a name listed twice binds to its first position.
    std::vector<int> binding(m_operations.size(), -1);
    for (size_t i = 0; i < m_operations.size(); ++i) {
        if (m_operations[i]->getId() != Operation::VARIABLE)
            continue;
        const std::string name = m_operations[i]->getName();
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end())
            throw Exception("No value specified for variable " + name);
        binding[i] = static_cast<int>(found - names.begin());
    }
    return binding;
}

double ExpressionProgram::evaluate(const double *values, const std::vector<int> &binding) const
{
    if (binding.size() != m_operations.size())
        throw Exception("Variable binding does not match the program");
    // Operations with slot -1 are evaluated against an empty map, so a Variable left unbound in a
    // hand-made binding would throw.
    static const std::map<std::string, double> none;
    return runProgram(m_operations.size(), m_stackSize, m_argCounts, [&](size_t i, const double *args) {
        const int slot = binding[i];
        return slot >= 0 ? values[slot] : m_operations[i]->evaluate(args, none);
    });
}

} // namespace LeptonMini
