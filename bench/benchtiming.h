// CPU times and the memory high-water mark for the benchmark programs: figures that
// a busy machine disturbs less than wall time and samples.
#pragma once

#include "bench/benchsupport.h"

#include <QFile>

#include <ctime>

#include <sys/resource.h>

// CPU time of the calling thread, in milliseconds.
inline double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// CPU time of the whole process (every thread, user and system), in seconds.
inline double processCpuSecs()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec)
        + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// Starts the process's resident high-water mark ("VmHWM:") afresh at the present
// resident size; false when the system does not allow it.
inline bool resetPeakResident()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// The machine's load averages ("1.02 0.87 0.55"), for the figures' context.
inline QByteArray benchLoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QByteArrayLiteral("unknown");
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.mid(0, 3).join(' ');
}

// The resident high-water mark since the last reset, in KiB; -1 when unknown.
inline long peakResidentKiB()
{
    return statusKiB("VmHWM:");
}
