/*
 * Implements the table builders and the three text writers declared in the header. Each writer
 * produces its own header first: a comma-joined names line for CSV, a '#' names line for DAT
 * (after an optional source line), or a YAML keywords list. It then hands every row to appendRows.
 * appendRows loops to the first column's length and formats each cell either with 8 significant
 * digits or exactly, the exact form applying to the leading exactColumns columns.
 */
#include "plotdata/plotdata.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <utility>

bool PlotData::appendRow(const std::vector<double> &row)
{
    if (row.size() != columns.size()) return false;
    for (std::size_t i = 0; i < row.size(); ++i)
        columns[i].push_back(row[i]);
    return true;
}

void PlotData::addColumn(const QString &name, std::vector<double> values)
{
    names.append(name);
    columns.push_back(std::move(values));
}

void PlotData::setColumnNames(const QStringList &newNames)
{
    names = newNames;
    // Every column is replaced by an empty vector, so the table has zero rows afterwards and as
    // many columns as names.
    columns.assign(static_cast<std::size_t>(newNames.size()), std::vector<double>());
}

void PlotData::renameColumns(const QStringList &newNames)
{
    // Surplus new names are ignored and columns past the new list keep their names; for example, 2
    // new names on 3 columns rename only columns 0 and 1.
    const qsizetype n = qMin(newNames.size(), names.size());
    for (qsizetype i = 0; i < n; ++i)
        names[i] = newNames[i];
}

QStringList genericColumnNames(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(QStringLiteral("column%1").arg(i));
    return names;
}

namespace {
QString number(double v)
{
    return QString::number(v, 'g', 8);
}

QString exactNumber(double v)
{
    // 2^63: every whole double below it in magnitude fits a qint64.
    constexpr double LIMIT = 9223372036854775808.0;
    // Whole finite values take the integer branch, so a step of 1000000 is written as plain
    // digits. NaN, infinities, fractions and magnitudes of 2^63 or more fall through to the
    // shortest round-trip form.
    if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < LIMIT)
        return QString::number(qint64(v));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

std::size_t rowCount(const PlotData &data)
{
    return data.columns.empty() ? 0 : data.columns.front().size();
}

// Every row's values joined by the separator, each row wrapped in before/after.
void appendRows(QString &out, const PlotData &data, int exactColumns, QLatin1String sep,
                QLatin1String before, QLatin1String after)
{
    // A negative exactColumns counts as 0, and a count above the column count makes every column
    // exact.
    const std::size_t exact = std::size_t(std::max(exactColumns, 0));
    const std::size_t rows = rowCount(data);
    for (std::size_t r = 0; r < rows; ++r) {
        out += before;
        for (std::size_t c = 0; c < data.columns.size(); ++c) {
            // The separator goes before every value but the first, so no row starts or ends with
            // it.
            if (c) out += sep;
            out += c < exact ? exactNumber(data.columns[c][r]) : number(data.columns[c][r]);
        }
        out += after;
    }
}
} // namespace

QString writePlotCsv(const PlotData &data, int exactColumns)
{
    QString out = data.names.join(QLatin1Char(',')) + QLatin1Char('\n');
    appendRows(out, data, exactColumns, QLatin1String(","), QLatin1String(""), QLatin1String("\n"));
    return out;
}

QString writePlotDat(const PlotData &data, const QString &source, int exactColumns)
{
    QString out;
    if (!source.isEmpty()) out += QStringLiteral("# data from ") + source + QLatin1Char('\n');
    out += QLatin1Char('#');
    for (const QString &name : data.names)
        out += QLatin1Char(' ') + name;
    out += QLatin1Char('\n');
    appendRows(out, data, exactColumns, QLatin1String(" "), QLatin1String(""), QLatin1String("\n"));
    return out;
}

QString writePlotYaml(const PlotData &data, int exactColumns)
{
    QStringList quoted;
    for (const QString &name : data.names)
        quoted.append(QLatin1Char('\'') + name + QLatin1Char('\''));
    QString out = QStringLiteral("---\nkeywords: [") + quoted.join(QLatin1String(", ")) +
                  QStringLiteral("]\ndata:\n");
    // Rows become "  - [v, v, v]" lines under "data:", and the closing "..." ends the YAML
    // document.
    appendRows(out, data, exactColumns, QLatin1String(", "), QLatin1String("  - ["), QLatin1String("]\n"));
    out += QStringLiteral("...\n");
    return out;
}
