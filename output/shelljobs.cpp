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

struct ProcStat {
    qint64 parent = -1;
    quint64 started = 0;
};

// The parent and start time of the process from /proc/<pid>/stat; parent -1 when it is
// gone. The command name may hold blanks and parentheses, so the fields are counted
// after the last ')'.
ProcStat statOf(const QString &pid)
{
    ProcStat result;
    const QByteArray stat = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return result;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // State, then the parent; the start time is the 22nd field of the line, the 20th
    // after the name.
    if (fields.size() < 20) return result;
    bool ok = false;
    const qint64 parent = fields.at(1).toLongLong(&ok);
    if (!ok) return result;
    result.parent = parent;
    result.started = fields.at(19).toULongLong();
    return result;
}

// The process tree below the shell as parent -> children, with each start time.
struct ProcessTree {
    QMultiHash<qint64, qint64> children;
    QHash<qint64, quint64> started;
};

ProcessTree readProcessTree()
{
    ProcessTree tree;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok) continue;
        const ProcStat stat = statOf(entry);
        if (stat.parent <= 0) continue;
        tree.children.insert(stat.parent, pid);
        tree.started.insert(pid, stat.started);
    }
    return tree;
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

namespace {

// The shell's descendants, breadth first; `skip` prunes a process and all it started.
template <class Skip> QList<ProcessStamp> descendants(qint64 shellPid, Skip skip)
{
    if (shellPid <= 0) return {};
    const ProcessTree tree = readProcessTree();
    QList<ProcessStamp> found;
    QList<qint64> todo = tree.children.values(shellPid);
    while (!todo.isEmpty()) {
        const qint64 pid = todo.takeFirst();
        const ProcessStamp stamp{pid, tree.started.value(pid)};
        if (skip(stamp)) continue;
        found.append(stamp);
        todo.append(tree.children.values(pid));
    }
    return found;
}

QList<qint64> pidsOf(const QList<ProcessStamp> &stamps)
{
    QList<qint64> pids;
    for (const ProcessStamp &stamp : stamps) pids.append(stamp.pid);
    return pids;
}

} // namespace

QList<qint64> foregroundProcesses(qint64 shellPid)
{
    // What ignores SIGINT was started in the background, and so was all it started.
    return pidsOf(descendants(shellPid, [](const ProcessStamp &p) { return ignoresInterrupt(p.pid); }));
}

QList<ProcessStamp> shellDescendants(qint64 shellPid)
{
    return descendants(shellPid, [](const ProcessStamp &) { return false; });
}

QList<qint64> commandProcesses(qint64 shellPid, const QList<ProcessStamp> &earlier)
{
    return pidsOf(descendants(shellPid, [&earlier](const ProcessStamp &p) { return earlier.contains(p); }));
}

int signalProcesses(const QList<qint64> &pids, int signal)
{
    int sent = 0;
    for (const qint64 pid : pids)
        if (pid > 0 && ::kill(pid_t(pid), signal) == 0) ++sent;
    return sent;
}
