// The processes of the command a shell without job control runs in the foreground.
#pragma once

#include <QList>

// The descendants of the shell that do not ignore SIGINT, parents before children.
// Without a terminal the shell has no job control: its commands share its process
// group, and what it starts in the background ("&") ignores SIGINT, which tells the
// two apart. Read from /proc; empty when the shell has ended.
QList<qint64> foregroundProcesses(qint64 shellPid);

// Sends the signal to each of the processes; returns how many were signalled.
int signalProcesses(const QList<qint64> &pids, int signal);
