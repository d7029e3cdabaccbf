#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace LeptonMini {
class ExpressionProgram;
class ParsedExpression;
}

// One distinct column reference of an expression.
struct ColumnRef {
    int column = -1;   // index into the names given to substituteColumnRefs
    QString accessor;  // empty: the value in the current row
    QString variable;  // "_col<n>_", the name that stands for it in the rewritten text
};

struct ColumnRefExpr {
    bool ok = false;
    QString error;
    QString expression;
    QList<ColumnRef> refs;
};

// An expression parsed, simplified and compiled once for evaluation per row.
class CompiledExpression
{
public:
    explicit CompiledExpression(const QString &text);
    ~CompiledExpression();
    CompiledExpression(const CompiledExpression &) = delete;
    CompiledExpression &operator=(const CompiledExpression &) = delete;

    // Only when ok; throws the library's exception for a missing variable.
    double evaluate(const std::map<std::string, double> &variables) const;

    std::unique_ptr<LeptonMini::ExpressionProgram> program;
    // The simplified expression the program was made from (only when ok), for
    // compiling it otherwise (a block program over many rows).
    std::unique_ptr<LeptonMini::ParsedExpression> parsed;
    bool ok = false;
    QString error;
};

// Checks the {name} and {name:accessor} references against the column names and
// rewrites each into a plain variable name.
ColumnRefExpr substituteColumnRefs(const QString &expression, const QStringList &names);

// The per-column constant of an accessor (first, last, min, max, mean); NaN otherwise.
double columnAccessor(const std::vector<double> &values, const QString &accessor);

// Points every reference to oldName at newName, keeping accessors.
QString renameColumnRefs(const QString &expression, const QString &oldName, const QString &newName);
