// The engine's last published thermodynamic row, read in one place, and its hand-off
// to the charts.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class VarnokWrapper;

// One thermo row: the step it belongs to and, per column, keyword and value.
struct ThermoRow {
    bool inSetup = false; // the engine is setting a run up: no row can be read
    qint64 step = 0;
    QStringList keywords;
    QList<double> values;
    bool isEmpty() const { return keywords.isEmpty(); }
};

// Reads the row under the engine's thermo lock, so that step, keywords and values
// belong together; an empty row during set-up and while the engine has no columns.
ThermoRow readLastThermo(VarnokWrapper &wrapper);

// A thermo column value of the engine's type code (0 int32, 2 double, 4 int64) as a
// double; 0 for a missing value or an unknown type.
double thermoValue(const void *data, const int *type);
// The engine's step item, a 64-bit integer; 0 when missing.
qint64 thermoStep(const void *step);
// Whether the existing charts still fit the thermo columns (keywords in column order,
// the step column included) and a step that did not go back.
bool chartsFitThermo(const QStringList &chartNames, qint64 lastChartStep, qint64 step,
                     const QStringList &keywords);
