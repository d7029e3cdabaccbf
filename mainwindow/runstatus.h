// The figures of the main window's status bar during a run, the variables view, the
// advice after a run that made the engine wait on the output capture, and the pace
// of the update tick.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

QString runStatusText(bool dryRun, int accelerator, int nthreads);
// Progress in thousandths from the elapsed and estimated remaining seconds.
int runProgress(double cpu, double cpuremain);
QString cpuUseText(int use);
// Colour state 0..4 of the CPU label for a CPU use in percent and a thread count.
int cpuUseState(int use, int nthreads);
QString cpuStateStyle(int state);
// The variables view: one line per engine variable, "(none)" without any.
QString variablesViewText(const QStringList &variableInfos);

struct BufferAdvice {
    bool show = false;
    int percent = 0;     // share of the run in percent that the engine waited on the capture
    int thermoEvery = 0; // the input's thermo interval
    int thermoTo = 0;    // proposed thermo interval
    bool thermo = false; // whether a larger thermo interval is proposed at all
    int updfreq = 0;     // the update interval in ms
    int updTo = 0;       // proposed update interval
};
// The thermo interval is proposed only where the proposal is larger than the input's
// (an input without thermo output has interval 0, which no factor raises).
BufferAdvice bufferUsageAdvice(double use, int thermoEvery, int updfreq);
// The box's informative text for advice that is shown.
QString bufferAdviceText(const BufferAdvice &advice);

// The pace of a run's update tick. Every tick takes the captured output and looks at
// the engine's row counter; the status figures (progress, CPU use, variables) follow a
// few times a second; after a few ticks in which nothing arrived the interval doubles
// up to a ceiling, and anything new brings it back to the base interval.
class TickPacer
{
public:
    static constexpr int STATUS_MS = 250;
    static constexpr int QUIET_TICKS = 5;
    static constexpr int MAX_MS = 100;

    // A new run with the user's update interval; the first tick shows the status.
    void restart(int baseMs);
    // The interval for the next tick after one that did or did not see anything new.
    int next(bool activity);
    // Whether the status figures are due at `nowMs` of the run's clock (then counted as
    // shown); statusDue() reads the clock started by restart.
    bool statusDueAt(qint64 nowMs);
    bool statusDue() { return statusDueAt(clock.isValid() ? clock.elapsed() : 0); }
    int interval() const { return current; }

private:
    QElapsedTimer clock;
    int base = 10;
    int current = 10;
    int quiet = 0;
    qint64 lastStatus = -1;
};
