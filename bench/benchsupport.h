// Helpers the benchmark programs share.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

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
