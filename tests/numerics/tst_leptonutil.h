// Helpers shared by the expression-library tests: a canonical tree printer that names
// every operation class, so that expected trees can be written down exactly.
#pragma once

#include "numerics/leptonmini/leptonmini.h"

#include <QLocale>
#include <QString>

namespace leptontest {

using namespace LeptonMini;

// Prints the shortest decimal form that reads back as the same double, so expected strings can be
// written as 0.1 or 2.5 rather than with a fixed number of digits.
inline QString num(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

inline const char *className(Operation::Id id)
{
    // The array is indexed directly by the id, so its order must follow Operation::Id exactly, and
    // any id passed must be below its 41 entries.
    static const char *const names[] = {
        "Constant", "Variable", "Custom", "Add", "Subtract", "Multiply", "Divide", "Power",
        "Negate", "Sqrt", "Exp", "Log", "Sin", "Cos", "Sec", "Csc", "Tan", "Cot", "Asin",
        "Acos", "Atan", "Atan2", "Sinh", "Cosh", "Tanh", "Erf", "Erfc", "Step", "Delta",
        "Square", "Cube", "Reciprocal", "AddConstant", "MultiplyConstant", "PowerConstant",
        "Min", "Max", "Abs", "Floor", "Ceil", "Select"};
    return names[id];
}

// Variables print as their name, constants as Constant(v), operations with a value as
// Name(v)(children), the rest as Name(children).
inline QString canon(const ExpressionTreeNode &node)
{
    const Operation &op = node.getOperation();
    QString out;
    // Variables and constants are leaves and return at once. The other cases build only the head
    // and then fall through to append the children. For example, Add over x and 2 prints "Add(x,
    // Constant(2))", and a derivative of a custom function f in x and y prints "Custom(f,
    // d[1,0])(x, y)".
    switch (op.getId()) {
    case Operation::VARIABLE:
        return QString::fromStdString(op.getName());
    case Operation::CONSTANT:
        return QStringLiteral("Constant(%1)").arg(num(static_cast<const Operation::Constant &>(op).getValue()));
    case Operation::ADD_CONSTANT:
        out = QStringLiteral("AddConstant(%1)").arg(num(static_cast<const Operation::AddConstant &>(op).getValue()));
        break;
    case Operation::MULTIPLY_CONSTANT:
        out = QStringLiteral("MultiplyConstant(%1)").arg(num(static_cast<const Operation::MultiplyConstant &>(op).getValue()));
        break;
    case Operation::POWER_CONSTANT:
        out = QStringLiteral("PowerConstant(%1)").arg(num(static_cast<const Operation::PowerConstant &>(op).getValue()));
        break;
    case Operation::CUSTOM: {
        const auto &custom = static_cast<const Operation::Custom &>(op);
        out = QStringLiteral("Custom(%1").arg(QString::fromStdString(op.getName()));
        if (custom.isDerivative()) {
            QStringList orders;
            for (int o : custom.getDerivOrder())
                orders << QString::number(o);
            out += QStringLiteral(", d[%1]").arg(orders.join(QLatin1Char(',')));
        }
        out += QLatin1Char(')');
        break;
    }
    default:
        out = QString::fromLatin1(className(op.getId()));
    }
    QStringList children;
    for (const auto &child : node.getChildren())
        children << canon(child);
    // An operation with no children keeps its bare head, with no empty "()" after it.
    if (!children.isEmpty())
        out += QLatin1Char('(') + children.join(QStringLiteral(", ")) + QLatin1Char(')');
    return out;
}

inline QString canon(const ParsedExpression &expr)
{
    return canon(expr.getRootNode());
}

// Builds leaf nodes, so that expected trees can be assembled by hand and passed through canon.
inline ExpressionTreeNode var(const char *name)
{
    return ExpressionTreeNode(new Operation::Variable(name));
}

inline ExpressionTreeNode cst(double v)
{
    return ExpressionTreeNode(new Operation::Constant(v));
}

// The message of the exception that `f` throws, or "(no exception)".
template<typename F>
QString thrownMessage(F f)
{
    // Only Exception is caught. Any other exception type passes on to the test, and a call that
    // does not throw gives the fixed text below.
    try {
        f();
    } catch (const Exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no exception)");
}

} // namespace leptontest
