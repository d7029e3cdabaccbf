// Column table of a data file, its error bars, and the text writers of the export
// formats. Headless: QtCore only.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Column-major table: one name and one vector of values per column. Builders keep
// names and columns of equal count and all columns of equal length (the row count).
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

// Error bars per data column; an empty vector means no bars for that column. A lower
// vector counts only beside a valid upper one; otherwise the bars are symmetric.
struct PlotErrors {
    std::vector<std::vector<double>> errUpper;
    std::vector<std::vector<double>> errLower;
};

// column1, column2, ... up to count; empty for a count of 0 or less.
QStringList genericColumnNames(int count);

// Text of a table in the export formats. Values are written with 8 significant
// digits, lines end in "\n", names are written unchanged (no quoting). The row count
// is the first column's length: a table that breaks the invariant is not to be written.
// The first `exactColumns` columns (steps) are written exactly instead: whole numbers
// of 64-bit range as integers, other values in the shortest text that reads back as
// the same double.
QString writePlotCsv(const PlotData &data, int exactColumns = 0);
// Whitespace columns under a "# name name ..." header, after "# data from <source>"
// when the source is not empty.
QString writePlotDat(const PlotData &data, const QString &source, int exactColumns = 0);
// The layout of the engine's thermodynamic YAML output: keywords, then list rows.
QString writePlotYaml(const PlotData &data, int exactColumns = 0);
