// Engine work the main window asks for, done without a window: restart-file
// inspection, snapshot set-up, the data handed to the outside viewers, the engine's
// style lists and configuration text. Each takes the wrapper of an open instance (and
// the capture where it reads the engine's output) and returns a record; the caller
// asks the user, places views and reports `problem` with its `detail` (rich text).
#pragma once

#include "core/variableentry.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class StdCapture;
class VarnokWrapper;

// ---- engine messages ------------------------------------------------------------

// An engine message that reports a real error (a closed handle is not one).
bool isEngineError(const QString &message);
// Engine text placed in a rich-text box, escaped so that it shows literally.
QString preformattedHtml(const QString &message);

// Deletes every engine variable, the last index first.
void deleteEngineVariables(VarnokWrapper &wrapper);

// ---- runs ----------------------------------------------------------------------------

// Before a run: deletes every engine variable, then defines "gui_run" as the run counter
// and the preset values; the names of values that cannot be passed to the engine.
QStringList presetRunVariables(VarnokWrapper &wrapper, int runCounter,
                               const QList<VariableEntry> &variables);
// Prints a marker through the engine and looks for it in the running capture for a
// moment; empty when the engine's own output reaches the capture, else what is wrong.
QString checkLibraryCapture(VarnokWrapper &wrapper, StdCapture &capture);

// ---- restart-file inspection -------------------------------------------------------

constexpr qint64 LARGE_RESTART_BYTES = 262144000;
bool isLargeRestartFile(qint64 size);
// Estimated extra memory in GB for inspecting a restart file of `size` bytes.
double restartInspectGigabytes(qint64 size);

struct RestartInspection {
    QString infoPath; // the engine's description of the system, when written
    QString dataPath; // a data file of the system, when written
    QString problem;  // empty on success
    QString detail;
    bool ok() const { return problem.isEmpty(); }
};
// Reads the restart file into a cleared instance and writes its description and a
// data file into `scratchDir` (a private folder the caller removes).
RestartInspection inspectRestartFile(VarnokWrapper &wrapper, StdCapture &capture,
                                     const QString &fileName, const QString &scratchDir);

// ---- snapshots ---------------------------------------------------------------------

struct SnapshotSetup {
    QString problem; // empty when a system box exists and the dumps are gone
    QString detail;
    bool ok() const { return problem.isEmpty(); }
};
// Without a system box, runs the set-up part of `buffer` (see snapshotSetupText) in a
// cleared instance; then removes every dump, so that rendering writes no dump files.
SnapshotSetup prepareSnapshot(VarnokWrapper &wrapper, const QString &buffer);

// ---- outside viewers ------------------------------------------------------------------

// A new, empty file with a unique name in `tempDir` for the data handed to an
// outside viewer, named after the buffer (or a default for an unnamed buffer).
// Empty when no file can be created there.
QString reserveViewerDataFile(const QString &tempDir, const QString &currentFile);
// Tcl script that loads `dataPath` into VMD and then deletes the temporary files and
// itself (`loaderPath`).
QByteArray vmdLoaderScript(const QByteArray &dataPath, const QByteArray &loaderPath);

struct ViewerLaunch {
    QStringList arguments; // for the viewer program; empty without a system
    QString problem;       // empty on success
    QString detail;
    bool ok() const { return problem.isEmpty(); }
};
// For "vmd" and "ovito" with a system box: writes the system to a data file in
// `tempDir` (and for VMD a loader script) and returns the viewer's arguments.
ViewerLaunch prepareViewerData(VarnokWrapper &wrapper, const QString &program,
                               const QString &tempDir, const QString &currentFile);

// ---- style lists and configuration -----------------------------------------------------

// The engine's style categories that completion and highlighting use, besides "command".
const QStringList &engineStyleCategories();
struct EngineStyles {
    QStringList commands;               // the engine's own commands, then its command styles
    QHash<QString, QStringList> styles; // per category of engineStyleCategories()
};
EngineStyles readEngineStyles(VarnokWrapper &wrapper);

// The engine's "info config styles" text cut into its general and styles parts; the
// styles part is tidied. Without all three markers `info` is the whole capture.
struct AboutTexts {
    QString info;
    QString config;
};
AboutTexts splitAboutCapture(const QString &capture);
QString tidyStylesText(QString text);
// Captures "info config styles" and splits it.
AboutTexts readEngineConfig(VarnokWrapper &wrapper, StdCapture &capture);
