/*
 * Derives the status-bar texts and figures during a run, the colour of the CPU label, the
 * variables view and the advice on output waiting, and paces the update tick with TickPacer. A run
 * must begin with restart, which sets the base interval, clears the quiet count and the last
 * status time, and starts the clock that next and statusDue then rely on.
 */
#include "mainwindow/runstatus.h"

#include "engine/enginesetup.h"

#include <QtGlobal>

#include <cmath>

QString runStatusText(bool dryRun, int accelerator, int nthreads)
{
    if (dryRun) return QStringLiteral("Checking input with a dry run ...");
    // Only a threaded accelerator with two or more threads names the thread count.
    if (acceleratorIsThreaded(accelerator) && nthreads >= 2)
        return QStringLiteral("Running VARNOK with %1 thread(s)...").arg(nthreads);
    return QStringLiteral("Running VARNOK ...");
}

int runProgress(double cpu, double cpuremain)
{
    // The 1e-10 keeps the divisor non-zero when both times are 0; e.g. 30 s done and 90 s left
    // give 250. Infinite or NaN results give 0, and others are held to 0..1000.
    const double fraction = cpu / (cpuremain + cpu + 1e-10) * 1000.0;
    if (!std::isfinite(fraction)) return 0;
    return qBound(0, int(fraction), 1000);
}

QString cpuUseText(int use)
{
    // Right-aligned in a field of four: 87 reads "  87%CPU".
    return QStringLiteral("%1%CPU").arg(use, 4);
}

int cpuUseState(int use, int nthreads)
{
    // Thresholds scale with threads; for 4 threads, under 100 gives 0, under 200 gives 1, outside
    // 350..450 gives 2, outside 380..420 gives 3, and 380..420 gives 4.
    const int t = nthreads;
    if (25 * t > use) return 0;
    if (50 * t > use) return 1;
    if (use > 100 * t + 50 || use < 100 * t - 50) return 2;
    if (use > 100 * t + 20 || use < 100 * t - 20) return 3;
    return 4;
}

QString cpuStateStyle(int state)
{
    // State 4 and any value outside 0..3 share the green style.
    switch (state) {
    case 0: return QStringLiteral("QLabel {background-color: black; color: white;}");
    case 1: return QStringLiteral("QLabel {background-color: darkblue; color: white;}");
    case 2: return QStringLiteral("QLabel {background-color: firebrick; color: white;}");
    case 3: return QStringLiteral("QLabel {background-color: gold; color: black;}");
    default: return QStringLiteral("QLabel {background-color: forestgreen; color: white;}");
    }
}

QString variablesViewText(const QStringList &variableInfos)
{
    if (variableInfos.isEmpty()) return QStringLiteral("\n  (none)  ");
    // Entries are joined with nothing between them, so each must carry its own line end.
    return QLatin1Char('\n') + variableInfos.join(QString());
}

BufferAdvice bufferUsageAdvice(double use, int thermoEvery, int updfreq)
{
    BufferAdvice advice;
    // The negated test also turns NaN away. The proposal is 1 ms under 10 ms, otherwise a fifth,
    // e.g. 100 gives 20; when the interval already equals it, no advice is given.
    if (!(use > 0.333)) return advice;
    const int n = updfreq < 10 ? 1 : updfreq / 5;
    if (updfreq == n) return advice;
    advice.show = true;
    advice.percent = int(use * 100);
    advice.thermoEvery = thermoEvery;
    // E.g. thermo 100 at use 0.5 gives 5 × 50 = 250; thermo 0 gives 0, so no thermo proposal.
    advice.thermoTo = 5 * int(std::lround(thermoEvery * use));
    advice.thermo = advice.thermoTo > thermoEvery;
    advice.updfreq = updfreq;
    advice.updTo = n;
    return advice;
}

QString bufferAdviceText(const BufferAdvice &advice)
{
    // Without a thermo proposal only the update interval is suggested.
    if (!advice.thermo)
        return QStringLiteral(
                   "<p align=\"justify\">Please consider reducing the amount of output to the "
                   "screen, for example by reducing the data update interval in the "
                   "preferences from %1 to %2, or something similar.</p>")
            .arg(advice.updfreq)
            .arg(advice.updTo);
    return QStringLiteral(
               "<p align=\"justify\">Please consider reducing the amount of output to the "
               "screen, for example by increasing the thermo interval in the input from %1 "
               "to %2, or reducing the data update interval in the preferences from %3 to "
               "%4, or something similar.</p>")
        .arg(advice.thermoEvery)
        .arg(advice.thermoTo)
        .arg(advice.updfreq)
        .arg(advice.updTo);
}

void TickPacer::restart(int baseMs)
{
    // The base is at least 1 ms; a lastStatus of -1 makes the first status check due.
    base = qMax(1, baseMs);
    current = base;
    quiet = 0;
    lastStatus = -1;
    clock.start();
}

int TickPacer::next(bool activity)
{
    if (activity) {
        quiet = 0;
        current = base;
    } else if (++quiet > QUIET_TICKS) {
        current = qMax(base, qMin(2 * current, MAX_MS));
    }
    return current;
}

bool TickPacer::statusDueAt(qint64 nowMs)
{
    // Due at most once every 250 ms on the run's clock; the first call after restart is always
    // due.
    if (lastStatus >= 0 && nowMs - lastStatus < STATUS_MS) return false;
    lastStatus = nowMs;
    return true;
}
