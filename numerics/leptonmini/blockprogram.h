#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace LeptonMini {

class ExpressionTreeNode;
class Operation;
class ParsedExpression;

// Several expressions over one set of variables, compiled together for
// evaluation over many rows (a fit's model and its derivatives, a sampled
// curve). Every variable is bound to a slot when the program is built, so no
// name is looked up per row; equal subexpressions are computed once; parts that
// read no per-row slot are computed once per call; and each operation runs over
// a block of rows before the next one starts. The values are those of
// ExpressionProgram::evaluate, bit for bit.
class BlockProgram
{
public:
    static constexpr std::size_t BlockRows = 256;
    static constexpr std::size_t MaxArguments = 8;

    // rowSlots take one value per row, constantSlots one value per call. Throws
    // Exception, as evaluation would, for a variable that neither list names.
    BlockProgram(const std::vector<ParsedExpression> &outputs, const std::vector<std::string> &rowSlots,
                 const std::vector<std::string> &constantSlots);
    ~BlockProgram();
    BlockProgram(const BlockProgram &) = delete;
    BlockProgram &operator=(const BlockProgram &) = delete;

    std::size_t outputCount() const { return m_outputs.size(); }

    // rows[s] holds count values of row slot s, constants[s] the value of constant
    // slot s; outputs[o] receives count values of expression o. Safe to call from
    // several threads at once.
    void evaluate(const double *const *rows, const double *constants, std::size_t count,
                  double *const *outputs) const;

private:
    enum class Source { RowSlot, ConstantSlot, Uniform, Varying };
    struct Register
    {
        Source source = Source::Varying;
        int index = 0; // slot, or position among the uniform or varying registers
    };
    struct Instruction
    {
        const Operation *op = nullptr;
        int id = 0;
        double value = 0.0; // of the operations that carry a constant
        std::vector<int> args;
        int dest = 0;
    };

    int compile(const ExpressionTreeNode &node);

    std::vector<std::unique_ptr<Operation>> m_ops;
    std::vector<Register> m_registers;
    std::vector<Instruction> m_uniform; // run once per call, in order
    std::vector<Instruction> m_varying; // run once per block, in order
    std::vector<int> m_outputs;         // register of each expression
    std::vector<std::string> m_rowSlots, m_constantSlots;
    int m_uniformCount = 0;
    int m_varyingCount = 0;
    struct Cse;
    std::unique_ptr<Cse> m_cse; // only while building
};

} // namespace LeptonMini
