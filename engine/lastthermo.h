// The engine's last published thermodynamic row, with the input line being executed
// and the newest image name, read in one place.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

class VarnokWrapper;

// What the engine last published: the input line it executes, its newest image and,
// per thermo column, keyword and value of its last row.
struct ThermoRow {
    bool inSetup = false;    // the engine is setting a run up: no row can be read
    std::optional<int> line; // 0-based input line being executed; none without an instance
    QString imageName;       // the newest image file the engine wrote; empty when none
    // The engine's row counter when the row was read; -1 when the engine keeps none.
    qint64 serial = -1;
    // Kept rows only: the row's number in its input, from 1; -1 when the engine gives none.
    qint64 number = -1;
    // The counter had not moved since the reading the caller named: no columns read.
    bool unchanged = false;
    qint64 step = 0;
    QStringList keywords;
    QList<double> values;
    bool isEmpty() const { return keywords.isEmpty(); }
};

// Reads the row under the engine's thermo lock, so that step, keywords and values
// belong together; no columns during set-up and while the engine has none. With the
// serial of an earlier reading as `known`, the columns are read only when the engine
// has published anything since (`unchanged` tells); without `columns` they are not
// read at all. Line and image name are always read.
ThermoRow readLastThermo(VarnokWrapper &wrapper, qint64 known = -1, bool columns = true);

// The thermo rows the engine printed after an earlier reading, oldest first.
struct ThermoRows {
    QList<ThermoRow> rows; // serial, step, keywords and values of each
    // The `after` of the next reading: every row up to it has been read.
    qint64 serial = -1;
    // Rows after the reading named were no longer kept: the reader fell too far behind.
    bool lost = false;
};

// Reads, under the engine's thermo lock, every row it keeps with a serial above
// `after` (-1 for all of them); the lock is left alone when the engine's counter
// still equals `after`.
ThermoRows readThermoRows(VarnokWrapper &wrapper, qint64 after);

// A thermo column value of the engine's type code (0 int32, 2 double, 4 int64) as a
// double; 0 for a missing value or an unknown type.
double thermoValue(const void *data, const int *type);
// The engine's step item, a 64-bit integer; 0 when missing.
qint64 thermoStep(const void *step);
