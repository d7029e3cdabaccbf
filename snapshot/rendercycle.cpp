/*
 * Drives one offscreen render of the engine's current system and reports the outcome as a
 * RenderResult. renderSnapshot sends every engine command in a fixed order. It optionally inserts
 * a preview molecule, creates a per-bond compute, runs up to two dump/run attempts with
 * retryDecision choosing the repair between them, reads the picture back, and then removes the
 * files, atoms, group and compute it created. snapshotBaseName supplies the file stem, and
 * groupCentre is a separate query that uses temporary engine variables.
 */
#include "snapshot/rendercycle.h"

#include "engine/enginecommands.h"
#include "snapshot/dumpimagecommand.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

#include <cmath>

const QString kPreviewGroup = QStringLiteral("imgviewer_tmp_mol");

namespace {

// Passed as the random seed that create_atoms requires.
constexpr int kMoleculeSeed = 312944;
// Replaces a user SSAO count of 0 for the picture actually drawn. The result still reports the
// user's own command.
constexpr int kInteractiveSsaoSamples = 8;
constexpr int kMaxAttempts = 2;

// The engine-side conditional avoids an error when no dump with this ID exists.
QString undumpIfDefined(const QString &id)
{
    return QStringLiteral("if $(is_defined(dump,%1)) then 'undump %1'").arg(id);
}

} // namespace

// A colorscale complaint that names the current ID gives None, because retrying with the same ID
// would fail again. The comm-mode test only runs when the colorscale pattern did not match.
RetryDecision retryDecision(const QString &message, const QString &currentDumpId)
{
    // Compiled once: every render asks.
    static const QRegularExpression colorscale(QStringLiteral("Dump ID (\\S+) for colorscale not found"));
    static const QRegularExpression multi(
        QStringLiteral("Cannot use comm mode multi without multi-style neighbor lists"));
    RetryDecision d;
    const QRegularExpressionMatch m = colorscale.match(message);
    if (m.hasMatch() && m.captured(1) != currentDumpId) {
        d.kind = RetryDecision::SwitchDumpId;
        d.dumpId = m.captured(1);
    } else if (!m.hasMatch() && multi.match(message).hasMatch()) {
        d.kind = RetryDecision::CommModeSingle;
    }
    return d;
}

// For example, "my run (1).data" becomes "my_run__1_.data". A path ending in a separator has an
// empty file name, which matches the dots-only pattern and becomes "snapshot".
QString snapshotBaseName(const QString &fileName)
{
    QString name = QFileInfo(fileName).fileName();
    for (QChar &c : name) {
        const bool safe = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                          c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!safe) c = QLatin1Char('_');
    }
    static const QRegularExpression dotsOnly(QStringLiteral("^\\.*$"));
    if (dotsOnly.match(name).hasMatch()) return QStringLiteral("snapshot");
    return name;
}

void removeRenderFiles(const QString &folder)
{
    // A QDir built from an empty path is the current directory, so without this guard its files
    // would be removed.
    if (folder.isEmpty()) return;
    QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) dir.remove(name);
}

