/*
 * Compiles expression text with the LeptonMini library and handles column references written in
 * braces. substituteColumnRefs scans the text once and checks each {name} or {name:accessor}
 * against the column names. It rewrites each reference as a generated variable _colN_ and reuses
 * one variable for a repeated column and accessor pair. The rewritten text can then go to
 * CompiledExpression, which holds the parsed and executable forms or the error message.
 * columnAccessor reduces a column's values to the constant an accessor names, and renameColumnRefs
 * rewrites the name part inside braces when a column is renamed.
 */
#include "numerics/compiledexpression.h"

#include "numerics/leptonmini/leptonmini.h"

#include <cmath>
#include <exception>
#include <limits>

namespace {

// These are the only accessors allowed after ':'. substituteColumnRefs rejects any other, and
// columnAccessor returns NaN for it.
const QStringList known_accessors = {QStringLiteral("first"), QStringLiteral("last"),
                                     QStringLiteral("min"), QStringLiteral("max"),
                                     QStringLiteral("mean")};

// Name and accessor of a reference text, split at its last ':'.
void splitReference(const QString &ref, QString &name, QString &accessor, bool &hasAccessor)
{
    // The last colon splits, so "a:b:min" gives name "a:b" and accessor "min". "t:" sets
    // hasAccessor with an empty accessor, which substituteColumnRefs then rejects as unknown.
    const int colon = ref.lastIndexOf(QLatin1Char(':'));
    hasAccessor = colon >= 0;
    name = hasAccessor ? ref.left(colon) : ref;
    accessor = hasAccessor ? ref.mid(colon + 1) : QString();
}

// The partly rewritten expression and refs stay in the returned value, so callers must check ok
// before using them.
ColumnRefExpr fail(ColumnRefExpr result, const QString &message)
{
    result.ok = false;
    result.error = message;
    return result;
}

} // namespace

CompiledExpression::CompiledExpression(const QString &text)
{
    try {
        parsed = std::make_unique<LeptonMini::ParsedExpression>(
            LeptonMini::Parser::parse(text.toUtf8().toStdString()).optimize());
        program = std::make_unique<LeptonMini::ExpressionProgram>(parsed->createProgram());
        ok = true;
    } catch (const std::exception &e) {
        // Clearing both keeps the rule that ok is false exactly when program is null. evaluate
        // relies on this rule to throw instead of dereferencing.
        program.reset();
        parsed.reset();
        ok = false;
        error = QString::fromUtf8(e.what());
    }
}

CompiledExpression::~CompiledExpression() = default;

double CompiledExpression::evaluate(const std::map<std::string, double> &variables) const
{
    if (!program)
        throw LeptonMini::Exception("The expression did not compile");
    return program->evaluate(variables);
}

