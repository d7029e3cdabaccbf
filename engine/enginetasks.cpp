/*
 * Drives an open engine instance through VarnokWrapper for the window's tasks: inspecting a
 * restart file, preparing a snapshot, writing data for VMD or OVITO, and reading style lists and
 * configuration text. Most steps send a command and then read lastErrorMessage, which
 * isEngineError filters. Failures are reported through the problem and detail fields of the
 * returned record. Steps that need a fresh system go through sendToClearedInstance.
 * prepareViewerData removes the temporary files it made when writing the data fails.
 */
#include "engine/enginetasks.h"

#include "core/outputsilencer.h"
#include "engine/enginecommands.h"
#include "engine/commandoutput.h"
#include "engine/stdcapture.h"
#include "engine/varnokwrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace {

void replaceRepeatedly(QString &text, const QString &from, const QString &to)
{
    // Each search starts over from the front, so a replacement that forms a new match is replaced
    // too: six newlines become four, then two. Every call here replaces with a shorter text, so
    // the loop ends.
    for (int pos = text.indexOf(from); pos >= 0; pos = text.indexOf(from))
        text.replace(pos, from.size(), to);
}

void executeSilently(VarnokWrapper &wrapper, const QString &command)
{
    ScopedStdoutSilencer silenced;
    wrapper.command(command);
}

// Starts over from an empty instance (no system, no variables) and hands `text` to
// `send`, one command or a script, with standard output silenced throughout.
void sendToClearedInstance(VarnokWrapper &wrapper, void (VarnokWrapper::*send)(const QString &),
                           const QString &text)
{
    ScopedStdoutSilencer silenced;
    wrapper.command("clear");
    deleteEngineVariables(wrapper);
    (wrapper.*send)(text);
}

} // namespace

bool isEngineError(const QString &message)
{
    // Empty means no error, and a closed-handle message is not counted either, so callers carry on
    // as on success.
    return !message.isEmpty() && !message.contains(QStringLiteral("Invalid VARNOK handle"));
}

QString preformattedHtml(const QString &message)
{
    return QStringLiteral("<p><pre>%1</pre></p>").arg(message.toHtmlEscaped());
}

void deleteEngineVariables(VarnokWrapper &wrapper)
{
    for (const QString &command : deleteVariableCommands(wrapper.idNames("variable")))
        wrapper.command(command);
}

QStringList presetRunVariables(VarnokWrapper &wrapper, int runCounter,
                               const QList<VariableEntry> &variables)
{
    // Deleting first means a variable from an earlier run never survives into this one.
    deleteEngineVariables(wrapper);
    QStringList skipped;
    for (const QString &command : presetVariableCommands(runCounter, variables, &skipped))
        wrapper.command(command);
    return skipped;
}

