/*
 * Declares the operation types that make up expression tree nodes. Each operation names itself,
 * reports a fixed id and argument count, copies itself, evaluates from an array of already
 * computed argument values, and builds a derivative node from its children and their derivatives.
 * A macro stamps out the operations that carry no data. The constant, variable, custom-function
 * and constant-operand operations are written out by hand because they hold a value, a name or a
 * function. Equality starts from the id alone, so the operations that hold data override the
 * inequality test, and the tree code clones operations into each new node and dispatches on getId
 * to pick rewrite rules.
 */
#pragma once

#include "numerics/leptonmini/customfunction.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace LeptonMini {

// Only declared here: the differentiate signatures return and take it by value, which a member
// function declaration allows for an incomplete type.
class ExpressionTreeNode;

// One operation of an expression tree: its evaluation rule and its derivative rule.
class Operation
{
public:
    // Values are fixed: tables and stored programs rely on the numbering.
    enum Id {
        // getId returns one of these, and the rewrite rules and derivative bound in the expression
        // code switch on them, so an added operation needs an id here as well as a class.
        CONSTANT, VARIABLE, CUSTOM, ADD, SUBTRACT, MULTIPLY, DIVIDE, POWER, NEGATE, SQRT,
        EXP, LOG, SIN, COS, SEC, CSC, TAN, COT, ASIN, ACOS, ATAN, ATAN2, SINH, COSH, TANH,
        ERF, ERFC, STEP, DELTA, SQUARE, CUBE, RECIPROCAL, ADD_CONSTANT, MULTIPLY_CONSTANT,
        POWER_CONSTANT, MIN, MAX, ABS, FLOOR, CEIL, SELECT
    };

    // Virtual so that an operation can be deleted through an Operation pointer.
    virtual ~Operation() = default;
    // For Constant and the constant-operand operations the name carries the value, e.g.
    // AddConstant(2.5) gives "2.5+"; Negate and Subtract share "-" and are told apart by id and
    // argument count.
    virtual std::string getName() const = 0;
    virtual Id getId() const = 0;
    // Custom takes this from its function; the others return a fixed count, 0 for the leaves.
    virtual int getNumArguments() const = 0;
    // Returns a new heap object that the caller takes; the expression code hands it straight to a
    // new tree node, so each rebuilt tree gets its own operations.
    virtual Operation *clone() const = 0;
    // args points at the already evaluated values of the children, in child order; variables maps
    // names to values for the operations that read them.
    virtual double evaluate(const double *args,
                            const std::map<std::string, double> &variables) const = 0;
    // childDerivs is taken by value so that callers can hand the derivatives over.
    virtual ExpressionTreeNode differentiate(const std::vector<ExpressionTreeNode> &children,
                                             std::vector<ExpressionTreeNode> childDerivs,
                                             const std::string &variable) const = 0;
    // False unless overridden; Add, Subtract, Multiply, Divide, Power and PowerConstant override
    // it.
    virtual bool isInfixOperator() const { return false; }
    // True only for Add and Multiply; tree comparison in the expression code then accepts their
    // two children in either order, so x+y matches y+x.
    virtual bool isSymmetric() const { return false; }
    // Compares ids only, which is enough for the data-free operations; those holding a value, a
    // name or a function override it.
    virtual bool operator!=(const Operation &op) const { return op.getId() != getId(); }
    // Defined through operator!= so that an override of the inequality changes equality as well.
    virtual bool operator==(const Operation &op) const { return !(*this != op); }

    // Declared as nested classes so that each can be defined below as Operation::Name after the
    // base is complete.
    class Constant;
    class Variable;
    class Custom;
    class Add;
    class Subtract;
    class Multiply;
    class Divide;
    class Power;
    class Negate;
    class Sqrt;
    class Exp;
    class Log;
    class Sin;
    class Cos;
    class Sec;
    class Csc;
    class Tan;
    class Cot;
    class Asin;
    class Acos;
    class Atan;
    class Atan2;
    class Sinh;
    class Cosh;
    class Tanh;
    class Erf;
    class Erfc;
    class Step;
    class Delta;
    class Square;
    class Cube;
    class Reciprocal;
    class AddConstant;
    class MultiplyConstant;
    class PowerConstant;
    class Min;
    class Max;
    class Abs;
    class Floor;
    class Ceil;
    class Select;
};

