/*
 * Finds the thermo rows missing between the last row taken and a new reading's first row, then
 * words them: thermoGapBefore builds the ThermoGap, thermoGapText phrases it and missedRowsNote
 * wraps that phrase in a note.
 */
#include "engine/thermogaps.h"

std::optional<ThermoGap> thermoGapBefore(const std::optional<ThermoRowPlace> &taken,
                                         const ThermoRows &fresh, qint64 thermoEvery)
{
    if (fresh.rows.isEmpty()) return std::nullopt;
    const ThermoRow &next = fresh.rows.first();
    ThermoGap gap;
    gap.beforeStep = next.step;
    if (taken) gap.afterStep = taken->step;
    // Rows are numbered from 1 in their input: before the first taken, none was.
    const qint64 takenNumber = taken ? taken->number : 0;
    // The count stays -1 when the next number is unknown, the taken number is unknown, or the
    // numbers do not increase; taken 5 and next 10 give 4 missing rows.
    if (next.number > 0 && takenNumber >= 0 && next.number > takenNumber)
        gap.count = next.number - takenNumber - 1;
    // A known count of zero means no gap; an unknown count reports one only when the reading says
    // rows were lost.
    if (gap.count >= 0 ? gap.count == 0 : !fresh.lost) return std::nullopt;

    // Rows come at the multiples of the interval, and at the end of a run.
    if (gap.count > 0 && taken && thermoEvery > 0 && taken->step >= 0 && next.step > taken->step) {
        // Taken step 50, next step 100, interval 10: first 60, last 90, four steps, so a count of
        // 4 names them.
        const qint64 first = (taken->step / thermoEvery + 1) * thermoEvery;
        const qint64 last = (next.step - 1) / thermoEvery * thermoEvery;
        if (last >= first && (last - first) / thermoEvery + 1 == gap.count) {
            gap.stepsKnown = true;
            gap.firstStep = first;
            gap.lastStep = last;
        }
    }
    return gap;
}

QString thermoGapText(const ThermoGap &gap)
{
    QString text;
    if (gap.stepsKnown && gap.firstStep == gap.lastStep)
        text = QString("at step %1").arg(gap.firstStep);
    else if (gap.stepsKnown)
        text = QString("from step %1 to step %2").arg(gap.firstStep).arg(gap.lastStep);
    else if (gap.afterStep)
        text = QString("between step %1 and step %2").arg(*gap.afterStep).arg(gap.beforeStep);
    else
        text = QString("before step %1").arg(gap.beforeStep);
    if (gap.count == 1)
        text += " (1 row)";
    else if (gap.count > 1)
        text += QString(" (%1 rows)").arg(gap.count);
    return text;
}

QString missedRowsNote(const ThermoGap &gap)
{
    return "the charts miss thermo rows " + thermoGapText(gap)
        + ": VARNOK printed them faster than they could be taken";
}