QString checkLibraryCapture(VarnokWrapper &wrapper, StdCapture &capture)
{
    static const char *const marker = "__VGUI_LIBCAP__";
    wrapper.command(QStringLiteral("print \"%1\"").arg(QLatin1String(marker)));
    std::string seen;
    for (int i = 0; i < 100; ++i) {
        // Chunks are collected because the marker may be split across two reads; with up to 100
        // tries and 1 ms sleeps, the failure text comes only after at least about 100 ms.
        seen += capture.getChunk();
        if (seen.find(marker) != std::string::npos) return QString();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return QStringLiteral("the library's own output does not reach the capture although the "
                          "executable's does; loaded library: (linked into the executable)");
}

bool isLargeRestartFile(qint64 size)
{
    return size > LARGE_RESTART_BYTES;
}

double restartInspectGigabytes(qint64 size)
{
    // size times 2 to the power -27, that is size / 134217728: a file of 262144000 bytes gives
    // about 1.95.
    return std::ldexp(double(size), -27);
}

RestartInspection inspectRestartFile(VarnokWrapper &wrapper, StdCapture &capture,
                                     const QString &fileName, const QString &scratchDir)
{
    RestartInspection result;
    const QString readCommand = readRestartCommand(fileName);
    // An empty command means readRestartCommand could not express the name, so the engine is not
    // touched.
    if (readCommand.isEmpty()) {
        result.problem = "Cannot read restart file " + fileName + ":";
        result.detail = "The file name cannot be passed to VARNOK.";
        return result;
    }
    sendToClearedInstance(wrapper, &VarnokWrapper::command, readCommand);
    const QString readError = wrapper.lastErrorMessage();
    if (isEngineError(readError)) {
        result.problem = "Cannot read restart file " + fileName + ":";
        result.detail = preformattedHtml(readError);
        return result;
    }

    const QByteArray description = capturedCommandOutput(wrapper, capture, "info system group compute fix");

    const QString shortName = QFileInfo(fileName).fileName();
    const QString infoPath = QDir(scratchDir).filePath(shortName + ".info.log");
    QFile infoFile(infoPath);
    // A failed open, a short write or a failed flush all count as failure; the error text then
    // comes from the same file object.
    if (!infoFile.open(QIODevice::WriteOnly) || infoFile.write(description) != description.size()
        || !infoFile.flush()) {
        result.problem = "Cannot inspect restart file " + fileName + ":";
        result.detail =
            "The temporary file " + infoPath + " cannot be written: " + infoFile.errorString();
        return result;
    }
    infoFile.close();
    // Set before the data step, so that when writing the data file fails the record still names
    // the description already written.
    result.infoPath = infoPath;

    // A zero-step run; when it reports that a KSpace style is required, a zero KSpace style is set
    // before the data file is written.
    executeSilently(wrapper, "run 0 post no");
    if (wrapper.lastErrorMessage().contains("requires a KSpace style"))
        executeSilently(wrapper, "kspace_style zero 1.0e-6");

    const QString dataPath = QDir(scratchDir).filePath(shortName + ".tmp.data");
    executeSilently(wrapper, writeDataCommand(dataPath, "pair ij noinit"));
    const QString dataError = wrapper.lastErrorMessage();
    if (isEngineError(dataError)) {
        result.problem = "Cannot write a data file from restart file " + fileName + ":";
        result.detail = preformattedHtml(dataError);
        return result;
    }
    result.dataPath = dataPath;
    return result;
}

SnapshotSetup prepareSnapshot(VarnokWrapper &wrapper, const QString &buffer)
{
    SnapshotSetup result;
    // box_exist 0 means no system box. Then the set-up text of the buffer runs in a cleared
    // instance, and an empty set-up text goes straight to the second check.
    if (wrapper.extractSetting("box_exist") == 0) {
        const QString setup = snapshotSetupText(buffer);
        if (!setup.isEmpty()) {
            sendToClearedInstance(wrapper, &VarnokWrapper::commandsString, setup);
            const QString message = wrapper.lastErrorMessage();
            if (isEngineError(message)) {
                result.problem = "VARNOK failed to create the image:";
                result.detail = "<br><code>" + message.toHtmlEscaped() + "</code>";
                return result;
            }
        }
        // Checked again because the set-up text may run without error yet create no box.
        if (wrapper.extractSetting("box_exist") == 0) {
            result.problem = "Cannot create snapshot image from an input not creating a system box";
            return result;
        }
    }
    ScopedStdoutSilencer silenced;
    for (const QString &dump : wrapper.idNames("dump")) wrapper.command("undump " + dump);
    return result;
}

QString reserveViewerDataFile(const QString &tempDir, const QString &currentFile)
{
    QString stem = QFileInfo(currentFile).fileName();
    // The name goes into engine commands and Tcl braces: keep it to plain characters.
    stem.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    // e.g. "my run (1).in" becomes "my_run__1_.in" and a file like my_run__1_.in-AbC123.data; an
    // empty currentFile leaves no name, hence the default stem.
    if (stem.isEmpty()) stem = QStringLiteral("varnok-gui");
    QTemporaryFile file(tempDir + QLatin1Char('/') + stem + QStringLiteral("-XXXXXX.data"));
    // The file must outlive this object, since only its name is returned and the engine writes
    // into it later.
    file.setAutoRemove(false);
    if (!file.open()) return {};
    return file.fileName();
}

QByteArray vmdLoaderScript(const QByteArray &dataPath, const QByteArray &loaderPath)
{
    const QByteArray &d = dataPath;
    QByteArray s;
    // The script reads the data, writes it again as PSF and DCD, replaces the top molecule with
    // one loaded from those two files, then deletes all four files, the loader included.
    s += "package require topotools\n";
    s += "topo readvarnokdata {" + d + "}\ntopo guessatom varnok data\n";
    s += "animate write psf {" + d + ".psf}\nanimate write dcd {" + d
        + ".dcd}\nmol delete top\nmol new {" + d + ".psf} type psf waitfor all\nmol addfile {" + d
        + ".dcd} type dcd waitfor all\nfile delete {" + d + "} {" + loaderPath + "} {" + d
        + ".dcd} {" + d + ".psf}\n";
    return s;
}

ViewerLaunch prepareViewerData(VarnokWrapper &wrapper, const QString &program,
                               const QString &tempDir, const QString &currentFile)
{
    ViewerLaunch result;
    const bool vmd = program == QLatin1String("vmd");
    // Without an instance (version 0 or less), without a box or for another program, the record
    // comes back with empty arguments and no problem, so ok() is true.
    if (wrapper.version() <= 0 || wrapper.extractSetting("box_exist") == 0
        || (!vmd && program != QLatin1String("ovito")))
        return result;
    const QString data = reserveViewerDataFile(tempDir, currentFile);
    if (data.isEmpty()) {
        result.problem = "Cannot create temporary file for the system data in " + tempDir;
        return result;
    }
    QString loaderPath;
    if (vmd) {
        // A unique name, so that a second launch or another user cannot replace it.
        QTemporaryFile loader(QDir(tempDir).filePath("tmp-loader-XXXXXX.vmd"));
        // Kept after this object goes, because VMD runs it later and the script deletes it.
        loader.setAutoRemove(false);
        bool written = loader.open();
        if (written) {
            const QByteArray script =
                vmdLoaderScript(data.toLocal8Bit(), loader.fileName().toLocal8Bit());
            written = loader.write(script) == script.size() && loader.flush();
            if (!written) loader.remove();
        }
        if (!written) {
            QFile::remove(data);
            result.problem = "Cannot create temporary file for loading system in VMD";
            result.detail = loader.errorString();
            return result;
        }
        loaderPath = loader.fileName();
        result.arguments << "-e" << loaderPath;
    } else {
        result.arguments << data;
    }
    const QString command = writeDataCommand(data);
    if (!command.isEmpty()) executeSilently(wrapper, command);
    // For a name that cannot be passed, the message is built here, since the engine was not asked.
    const QString message = command.isEmpty()
        ? QString("The file name " + data + " cannot be passed to VARNOK.")
        : wrapper.lastErrorMessage();
    if (command.isEmpty() || isEngineError(message)) {
        QFile::remove(data);
        if (!loaderPath.isEmpty()) QFile::remove(loaderPath);
        // Cleared so that a failed record never names files that were just removed.
        result.arguments.clear();
        result.problem = "Cannot write the system data for " + program + ":";
        result.detail = preformattedHtml(message);
    }
    return result;
}

const QStringList &engineStyleCategories()
{
    static const QStringList categories{"fix",    "compute",   "dump",     "atom",     "pair",
                                        "bond",   "angle",     "dihedral", "improper", "kspace",
                                        "region", "integrate", "minimize"};
    return categories;
}

EngineStyles readEngineStyles(VarnokWrapper &wrapper)
{
    EngineStyles styles;
    // A resource file of internal command names, one per line; when it cannot be opened, only the
    // engine's command styles are listed.
    QFile internal(":/varnok_internal_commands.txt");
    if (internal.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!internal.atEnd())
            styles.commands.append(QString::fromUtf8(internal.readLine()).trimmed());
    }
    styles.commands += wrapper.styleNames("command");
    for (const QString &category : engineStyleCategories())
        styles.styles.insert(category, wrapper.styleNames(category.toLatin1().constData()));
    return styles;
}