ColumnRefExpr substituteColumnRefs(const QString &expression, const QStringList &names)
{
    ColumnRefExpr result;
    const int n = expression.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = expression.at(i);
        // Every matched '}' is skipped by the jump at the loop's end, so any '}' met here is
        // stray. For example, "a}b" fails.
        if (c == QLatin1Char('}'))
            return fail(result, QStringLiteral("Unmatched '}' in the expression."));
        if (c != QLatin1Char('{')) {
            result.expression += c;
            continue;
        }
        const int close = expression.indexOf(QLatin1Char('}'), i + 1);
        if (close < 0)
            return fail(result, QStringLiteral("Unmatched '{' in the expression."));
        const QString ref = expression.mid(i + 1, close - i - 1);
        // Only a blank reference is rejected. Other references are not trimmed, so "{ x }" looks
        // up the name " x ".
        if (ref.trimmed().isEmpty())
            return fail(result, QStringLiteral("Empty column reference {}."));

        QString name, accessor;
        bool hasAccessor = false;
        splitReference(ref, name, accessor, hasAccessor);
        const int column = names.indexOf(name);
        if (column < 0) {
            // A column named "t:min" is read as column t with accessor min. This error appears
            // only when no plain column t exists.
            if (names.contains(ref))
                return fail(result, QStringLiteral("Column '%1' cannot be referenced because its "
                                                   "name contains ':'; rename the column first.")
                                        .arg(ref));
            // The hint lists only names that can be written inside braces and split back
            // correctly.
            QStringList available;
            for (const QString &candidate : names) {
                if (!candidate.contains(QLatin1Char(':')) && !candidate.contains(QLatin1Char('{'))
                    && !candidate.contains(QLatin1Char('}')))
                    available << QLatin1Char('{') + candidate + QLatin1Char('}');
            }
            const QString hint = available.isEmpty()
                                     ? QStringLiteral("No column can currently be referenced.")
                                     : QStringLiteral("Available: %1").arg(available.join(QStringLiteral(", ")));
            // Both placeholders filled at once, so a '%1' inside the name stays literal.
            return fail(result, QStringLiteral("No column named '%1'.\n%2").arg(name, hint));
        }
        if (hasAccessor && !known_accessors.contains(accessor))
            return fail(result, QStringLiteral("Unknown accessor ':%1' in '{%2}'; one of :first, "
                                               ":last, :min, :max, :mean.")
                                    .arg(accessor, ref));

        // Repeated references share one variable. For "{a}+{a}*{a:max}" the refs are _col0_ for
        // (a, "") and _col1_ for (a, "max"), and the text becomes "_col0_+_col0_*_col1_".
        int index = -1;
        for (int r = 0; r < result.refs.size(); ++r) {
            if (result.refs[r].column == column && result.refs[r].accessor == accessor) {
                index = r;
                break;
            }
        }
        if (index < 0) {
            ColumnRef record;
            record.column = column;
            record.accessor = accessor;
            // Variables are numbered in order of first appearance, from 0.
            record.variable = QStringLiteral("_col%1_").arg(result.refs.size());
            result.refs.append(record);
            index = result.refs.size() - 1;
        }
        result.expression += result.refs[index].variable;
        // The loop's ++i then resumes just past the closing brace.
        i = close;
    }
    result.ok = true;
    return result;
}

double columnAccessor(const std::vector<double> &values, const QString &accessor)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An empty column gives NaN for every accessor, including first and last.
    if (values.empty())
        return nan;
    if (accessor == QLatin1String("first"))
        return values.front();
    if (accessor == QLatin1String("last"))
        return values.back();
    if (accessor == QLatin1String("min")) {
        // Comparisons with NaN are false, so NaN entries after the first are ignored. A NaN first
        // value stays the result.
        double result = values.front();
        for (double v : values)
            if (v < result)
                result = v;
        return result;
    }
    if (accessor == QLatin1String("max")) {
        double result = values.front();
        for (double v : values)
            if (v > result)
                result = v;
        return result;
    }
    if (accessor == QLatin1String("mean")) {
        double sum = 0.0;
        for (double v : values)
            sum += v;
        // The mean of a column holding a NaN or infinite value follows IEEE arithmetic and so is
        // NaN or infinite.
        return sum / static_cast<double>(values.size());
    }
    return nan;
}

QString renameColumnRefs(const QString &expression, const QString &oldName, const QString &newName)
{
    QString output;
    const int n = expression.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = expression.at(i);
        // A '{' with no later '}' is copied literally here, whereas substituteColumnRefs fails on
        // it.
        const int close = c == QLatin1Char('{') ? expression.indexOf(QLatin1Char('}'), i + 1) : -1;
        if (close < 0) {
            output += c;
            continue;
        }
        QString ref = expression.mid(i + 1, close - i - 1);
        QString name, accessor;
        bool hasAccessor = false;
        splitReference(ref, name, accessor, hasAccessor);
        // Only the part before the last colon is compared, and it is a prefix of ref, so replacing
        // that many leading characters keeps the accessor. For example, "{t:max}" with t renamed
        // to time becomes "{time:max}".
        if (name == oldName)
            ref.replace(0, oldName.size(), newName);
        output += QLatin1Char('{') + ref + QLatin1Char('}');
        i = close;
    }
    return output;
}
