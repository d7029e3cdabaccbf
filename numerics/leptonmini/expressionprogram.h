#pragma once

#include "numerics/leptonmini/operation.h"

#include <map>
#include <string>
#include <vector>

namespace LeptonMini {

class ParsedExpression;
class ExpressionTreeNode;

// A flat postfix program of an expression, for fast repeated evaluation.
class ExpressionProgram
{
public:
    ExpressionProgram();
    explicit ExpressionProgram(const ParsedExpression &expression);
    ExpressionProgram(const ExpressionProgram &program);
    ExpressionProgram &operator=(const ExpressionProgram &program);
    ~ExpressionProgram();

    double evaluate() const;
    double evaluate(const std::map<std::string, double> &variables) const;
    // Variables bound by position, for evaluating many rows without a look-up by name:
    // the binding holds, per operation, the index into names of the variable it reads
    // (-1 for other operations). Throws, as evaluate would, for a variable that names
    // lacks. The program is not changed, so threads may share it.
    std::vector<int> bindVariables(const std::vector<std::string> &names) const;
    // values[i] is the value of names[i] of the binding.
    double evaluate(const double *values, const std::vector<int> &binding) const;
    int getNumOperations() const { return static_cast<int>(m_operations.size()); }
    const Operation &getOperation(int index) const { return *m_operations[static_cast<size_t>(index)]; }
    void setOperation(int index, Operation *operation);
    int getStackSize() const { return m_stackSize; }

private:
    void buildProgram(const ExpressionTreeNode &node);

    std::vector<Operation *> m_operations;
    // Argument count of each operation, read once instead of per evaluation.
    std::vector<int> m_argCounts;
    int m_stackSize = 0;
};

} // namespace LeptonMini
