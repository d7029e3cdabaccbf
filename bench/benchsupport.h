// Helpers the benchmark programs share.
#pragma once

#include "core/constants.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

// A memory figure of this process from /proc/self/status ("VmRSS:", "VmHWM:", ...)
// in KiB; -1 when it cannot be read.
inline long statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    return -1;
}

// A script of `lines` lines repeating a block of typical input: set-up, continuations,
// variables, comments, quoting.
inline QString makeScript(int lines)
{
    const QStringList block{
        "# block %1: set-up",
        "units metal",
        "variable t%1 index 300 400 500",
        "variable e%1 equal ${t%1}*0.5+v_t%1",
        "region r%1 block 0 ${t%1} 0 10 0 10 units box",
        "group g%1 region r%1",
        "pair_style hybrid lj/cut 2.5 &",
        "    morse 3.0",
        "pair_coeff * * lj/cut 1.0 1.0 # epsilon sigma",
        "fix f%1 g%1 nve",
        "compute c%1 all temp",
        "dump d%1 all image 100 img%1.png type type axes yes 0.8 0.02 bond atom 0.5 red",
        "print \"\"\"temperature ${t%1}",
        "   done\"\"\"",
        "thermo_style custom step temp c_c%1 f_f%1",
        "run 1000",
    };
    QString text;
    for (int i = 0; i < lines; ++i) {
        const QString &line = block.at(i % block.size());
        text += (line.contains(QLatin1String("%1")) ? line.arg(i / block.size()) : line) + QLatin1Char('\n');
    }
    return text;
}

// An input whose cost is its thermo output: one atom without forces, one row of
// `columns` values after the step per step, for `rows` steps.
inline QString floodInput(long rows, int columns = 5)
{
    QString style = QStringLiteral("thermo_style custom step");
    const QStringList kinds{"temp", "pe", "ke", "etotal", "press"};
    for (int i = 0; i < columns; ++i) style += QLatin1Char(' ') + kinds.at(i % kinds.size());
    return QString("units lj\n"
                   "region box block 0 4 0 4 0 4 units box\n"
                   "create_box 1 box\n"
                   "create_atoms 1 single 1 1 1 units box\n"
                   "mass 1 1.0\n"
                   "pair_style zero 2.5\n"
                   "pair_coeff * *\n"
                   "velocity all set 0.1 0 0\n"
                   "fix 1 all nve\n"
                   "%1\n"
                   "thermo 1\n"
                   "run %2\n")
        .arg(style)
        .arg(rows);
}

// The settings a benchmarked run starts from: a 10 ms update interval, the given
// accelerator and thread count, no input check before the run.
inline void storeRunSettings(int accelerator, int threads)
{
    QSettings settings;
    settings.setValue(Keys::UPDFREQ, 10);
    settings.setValue(Keys::ACCELERATOR, accelerator);
    settings.setValue(Keys::NTHREADS, threads);
    settings.setValue(Keys::LINTCHECK, false);
}

// The median of a few timings (0 for none).
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
