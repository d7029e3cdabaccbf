#include "output/shelljobs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>

#include <csignal>
#include <sys/types.h>

namespace {

QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    // /proc files report size 0: read until the end.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The parent of the process from /proc/<pid>/stat; -1 when it is gone. The command
// name may hold blanks and parentheses, so the fields are counted after the last ')'.
qint64 parentOf(const QString &pid)
{
    const QByteArray stat = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // State, then the parent.
    if (fields.size() < 2) return -1;
    bool ok = false;
    const qint64 parent = fields.at(1).toLongLong(&ok);
    return ok ? parent : -1;
}

bool ignoresInterrupt(qint64 pid)
{
    const QByteArray status = readProcFile(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith("SigIgn:")) continue;
        bool ok = false;
        const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && (mask & (quint64(1) << (SIGINT - 1)));
    }
    // A process that is gone needs no signal.
    return true;
}

} // namespace

QList<qint64> foregroundProcesses(qint64 shellPid)
{
    if (shellPid <= 0) return {};
    QMultiHash<qint64, qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok) continue;
        const qint64 parent = parentOf(entry);
        if (parent > 0) children.insert(parent, pid);
    }
    QList<qint64> found;
    QList<qint64> todo = children.values(shellPid);
    while (!todo.isEmpty()) {
        const qint64 pid = todo.takeFirst();
        // What ignores SIGINT was started in the background, and so was all it started.
        if (ignoresInterrupt(pid)) continue;
        found.append(pid);
        todo.append(children.values(pid));
    }
    return found;
}

int signalProcesses(const QList<qint64> &pids, int signal)
{
    int sent = 0;
    for (const qint64 pid : pids)
        if (pid > 0 && ::kill(pid_t(pid), signal) == 0) ++sent;
    return sent;
}
