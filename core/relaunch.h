// The relaunch of the program: the process image replaced by a fresh start.
#pragma once

#include <QString>

#include <functional>

class QWidget;

// Replaces the process by a fresh start of the program (settings synced first),
// without options and with the input file as its only argument when one is given;
// returns only on failure.
void relaunchApplication(const QString &inputFile = QString());

// Registers (or, with an empty function, removes) what `owner` must undo before the
// process image is replaced: relaunchApplication runs every cleanup first, so that the
// new program does not start with standard output on a capture pipe that dies with
// this process.
void setRelaunchCleanup(const void *owner, std::function<void()> cleanup);
// Relaunches, or shows an error box and exits with status 1 (returns only when a
// test replaced the exit).
void relaunchOrExit(QWidget *parent, const QString &inputFile = QString());
// Seams for tests: the process-image replacement (execv by default) and the exit
// used by relaunchOrExit (std::exit by default; a replacement must not return).
using RelaunchExecFunc = int (*)(const char *path, char *const argv[]);
using RelaunchExitFunc = void (*)(int status);
extern RelaunchExecFunc relaunchExec;
extern RelaunchExitFunc relaunchExit;
