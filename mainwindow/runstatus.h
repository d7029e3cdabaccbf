// The figures of the main window's status bar during a run, the variables view and
// the advice after a run that filled the output capture's buffer.
#pragma once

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
    int percent = 0;     // largest chunk in percent of the pipe
    int thermoEvery = 0; // the input's thermo interval
    int thermoTo = 0;    // proposed thermo interval
    int updfreq = 0;     // the update interval in ms
    int updTo = 0;       // proposed update interval
};
BufferAdvice bufferUsageAdvice(double use, int thermoEvery, int updfreq);
