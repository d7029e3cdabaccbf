// One render of the snapshot viewer, without a window: the command sequence that has
// the engine write one picture of its current system into the viewer's private
// folder, the repair of the two engine complaints that a second attempt cures, and
// the removal of everything the render created.
#pragma once

#include "snapshot/renderengine.h"
#include "snapshot/renderparams.h"
#include "snapshot/snapshotrecords.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Temporary group of a molecule preview.
extern const QString kPreviewGroup;

// What the viewer asks for.
struct RenderRequest {
    DumpImageParams view;       // viewParams() of the viewer's state
    QString group;              // group to draw
    QString molecule;           // template to preview, "none" for none
    QString dumpId;             // dump ID of the last successful render
    QString folder;             // the viewer's private temporary folder
    QString baseName;           // safe file name stem (see snapshotBaseName)
    bool moleculeFlag = false;  // the engine's "molecule_flag" is 1
};

struct RenderResult {
    bool sent = false;        // false: a run was active and nothing was sent
    DumpImageParams params;   // as gathered for this render
    QString dumpArgs;         // built with the user's SSAO sample count
    QString dumpModify;
    QString dumpId;           // the ID later renders use
    QString error;            // the engine's final message; empty on success
    QString imagePath;        // where the picture was expected
    QImage image;             // null when the file could not be read or the render failed
};

// The complaint in `message` that a second attempt can cure.
struct RetryDecision {
    enum Kind { None, SwitchDumpId, CommModeSingle } kind = None;
    QString dumpId; // for SwitchDumpId
};
RetryDecision retryDecision(const QString &message, const QString &currentDumpId);

// A file name stem that is safe inside the private folder and inside a quoted engine
// argument: the file name of `fileName` with every character other than letters,
// digits, '.', '-' and '_' replaced by '_', and "snapshot" for an empty name or one
// of dots only.
QString snapshotBaseName(const QString &fileName);

// The whole render: guard, optional molecule preview, per-bond compute, at most two
// attempts, the picture read back and every temporary file, group, atom, dump and
// compute removed again. A folder the engine's quoting cannot carry is a render error
// and sends nothing.
RenderResult renderSnapshot(RenderEngine &engine, const RenderRequest &request);

// Removes every file of the private folder.
void removeRenderFiles(const QString &folder);

// Re-centring on a group's centre of mass, as fractions of the box; nullopt when a
// run is active (nothing is sent then). Missing values are 0; z is 0 in 2d.
std::optional<std::array<double, 3>> groupCentre(RenderEngine &engine, const QString &group);
