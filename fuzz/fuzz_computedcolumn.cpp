// Any expression over a small table through the computed-column evaluation: it
// fails with a message and no values, or gives one value per row, and each value is
// what the expression program gives for that row with its variables looked up by
// name. Guards the binding of variables by position against the named evaluation.
#include "fuzzsupport.h"
#include "numerics/compiledexpression.h"
#include "plotdata/plotimport.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace {

bool sameValue(double a, double b)
{
    return (a != a && b != b) || std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 512) return 0;
    static const PlotData table = [] {
        PlotData d;
        d.names = QStringList{"a", "b", "c d", "x:y"};
        d.columns = {{0, 1, -2, 1e300, 0.5}, {3, 0, -0, -1e-300, 2}, {1, 1, 1, 1, 1}, {5, 4, 3, 2, 1}};
        return d;
    }();
    const QString expression = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    std::vector<double> values{42.0};
    const QString error = evaluateColumn(table, expression, values, SumExecution::Sequential);
    if (!error.isEmpty()) {
        FUZZ_ASSERT(values.size() <= 5);
        return 0;
    }
    FUZZ_ASSERT(values.size() == 5);

    const ColumnRefExpr rewritten = substituteColumnRefs(expression, table.names);
    FUZZ_ASSERT(rewritten.ok);
    const CompiledExpression compiled(rewritten.expression);
    FUZZ_ASSERT(compiled.ok);
    for (std::size_t r = 0; r < values.size(); ++r) {
        std::map<std::string, double> vars{{"row", double(r)}};
        for (const ColumnRef &ref : rewritten.refs) {
            const std::vector<double> &col = table.columns[std::size_t(ref.column)];
            vars[ref.variable.toStdString()] = ref.accessor.isEmpty() ? col[r] : columnAccessor(col, ref.accessor);
        }
        FUZZ_ASSERT(sameValue(values[r], compiled.evaluate(vars)));
    }
    return 0;
}
