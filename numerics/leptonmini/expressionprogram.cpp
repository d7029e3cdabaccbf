#include "numerics/leptonmini/expressionprogram.h"

#include "numerics/leptonmini/exception.h"
#include "numerics/leptonmini/parsedexpression.h"

#include <algorithm>
#include <array>

namespace LeptonMini {

ExpressionProgram::ExpressionProgram() = default;

ExpressionProgram::ExpressionProgram(const ParsedExpression &expression)
{
    try {
        buildProgram(expression.getRootNode());
    } catch (...) {
        for (Operation *op : m_operations)
            delete op;
        throw;
    }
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
    Operation *&slot = m_operations[static_cast<size_t>(index)];
    delete slot;
    slot = operation;
    m_argCounts[static_cast<size_t>(index)] = operation->getNumArguments();
}

double ExpressionProgram::evaluate() const
{
    return evaluate(std::map<std::string, double>());
}

double ExpressionProgram::evaluate(const std::map<std::string, double> &variables) const
{
    if (m_operations.empty())
        throw Exception("Evaluating an empty program");
    // Short programs use a buffer on the stack, so that a row costs no allocation.
    std::array<double, 64> small;
    std::vector<double> large;
    const size_t size = static_cast<size_t>(m_stackSize) + 1;
    double *stack;
    if (size <= small.size()) {
        std::fill(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(size), 0.0);
        stack = small.data();
    } else {
        large.assign(size, 0.0);
        stack = large.data();
    }
    const size_t count = m_operations.size();
    size_t p = static_cast<size_t>(m_stackSize);
    for (size_t i = 0; i < count; ++i) {
        const double value = m_operations[i]->evaluate(stack + p, variables);
        p = p + static_cast<size_t>(m_argCounts[i]) - 1;
        stack[p] = value;
    }
    return stack[m_stackSize - 1];
}

} // namespace LeptonMini
