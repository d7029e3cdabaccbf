// Column table of a data file and its error bars.
#pragma once

#include <QStringList>
#include <vector>

// Column-major table: one name and one vector of values per column.
struct PlotData {
    QStringList names;
    std::vector<std::vector<double>> columns;

    // Appends value i to column i; refused (false, nothing changed) when the row's
    // width differs from the column count.
    bool appendRow(const std::vector<double> &row);
    // Appends a named column; no length check.
    void addColumn(const QString &name, std::vector<double> values);
    // Replaces the names and leaves as many empty columns.
    void setColumnNames(const QStringList &newNames);
    // Renames by position as far as both lists reach; values untouched.
    void renameColumns(const QStringList &newNames);
};

// Error bars per data column; an empty vector means no bars for that column.
struct PlotErrors {
    std::vector<std::vector<double>> errUpper;
    std::vector<std::vector<double>> errLower;
};