RenderResult renderSnapshot(RenderEngine &engine, const RenderRequest &req)
{
    RenderResult r;
    r.dumpId = req.dumpId;
    // Nothing is sent during an active run, and sent stays false.
    if (engine.isRunning()) return r;
    r.sent = true;
    const QString stem = QDir(req.folder).filePath(req.baseName);
    const QString pattern = quoteForEngine(stem + QLatin1String(".*.ppm"));
    // An empty quoted pattern means the folder cannot be expressed in engine syntax, so the
    // function stops before sending any command.
    if (pattern.isEmpty()) {
        r.error = QStringLiteral("The image folder %1 cannot be named in a VARNOK command.").arg(req.folder);
        return r;
    }

    engine.command(QStringLiteral("timer timeout off"));

    QString group = req.group;
    // The preview atoms are drawn in place of the requested group.
    const bool preview = req.molecule != QLatin1String("none");
    if (preview) {
        const auto c = engine.boxCentre();
        group = kPreviewGroup;
        // No neigh_modify exclude here: clearing it afterwards would also clear the
        // user's own exclusions, and a zero-step run moves no atom.
        engine.command(QStringLiteral("create_atoms 0 single %1 %2 %3 mol %4 %5 group %6 units box")
                           .arg(g6(c[0]), g6(c[1]), g6(c[2]), req.molecule)
                           .arg(kMoleculeSeed)
                           .arg(group));
        engine.command(QStringLiteral("run 0 post no"));
        engine.lastErrorMessage(); // a failed insertion only leaves the picture empty
    }

    engine.command(undumpIfDefined(req.dumpId));

    DumpImageParams view = req.view;
    // A per-bond compute is only built when the bond colour names a bond/local attribute, autobond
    // is off and the system has molecule IDs.
    const bool byValue =
        bondLocalAttrs.contains(view.bondColor) && !view.autobond && req.moleculeFlag;
    // Any earlier compute with this ID is removed first, so the new one uses the current group and
    // attribute.
    engine.command(QStringLiteral("if $(is_defined(compute,%1)) then 'uncompute %1'").arg(bondComputeId));
    if (byValue)
        engine.command(QStringLiteral("compute %1 %2 bond/local %3").arg(bondComputeId, group, view.bondColor));

    r.params = gatherDumpImageParams(view, engine.facts());
    const DumpImageCommand userCmd = buildDumpImageCommand(r.params);
    r.dumpArgs = userCmd.args;
    r.dumpModify = userCmd.modify;
    DumpImageCommand cmd = userCmd;
    // Only the drawn command is rebuilt, while dumpArgs and dumpModify keep the user's SSAO
    // setting.
    if (r.params.ssaoSamples == 0) {
        DumpImageParams interactive = r.params;
        interactive.ssaoSamples = kInteractiveSsaoSamples;
        cmd = buildDumpImageCommand(interactive);
    }

    QString id = req.dumpId;
    QString message;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        // The engine forgets an error at its next command: the first one is kept.
        message.clear();
        const QStringList attemptCommands = {
            QLatin1String("dump ") + id + blank + group + QLatin1String(" image 1 ") + pattern + cmd.args,
            QLatin1String("dump_modify ") + id + QLatin1String(" first yes pad 0") + cmd.modify,
            QStringLiteral("run 0 post no"), QLatin1String("undump ") + id};
        for (const QString &line : attemptCommands) {
            engine.command(line);
            const QString m = engine.lastErrorMessage();
            // Every line is still sent after a failure, so the trailing undump also runs, and only
            // the first error is kept.
            if (message.isEmpty()) message = m;
        }
        // After the last attempt there is nothing left to repair.
        if (attempt == kMaxAttempts) break;
        const RetryDecision retry = retryDecision(message, id);
        // The complaint named a different dump ID. That ID is undumped if it exists, and the next
        // attempt uses it.
        if (retry.kind == RetryDecision::SwitchDumpId) {
            id = retry.dumpId;
            engine.command(undumpIfDefined(id));
        } else if (retry.kind == RetryDecision::CommModeSingle) {
            engine.command(QStringLiteral("comm_modify mode single"));
        } else {
            break;
        }
    }
    // For example, if the request's ID is "a", the engine names "b", and the second attempt
    // succeeds, then later renders use "b". A failure keeps the request's ID.
    if (message.isEmpty()) r.dumpId = id;
    r.error = message;

    // With pad 0, the engine replaces the pattern's "*" with the unpadded step number, so step
    // 1500 gives stem.1500.ppm.
    const auto step = static_cast<long long>(std::trunc(engine.step()));
    r.imagePath = stem + QStringLiteral(".%1.ppm").arg(step);

    if (byValue) engine.command(QLatin1String("uncompute ") + bondComputeId);

    if (message.isEmpty()) {
        // QImageReader then applies any orientation the file records.
        QImageReader reader(r.imagePath);
        reader.setAutoTransform(true);
        r.image = reader.read();
    }

    // Runs after the read, since the image is already in memory, and also after a failed render.
    removeRenderFiles(req.folder);
    if (preview) {
        // The preview atoms and their group are removed only when they were created.
        engine.command(QStringLiteral("delete_atoms group %1 compress no").arg(group));
        engine.command(QStringLiteral("group %1 delete").arg(group));
    }
    return r;
}

// Returns the centre of mass of the group as box fractions. For example, xlo 0, lx 10 and an x
// centre of 2.5 give 0.25.
std::optional<std::array<double, 3>> groupCentre(RenderEngine &engine, const QString &group)
{
    if (engine.isRunning()) return std::nullopt;
    // Deleting first clears any earlier variables of these names. The same text is sent again
    // afterwards so that none remain.
    const QString drop = QStringLiteral("variable VARNOKGUI_CX delete\n"
                                        "variable VARNOKGUI_CY delete\n"
                                        "variable VARNOKGUI_CZ delete\n");
    engine.commandsString(drop + QStringLiteral("variable VARNOKGUI_CX equal (xcm(%1,x)-xlo)/lx\n"
                                                "variable VARNOKGUI_CY equal (xcm(%1,y)-ylo)/ly\n"
                                                "variable VARNOKGUI_CZ equal (xcm(%1,z)-zlo)/lz\n")
                                     .arg(group));
    std::array<double, 3> c = {engine.variable("VARNOKGUI_CX"), engine.variable("VARNOKGUI_CY"),
                               engine.variable("VARNOKGUI_CZ")};
    if (engine.setting("dimension") == 2) c[2] = 0.0;
    engine.commandsString(drop);
    // For example, an empty group can give a non-finite centre, which becomes 0.
    for (double &v : c)
        if (!std::isfinite(v)) v = 0.0;
    return c;
}
