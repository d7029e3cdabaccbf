// The thermo rows a reader of the engine's kept rows missed: when it falls too far
// behind, the engine lets the oldest go, and the charts lack them. Named from what a
// reading returns, for the output view's notes and the chart exports' warning.
#pragma once

#include "engine/lastthermo.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// Where a taken row sits: its number in the input (-1 when the engine numbers none)
// and its step.
struct ThermoRowPlace {
    qint64 number = -1;
    qint64 step = 0;
};

// One run of missing rows, between the row taken last and the first of a reading.
struct ThermoGap {
    qint64 count = -1; // rows missing; -1 when the engine's row numbers cannot tell
    // The missing rows are exactly the thermo interval's steps from firstStep to lastStep.
    bool stepsKnown = false;
    qint64 firstStep = 0;
    qint64 lastStep = 0;
    std::optional<qint64> afterStep; // the row taken before the gap; none at a run's start
    qint64 beforeStep = 0;           // the first row taken after it
};

// The gap before the first row of `fresh`, or none. `taken` is the last row taken from
// the run so far (none before its first). The row numbers give the count; the steps
// are named only when the thermo interval's steps between the two taken rows (of
// `thermoEvery`, 0 when unknown) are exactly that many, so that a header, a new run
// or another interval in between leaves the count and the bounding steps instead.
// Without row numbers the engine's "lost" decides and nothing is counted.
std::optional<ThermoGap> thermoGapBefore(const std::optional<ThermoRowPlace> &taken,
                                         const ThermoRows &fresh, qint64 thermoEvery);

// "from step 60 to step 90 (4 rows)", "at step 60 (1 row)", "between step 50 and step
// 150 (10 rows)", "before step 3617 (3617 rows)", or without a count "before step 3617".
QString thermoGapText(const ThermoGap &gap);
// The output view's note for one gap.
QString missedRowsNote(const ThermoGap &gap);