// Formats a number the way the operation names show it (six significant digits).
std::string formatNumber(double value);

// Declares a stateless operation class; its evaluate and differentiate live in operation.cpp.
#define LEPTONMINI_STATELESS_OP(Cls, IdValue, Name, NArgs, Extra)                               \
    class Operation::Cls : public Operation                                                     \
    {                                                                                           \
    public:                                                                                     \
        std::string getName() const override { return Name; }                                  \
        Id getId() const override { return IdValue; }                                           \
        int getNumArguments() const override { return NArgs; }                                 \
        Operation *clone() const override { return new Cls(); }                                 \
        double evaluate(const double *args,                                                     \
                        const std::map<std::string, double> &variables) const override;         \
        ExpressionTreeNode differentiate(const std::vector<ExpressionTreeNode> &children,       \
                                         std::vector<ExpressionTreeNode> childDerivs,    \
                                         const std::string &variable) const override;           \
        Extra                                                                                   \
    };

// Passed as the Extra argument of the macro; this and the symmetric variant are spliced into the
// generated class body.
#define LEPTONMINI_INFIX bool isInfixOperator() const override { return true; }
#define LEPTONMINI_INFIX_SYMMETRIC                                                              \
    bool isInfixOperator() const override { return true; }                                      \
    bool isSymmetric() const override { return true; }

// Select is the only three-argument operation in this list; the three macros are undefined after
// the list so they do not leak into files that include this header.
LEPTONMINI_STATELESS_OP(Add, ADD, "+", 2, LEPTONMINI_INFIX_SYMMETRIC)
LEPTONMINI_STATELESS_OP(Subtract, SUBTRACT, "-", 2, LEPTONMINI_INFIX)
LEPTONMINI_STATELESS_OP(Multiply, MULTIPLY, "*", 2, LEPTONMINI_INFIX_SYMMETRIC)
LEPTONMINI_STATELESS_OP(Divide, DIVIDE, "/", 2, LEPTONMINI_INFIX)
LEPTONMINI_STATELESS_OP(Power, POWER, "^", 2, LEPTONMINI_INFIX)
LEPTONMINI_STATELESS_OP(Negate, NEGATE, "-", 1, )
LEPTONMINI_STATELESS_OP(Sqrt, SQRT, "sqrt", 1, )
LEPTONMINI_STATELESS_OP(Exp, EXP, "exp", 1, )
LEPTONMINI_STATELESS_OP(Log, LOG, "log", 1, )
LEPTONMINI_STATELESS_OP(Sin, SIN, "sin", 1, )
LEPTONMINI_STATELESS_OP(Cos, COS, "cos", 1, )
LEPTONMINI_STATELESS_OP(Sec, SEC, "sec", 1, )
LEPTONMINI_STATELESS_OP(Csc, CSC, "csc", 1, )
LEPTONMINI_STATELESS_OP(Tan, TAN, "tan", 1, )
LEPTONMINI_STATELESS_OP(Cot, COT, "cot", 1, )
LEPTONMINI_STATELESS_OP(Asin, ASIN, "asin", 1, )
LEPTONMINI_STATELESS_OP(Acos, ACOS, "acos", 1, )
LEPTONMINI_STATELESS_OP(Atan, ATAN, "atan", 1, )
LEPTONMINI_STATELESS_OP(Atan2, ATAN2, "atan2", 2, )
LEPTONMINI_STATELESS_OP(Sinh, SINH, "sinh", 1, )
LEPTONMINI_STATELESS_OP(Cosh, COSH, "cosh", 1, )
LEPTONMINI_STATELESS_OP(Tanh, TANH, "tanh", 1, )
LEPTONMINI_STATELESS_OP(Erf, ERF, "erf", 1, )
LEPTONMINI_STATELESS_OP(Erfc, ERFC, "erfc", 1, )
LEPTONMINI_STATELESS_OP(Step, STEP, "step", 1, )
LEPTONMINI_STATELESS_OP(Delta, DELTA, "delta", 1, )
LEPTONMINI_STATELESS_OP(Square, SQUARE, "square", 1, )
LEPTONMINI_STATELESS_OP(Cube, CUBE, "cube", 1, )
LEPTONMINI_STATELESS_OP(Reciprocal, RECIPROCAL, "recip", 1, )
LEPTONMINI_STATELESS_OP(Min, MIN, "min", 2, )
LEPTONMINI_STATELESS_OP(Max, MAX, "max", 2, )
LEPTONMINI_STATELESS_OP(Abs, ABS, "abs", 1, )
LEPTONMINI_STATELESS_OP(Floor, FLOOR, "floor", 1, )
LEPTONMINI_STATELESS_OP(Ceil, CEIL, "ceil", 1, )
LEPTONMINI_STATELESS_OP(Select, SELECT, "select", 3, )

