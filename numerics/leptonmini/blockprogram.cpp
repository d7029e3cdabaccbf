/*
 * Compiles expression trees into a flat register program and runs it over many rows at once.
 * compile walks each tree children first, merges nodes with equal id, payload and argument
 * registers, binds variables to row or constant slots by name, and puts every other node in the
 * uniform list, whose inputs never vary by row, or the varying list. evaluate runs the uniform
 * list once, then each block of BlockRows rows through the varying list, and copies the output
 * registers out.
 */
#include "numerics/leptonmini/blockprogram.h"

#include "numerics/leptonmini/exception.h"
#include "numerics/leptonmini/parsedexpression.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>

namespace LeptonMini {

namespace {

using Vars = std::map<std::string, double>;

// What makes two operations interchangeable, beyond their id: the value they
// carry or the name they read. Custom functions are never merged.
std::string payload(const Operation &op, const void *node)
{
    // Doubles are keyed by their bit pattern, so 0.0 and -0.0 stay apart; a custom operation's key
    // is its node's address, unique per node. Other operations give an empty key and merge on id
    // and arguments alone.
    std::string key;
    const auto bits = [&key](double v) {
        char raw[sizeof v];
        std::memcpy(raw, &v, sizeof v);
        key.assign(raw, sizeof raw);
    };
    switch (op.getId()) {
    case Operation::CONSTANT: bits(static_cast<const Operation::Constant &>(op).getValue()); break;
    case Operation::ADD_CONSTANT: bits(static_cast<const Operation::AddConstant &>(op).getValue()); break;
    case Operation::MULTIPLY_CONSTANT: bits(static_cast<const Operation::MultiplyConstant &>(op).getValue()); break;
    case Operation::POWER_CONSTANT: bits(static_cast<const Operation::PowerConstant &>(op).getValue()); break;
    case Operation::VARIABLE: key = op.getName(); break;
    case Operation::CUSTOM: key = std::to_string(reinterpret_cast<std::uintptr_t>(node)); break;
    default: break;
    }
    return key;
}

// run reads this value only for ADD_CONSTANT and MULTIPLY_CONSTANT.
double carriedValue(const Operation &op)
{
    switch (op.getId()) {
    case Operation::CONSTANT: return static_cast<const Operation::Constant &>(op).getValue();
    case Operation::ADD_CONSTANT: return static_cast<const Operation::AddConstant &>(op).getValue();
    case Operation::MULTIPLY_CONSTANT: return static_cast<const Operation::MultiplyConstant &>(op).getValue();
    default: return 0.0;
    }
}

// One operation over len rows. The common operations are written out so that
// the loops run without a virtual call; each computes exactly what its
// Operation::evaluate computes.
void run(const Operation &op, int id, double value, const double *const *a, double *d, std::size_t len)
{
    const double *x = a[0];
    const double *y = a[1]; // only read by operations of two arguments
    switch (id) {
    case Operation::ADD: for (std::size_t r = 0; r < len; ++r) d[r] = x[r] + y[r]; return;
    case Operation::SUBTRACT: for (std::size_t r = 0; r < len; ++r) d[r] = x[r] - y[r]; return;
    case Operation::MULTIPLY: for (std::size_t r = 0; r < len; ++r) d[r] = x[r] * y[r]; return;
    case Operation::DIVIDE: for (std::size_t r = 0; r < len; ++r) d[r] = x[r] / y[r]; return;
    case Operation::NEGATE: for (std::size_t r = 0; r < len; ++r) d[r] = -x[r]; return;
    case Operation::SQUARE: for (std::size_t r = 0; r < len; ++r) d[r] = x[r] * x[r]; return;
    case Operation::CUBE: for (std::size_t r = 0; r < len; ++r) d[r] = x[r] * x[r] * x[r]; return;
    case Operation::RECIPROCAL: for (std::size_t r = 0; r < len; ++r) d[r] = 1.0 / x[r]; return;
    case Operation::ADD_CONSTANT: for (std::size_t r = 0; r < len; ++r) d[r] = x[r] + value; return;
    case Operation::MULTIPLY_CONSTANT: for (std::size_t r = 0; r < len; ++r) d[r] = x[r] * value; return;
    case Operation::EXP: for (std::size_t r = 0; r < len; ++r) d[r] = std::exp(x[r]); return;
    case Operation::LOG: for (std::size_t r = 0; r < len; ++r) d[r] = std::log(x[r]); return;
    case Operation::SQRT: for (std::size_t r = 0; r < len; ++r) d[r] = std::sqrt(x[r]); return;
    case Operation::SIN: for (std::size_t r = 0; r < len; ++r) d[r] = std::sin(x[r]); return;
    case Operation::COS: for (std::size_t r = 0; r < len; ++r) d[r] = std::cos(x[r]); return;
    default: break;
    }
    // Any other operation is evaluated row by row through its own evaluate; the variable map stays
    // empty because compile has already turned every variable into a register.
    static const Vars none;
    const int count = op.getNumArguments();
    double args[BlockProgram::MaxArguments] = {};
    for (std::size_t r = 0; r < len; ++r) {
        for (int c = 0; c < count; ++c)
            args[c] = a[c][r];
        d[r] = op.evaluate(args, none);
    }
}

} // namespace

struct BlockProgram::Cse
{
    // Keyed on argument register numbers: children are merged first, so equal subtrees get equal
    // registers and thus equal keys all the way up.
    std::map<std::tuple<int, std::string, std::vector<int>>, int> seen;
};

BlockProgram::BlockProgram(const std::vector<ParsedExpression> &outputs,
                           const std::vector<std::string> &rowSlots,
                           const std::vector<std::string> &constantSlots)
    : m_rowSlots(rowSlots), m_constantSlots(constantSlots), m_cse(std::make_unique<Cse>())
{
    for (const ParsedExpression &e : outputs)
        m_outputs.push_back(compile(e.getRootNode()));
    // compile reads this table, so it can only run from the constructor.
    m_cse.reset();
}

BlockProgram::~BlockProgram() = default;

int BlockProgram::compile(const ExpressionTreeNode &node)
{
    const Operation &op = node.getOperation();
    const auto &children = node.getChildren();
    if (children.size() > MaxArguments)
        throw Exception("Too many arguments for a block program");
    // Children first, so each instruction follows those of its arguments and both lists run in
    // dependency order.
    std::vector<int> args;
    for (const ExpressionTreeNode &child : children)
        args.push_back(compile(child));
    auto key = std::make_tuple(static_cast<int>(op.getId()), payload(op, &node), args);
    const auto found = m_cse->seen.find(key);
    if (found != m_cse->seen.end())
        return found->second;

    Register reg;
    // A name among the row slots wins over the same name among the constant slots. Variables get a
    // register but no instruction; evaluate reads them straight from the caller's arrays.
    if (op.getId() == Operation::VARIABLE) {
        const std::string name = op.getName();
        const auto row = std::find(m_rowSlots.begin(), m_rowSlots.end(), name);
        const auto constant = std::find(m_constantSlots.begin(), m_constantSlots.end(), name);
        if (row != m_rowSlots.end()) {
            reg.source = Source::RowSlot;
            reg.index = static_cast<int>(row - m_rowSlots.begin());
        } else if (constant != m_constantSlots.end()) {
            reg.source = Source::ConstantSlot;
            reg.index = static_cast<int>(constant - m_constantSlots.begin());
        } else {
            throw Exception("No value specified for variable " + name);
        }
    } else {
        // Varying if any argument is a row slot or varying, so uniform instructions read only
        // constants and uniform registers; an argumentless constant node is uniform.
        const bool varying = std::any_of(args.begin(), args.end(), [this](int a) {
            const Source s = m_registers[static_cast<std::size_t>(a)].source;
            return s == Source::RowSlot || s == Source::Varying;
        });
        reg.source = varying ? Source::Varying : Source::Uniform;
        // index numbers the register within its own buffer; dest below is the register number,
        // mapped back through index in evaluate.
        reg.index = varying ? m_varyingCount++ : m_uniformCount++;
        m_ops.emplace_back(op.clone());
        Instruction in;
        in.op = m_ops.back().get();
        in.id = static_cast<int>(op.getId());
        in.value = carriedValue(op);
        in.args = args;
        in.dest = static_cast<int>(m_registers.size());
        (varying ? m_varying : m_uniform).push_back(in);
    }
    m_registers.push_back(reg);
    const int index = static_cast<int>(m_registers.size()) - 1;
    m_cse->seen.emplace(std::move(key), index);
    return index;
}

void BlockProgram::evaluate(const double *const *rows, const double *constants, std::size_t count,
                            double *const *outputs) const
{
    // Each constant, uniform and varying register owns B consecutive doubles starting at index *
    // B.
    constexpr std::size_t B = BlockRows;
    // Uniform values once, each also spread over a block for the row loops.
    std::vector<double> uniform(static_cast<std::size_t>(m_uniformCount) * B);
    std::vector<double> varying(static_cast<std::size_t>(m_varyingCount) * B);
    const auto slot = [&](int reg) { return static_cast<std::size_t>(m_registers[static_cast<std::size_t>(reg)].index) * B; };
    const auto uniformRow = [&](int reg) { return uniform.data() + slot(reg); };
    const auto varyingRow = [&](int reg) { return varying.data() + slot(reg); };
    std::vector<double> constantRows(m_constantSlots.size() * B);
    for (std::size_t s = 0; s < m_constantSlots.size(); ++s)
        std::fill_n(constantRows.data() + s * B, B, constants[s]);

    // Where a register's values for the rows of the current block start.
    const auto values = [&](int reg, std::size_t begin) -> const double * {
        const Register &r = m_registers[static_cast<std::size_t>(reg)];
        switch (r.source) {
        // Row slots point into the caller's arrays at the block's first row; the other sources
        // point at a block-sized buffer that every block reuses.
        case Source::RowSlot: return rows[r.index] + begin;
        case Source::ConstantSlot: return constantRows.data() + static_cast<std::size_t>(r.index) * B;
        case Source::Uniform: return uniform.data() + static_cast<std::size_t>(r.index) * B;
        case Source::Varying: break;
        }
        return varying.data() + static_cast<std::size_t>(r.index) * B;
    };

    const double *args[MaxArguments] = {};
    for (const Instruction &in : m_uniform) {
        for (std::size_t c = 0; c < in.args.size(); ++c)
            args[c] = values(in.args[c], 0);
        double *dest = uniformRow(in.dest);
        // Spread over the block because varying instructions read B values from each argument.
        run(*in.op, in.id, in.value, args, dest, 1);
        std::fill_n(dest + 1, B - 1, dest[0]);
    }

    // With BlockRows taken as 4 and count 10, blocks start at 0, 4 and 8, the last with len 2.
    // With count 0 no output is written.
    for (std::size_t begin = 0; begin < count; begin += B) {
        const std::size_t len = std::min(B, count - begin);
        for (const Instruction &in : m_varying) {
            for (std::size_t c = 0; c < in.args.size(); ++c)
                args[c] = values(in.args[c], begin);
            // Overwrites this register's buffer for the current block; list order ensures its
            // arguments already hold this block's values.
            run(*in.op, in.id, in.value, args, varyingRow(in.dest), len);
        }
        // Each output array receives count values, taken from whichever source its register names.
        for (std::size_t o = 0; o < m_outputs.size(); ++o)
            std::copy_n(values(m_outputs[o], begin), len, outputs[o] + begin);
    }
}

} // namespace LeptonMini
