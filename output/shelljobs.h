// The processes of the command a shell without job control runs in the foreground.
#pragma once

#include <QList>

// A process by its id and its start time (clock ticks after boot), so that an id the
// system has reused does not pass for the process that had it.
struct ProcessStamp {
    qint64 pid = 0;
    quint64 started = 0;
    bool operator==(const ProcessStamp &other) const
    {
        return pid == other.pid && started == other.started;
    }
};

// The descendants of the shell that do not ignore SIGINT, parents before children.
// Without a terminal the shell has no job control: its commands share its process
// group, and what it starts in the background ("&") ignores SIGINT, which tells the
// two apart. Read from /proc; empty when the shell has ended.
QList<qint64> foregroundProcesses(qint64 shellPid);

// Every descendant of the shell, parents before children.
QList<ProcessStamp> shellDescendants(qint64 shellPid);

// The descendants of the shell by ancestry alone, whatever their signal dispositions,
// leaving out the processes of `earlier` (taken before the command was sent: the
// background jobs of earlier commands) and what they started.
QList<qint64> commandProcesses(qint64 shellPid, const QList<ProcessStamp> &earlier);

// Sends the signal to each of the processes; returns how many were signalled.
int signalProcesses(const QList<qint64> &pids, int signal);