#undef LEPTONMINI_STATELESS_OP
#undef LEPTONMINI_INFIX
#undef LEPTONMINI_INFIX_SYMMETRIC

class Operation::Constant : public Operation
{
public:
    // explicit, so a double is never turned into an operation by accident.
    explicit Constant(double value) : m_value(value) {}
    // Printed through formatNumber, so the name shows at most six significant digits while m_value
    // keeps full precision.
    std::string getName() const override { return formatNumber(m_value); }
    Id getId() const override { return CONSTANT; }
    int getNumArguments() const override { return 0; }
    Operation *clone() const override { return new Constant(m_value); }
    // Ignores both arguments: a constant has no children and reads no variables.
    double evaluate(const double *, const std::map<std::string, double> &) const override
    {
        return m_value;
    }
    ExpressionTreeNode differentiate(const std::vector<ExpressionTreeNode> &children,
                                     std::vector<ExpressionTreeNode> childDerivs,
                                     const std::string &variable) const override;
    // Overridden because the base test compares ids only and would treat all constants as equal.
    bool operator!=(const Operation &op) const override;
    // The expression code reads this through a static_cast only after checking the id is CONSTANT.
    double getValue() const { return m_value; }

private:
    double m_value;
};

class Operation::Variable : public Operation
{
public:
    explicit Variable(const std::string &name) : m_name(name) {}
    // getName is the key the expression code looks up in a variables map, so renaming builds a new
    // Variable rather than changing this one.
    std::string getName() const override { return m_name; }
    Id getId() const override { return VARIABLE; }
    int getNumArguments() const override { return 0; }
    Operation *clone() const override { return new Variable(m_name); }
    double evaluate(const double *args,
                    const std::map<std::string, double> &variables) const override;
    ExpressionTreeNode differentiate(const std::vector<ExpressionTreeNode> &children,
                                     std::vector<ExpressionTreeNode> childDerivs,
                                     const std::string &variable) const override;
    // Overridden because the base compares ids only, which would make every variable equal to
    // every other.
    bool operator!=(const Operation &op) const override;

private:
    std::string m_name;
};

