#include "plotdata/plotdata.h"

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
    columns.assign(static_cast<std::size_t>(newNames.size()), std::vector<double>());
}

void PlotData::renameColumns(const QStringList &newNames)
{
    const qsizetype n = qMin(newNames.size(), names.size());
    for (qsizetype i = 0; i < n; ++i)
        names[i] = newNames[i];
}
