// Window-free pieces of the run road: the commands sent to the engine around a run,
// quoting for the engine's input language, the status-bar figures, the thermo
// hand-off to the charts and the files handed to outside viewers.
#pragma once

#include "editor/inputscanner.h"
#include "editor/inputvariables.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// ---- quoting -------------------------------------------------------------------

// `text` as one word of an engine command, enclosed in a quote it does not contain:
// single quotes first (no variable substitution inside), then triple double quotes,
// then double quotes. Empty when no quote fits or the text holds a line break.
QString quoteForEngine(const QString &text);
// A user's value text for an index variable: blank-separated words stay separate
// values and words the user quoted properly stay as typed; a bare word holding a
// quote or "#" is quoted so it cannot open a string or start a comment. Empty when
// some word cannot be quoted.
QString engineValueWords(const QString &value);

// ---- commands before and around a run --------------------------------------------

// Entries whose values a run predefines: a plain variable name and a value that is
// not blank.
bool isPresetEntry(const VariableEntry &entry);
// "gui_run" and the names of the preset entries, in list order.
QStringList presetVariableNames(const QList<VariableEntry> &variables);
// "variable gui_run index N", then one definition per preset entry. Entries whose
// values cannot be quoted are left out and named in `skipped`.
QStringList presetVariableCommands(int runCounter, const QList<VariableEntry> &variables,
                                   QStringList *skipped = nullptr);
// One delete command per name, the last index first so earlier indexes stay valid.
QStringList deleteVariableCommands(const QStringList &namesInIndexOrder);
QString extendRunCommands(int steps);
QString extendRunSeparator(int steps);
// Engine commands naming a file; empty when the path cannot be quoted.
QString writeRestartCommand(const QString &path);
QString readRestartCommand(const QString &path);
QString writeDataCommand(const QString &path, const QString &options = QString());

// ---- status bar ------------------------------------------------------------------

QString runStatusText(bool dryRun, int accelerator, int nthreads);
// Progress in thousandths from the elapsed and estimated remaining seconds.
int runProgress(double cpu, double cpuremain);
QString cpuUseText(int use);
// Colour state 0..4 of the CPU label for a CPU use in percent and a thread count.
int cpuUseState(int use, int nthreads);
QString cpuStateStyle(int state);
// The variables view: one line per engine variable, "(none)" without any.
QString variablesViewText(const QStringList &variableInfos);

// ---- end of a run ------------------------------------------------------------------

// An engine message that reports a real error (a closed handle is not one).
bool isEngineError(const QString &message);
// Engine text placed in a rich-text box, escaped so that it shows literally.
QString preformattedHtml(const QString &message);

struct BufferAdvice {
    bool show = false;
    int percent = 0;     // largest chunk in percent of the pipe
    int thermoEvery = 0; // the input's thermo interval
    int thermoTo = 0;    // proposed thermo interval
    int updfreq = 0;     // the update interval in ms
    int updTo = 0;       // proposed update interval
};
BufferAdvice bufferUsageAdvice(double use, int thermoEvery, int updfreq);

// ---- thermo hand-off -----------------------------------------------------------------

// A thermo column value of the engine's type code (0 int32, 2 double, 4 int64) as a
// double; 0 for a missing value or an unknown type.
double thermoValue(const void *data, const int *type);
// The engine's step item, a 64-bit integer; 0 when missing.
qint64 thermoStep(const void *step);
// Whether the existing charts still fit the thermo columns (keywords in column order,
// the step column included) and a step that did not go back.
bool chartsFitThermo(const QStringList &chartNames, qint64 lastChartStep, qint64 step,
                     const QStringList &keywords);

// ---- input check -------------------------------------------------------------------

QString lintDialogText(const QList<LintIssue> &issues, bool askToRun);
// Line (1-based) of the first error, 0 when there is none.
int firstErrorLine(const QList<LintIssue> &issues);

// ---- restart files, snapshots and outside viewers ----------------------------------

constexpr qint64 LARGE_RESTART_BYTES = 262144000;
bool isLargeRestartFile(qint64 size);
// Estimated extra memory in GB for inspecting a restart file of `size` bytes.
double restartInspectGigabytes(qint64 size);

// The buffer up to the line before its first run or minimize command, followed by a
// zero-step run; empty when the buffer has no such line.
QString snapshotSetupText(const QString &buffer);

// A new, empty file with a unique name in `tempDir` for the data handed to an
// outside viewer, named after the buffer (or a default for an unnamed buffer).
// Empty when no file can be created there.
QString reserveViewerDataFile(const QString &tempDir, const QString &currentFile);
// Tcl script that loads `dataPath` into VMD and then deletes the temporary files and
// itself (`loaderPath`).
QByteArray vmdLoaderScript(const QByteArray &dataPath, const QByteArray &loaderPath);