class Operation::Custom : public Operation
{
public:
    // Takes ownership of the function.
    Custom(const std::string &name, CustomFunction *function);
    // The derivative of `base` with respect to its argument `derivIndex`.
    Custom(const Custom &base, int derivIndex);
    // Written out because the unique_ptr member deletes the implicit copy constructor; clone
    // relies on it, and assignment stays deleted.
    Custom(const Custom &other);
    Custom &operator=(const Custom &) = delete;
    std::string getName() const override { return m_name; }
    Id getId() const override { return CUSTOM; }
    // Delegates to the owned function, so the count is whatever that function reports.
    int getNumArguments() const override { return m_function->getNumArguments(); }
    Operation *clone() const override { return new Custom(*this); }
    double evaluate(const double *args,
                    const std::map<std::string, double> &variables) const override;
    ExpressionTreeNode differentiate(const std::vector<ExpressionTreeNode> &children,
                                     std::vector<ExpressionTreeNode> childDerivs,
                                     const std::string &variable) const override;
    bool operator!=(const Operation &op) const override;
    bool isDerivative() const { return m_isDerivative; }
    const std::vector<int> &getDerivOrder() const { return m_derivOrder; }
    const CustomFunction &getFunction() const { return *m_function; }

private:
    std::string m_name;
    // Sole owner of the function; it is freed together with this operation.
    std::unique_ptr<CustomFunction> m_function;
    bool m_isDerivative = false;
    std::vector<int> m_derivOrder;
};

class Operation::AddConstant : public Operation
{
public:
    explicit AddConstant(double value) : m_value(value) {}
    std::string getName() const override { return formatNumber(m_value) + "+"; }
    Id getId() const override { return ADD_CONSTANT; }
    int getNumArguments() const override { return 1; }
    Operation *clone() const override { return new AddConstant(m_value); }
    double evaluate(const double *args, const std::map<std::string, double> &) const override
    {
        // A one-child node computing child + value; the rewrite rules produce it from x+c, and
        // from x-c with the value stored as -c.
        return args[0] + m_value;
    }
    ExpressionTreeNode differentiate(const std::vector<ExpressionTreeNode> &children,
                                     std::vector<ExpressionTreeNode> childDerivs,
                                     const std::string &variable) const override;
    bool operator!=(const Operation &op) const override;
    double getValue() const { return m_value; }

private:
    double m_value;
};

class Operation::MultiplyConstant : public Operation
{
public:
    explicit MultiplyConstant(double value) : m_value(value) {}
    std::string getName() const override { return formatNumber(m_value) + "*"; }
    Id getId() const override { return MULTIPLY_CONSTANT; }
    int getNumArguments() const override { return 1; }
    Operation *clone() const override { return new MultiplyConstant(m_value); }
    double evaluate(const double *args, const std::map<std::string, double> &) const override
    {
        // Computes child times value; the rewrites merge chains into one, e.g. 2*(3*x) becomes
        // MultiplyConstant(6) over x.
        return args[0] * m_value;
    }
    ExpressionTreeNode differentiate(const std::vector<ExpressionTreeNode> &children,
                                     std::vector<ExpressionTreeNode> childDerivs,
                                     const std::string &variable) const override;
    bool operator!=(const Operation &op) const override;
    double getValue() const { return m_value; }

private:
    double m_value;
};

class Operation::PowerConstant : public Operation
{
public:
    explicit PowerConstant(double value);
    // The sign comes first, so an exponent of 2.5 gives "^2.5".
    std::string getName() const override { return "^" + formatNumber(m_value); }
    Id getId() const override { return POWER_CONSTANT; }
    int getNumArguments() const override { return 1; }
    Operation *clone() const override { return new PowerConstant(m_value); }
    double evaluate(const double *args,
                    const std::map<std::string, double> &variables) const override;
    ExpressionTreeNode differentiate(const std::vector<ExpressionTreeNode> &children,
                                     std::vector<ExpressionTreeNode> childDerivs,
                                     const std::string &variable) const override;
    bool operator!=(const Operation &op) const override;
    // The only constant-operand operation that reports itself as infix.
    bool isInfixOperator() const override { return true; }
    // Read by the expression code, for example when comparing trees, after checking the id is
    // POWER_CONSTANT.
    double getValue() const { return m_value; }

private:
    double m_value;
    int m_intValue;
    bool m_isIntPower;
};

} // namespace LeptonMini