AboutTexts splitAboutCapture(const QString &capture)
{
    AboutTexts texts{capture, QString()};
    const int p1 = capture.indexOf(QLatin1String("VARNOK version"));
    if (p1 < 0) return texts;
    const int p2 = capture.indexOf(QLatin1String("Styles information"), p1);
    const int p3 = capture.indexOf(QLatin1String("Info-Info-Info"), p1);
    // Both later markers must follow "VARNOK version" in order: markers at 10, 500 and 900 give
    // info from 10 to 499 and config from 500 to 899, and the text from 900 on is dropped.
    if (p2 < 0 || p3 < 0 || p3 < p2) return texts;
    texts.info = capture.mid(p1, p2 - p1);
    texts.config = tidyStylesText(capture.mid(p2, p3 - p2));
    return texts;
}

QString tidyStylesText(QString text)
{
    replaceRepeatedly(text, QStringLiteral("\n\n\n\n"), QStringLiteral("\n\n"));
    replaceRepeatedly(text, QStringLiteral("\r\n\r\n\r\n\r\n"), QStringLiteral("\r\n\r\n"));
    // A line ending in "les:" loses the one empty line after it; each rule has a \r\n twin for
    // Windows line ends.
    replaceRepeatedly(text, QStringLiteral("les:\n\n"), QStringLiteral("les:\n"));
    replaceRepeatedly(text, QStringLiteral("les:\r\n\r\n"), QStringLiteral("les:\r\n"));
    replaceRepeatedly(text, QStringLiteral(" \n"), QStringLiteral("\n"));
    replaceRepeatedly(text, QStringLiteral(" \r\n"), QStringLiteral("\r\n"));
    return text;
}

AboutTexts readEngineConfig(VarnokWrapper &wrapper, StdCapture &capture)
{
    QString captured = QString::fromUtf8(capturedCommandOutput(wrapper, capture, "info config styles"));
    while (captured.endsWith('\n') || captured.endsWith('\r')) captured.chop(1);
    return splitAboutCapture(captured);
}
