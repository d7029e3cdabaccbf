/*
 * Runs ffmpeg to cut the selected frames of a movie into numbered PNG files, with a modal progress
 * dialog fed by ffmpeg's own progress output. extractMovieFrames checks the range and builds the
 * arguments through frameExtractionArguments and frameSelectFilter. It then runs a local event
 * loop while stdout chunks pass through consumeProgressLines into a frame counter, which a 100 ms
 * timer copies to the dialog. On success extractedFrames lists the written files in frame order;
 * on cancel or failure purgeFrames deletes them, so the folder holds no partial set.
 */
#include "slideshow/frameextract.h"
#include "core/viewchrome.h"

#include "core/constants.h"
#include "core/fileutils.h"
#include "slideshow/movieprobe.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>

namespace {

// Deletes only names that match the output pattern frame_*.png and leaves anything else in the
// folder alone.
void purgeFrames(const QString &frameDir)
{
    const QDir dir(frameDir);
    for (const QString &name : dir.entryList({QStringLiteral("frame_*.png")}, QDir::Files))
        QFile::remove(dir.filePath(name));
}

} // namespace

QString frameSelectFilter(int first, int last, int interval)
{
    // With first 10, last 20 and interval 5, the product keeps n = 9, 14 and 19, which are the
    // 1-based frames 10, 15 and 20. The mod term is left out for interval 1 because every frame in
    // the range qualifies.
    QString filter = QStringLiteral("select='between(n,%1,%2)").arg(first - 1).arg(last - 1);
    if (interval != 1) filter += QStringLiteral("*not(mod(n-%1,%2))").arg(first - 1).arg(interval);
    return filter + QLatin1Char('\'');
}

QStringList frameExtractionArguments(const QString &moviePath, const QString &frameDir, int first,
                                     int last, int interval)
{
    const QString input = ffmpegInputName(moviePath);
    // "-progress pipe:1" puts key=value progress lines on stdout for consumeProgressLines, and
    // "-loglevel error" keeps stderr for the failure text. "-vsync 0" passes the selected frames
    // through without duplicating any to fill time, and "-frames:v" stops after the selected
    // count.
    return {"-y", "-nostdin", "-nostats", "-loglevel", "error", "-progress", "pipe:1", "-i", input,
            "-vf", frameSelectFilter(first, last, interval), "-vsync", "0", "-frames:v",
            QString::number(selectedFrameCount(first, last, interval)),
            QDir(frameDir).absoluteFilePath(QStringLiteral("frame_%05d.png"))};
}

void consumeProgressLines(QByteArray &buffer, int &framesWritten)
{
    qsizetype end;
    // Each pass removes one line and its newline. With "frame=12\nframe=1" in the buffer, 12 is
    // parsed and "frame=1" waits for its newline. A later frame= line overwrites the count, so the
    // last complete one in a chunk wins.
    while ((end = buffer.indexOf('\n')) >= 0) {
        const QByteArray line = buffer.left(end).trimmed();
        buffer.remove(0, end + 1);
        if (!line.startsWith("frame=")) continue;
        bool ok = false;
        // mid(6) skips "frame=", and trimmed() drops any space after it. A value that does not
        // parse leaves framesWritten as it was.
        const int n = line.mid(6).trimmed().toInt(&ok, 10);
        if (ok) framesWritten = n;
    }
}

QStringList extractedFrames(const QString &frameDir)
{
    const QDir dir(frameDir);
    QStringList names = dir.entryList({QStringLiteral("frame_*.png")}, QDir::Files);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        // With this ordering frame_99999.png comes before frame_100000.png, although plain string
        // comparison would put it after.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    QStringList paths;
    for (const QString &name : std::as_const(names)) paths << dir.absoluteFilePath(name);
    return paths;
}

QStringList extractMovieFrames(QWidget *parent, const QString &moviePath, const QString &frameDir,
                               int first, int last, int interval, QString &error)
{
    error.clear();
    // The empty selection is checked before ffmpeg's presence, so its message wins when both
    // apply.
    if (interval < 1 || last < first) {
        error = QStringLiteral("No frames are selected for extraction.");
        return {};
    }
    const int count = selectedFrameCount(first, last, interval);
    if (!hasExe(QStringLiteral("ffmpeg"))) {
        error = QStringLiteral("The ffmpeg program was not found in the executable search path.");
        return {};
    }

    QProgressDialog progress(QStringLiteral("Extracting %1 frames from %2 ...")
                                 .arg(count)
                                 .arg(QFileInfo(moviePath).fileName()),
                             QStringLiteral("Cancel"), 0, count, parent);
    progress.setWindowTitle(QStringLiteral("VARNOK-GUI - Importing Movie Frames"));
    setProgramIcon(&progress);
    progress.setWindowModality(Qt::WindowModal);
    // The dialog appears only if the work lasts beyond 500 ms. With auto close and reset off,
    // reaching count neither hides nor resets it before ffmpeg has exited.
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);

    QProcess process;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    int framesWritten = 0;
    bool finished = false;
    bool canceled = false;
    QByteArray out;
    QByteArray err;
    // Every connection uses loop as its context object, so all of them are cut when the
    // stack-local loop is destroyed at return. The by-reference captures therefore never outlive
    // this call.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        out += process.readAllStandardOutput();
        consumeProgressLines(out, framesWritten);
    });
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop,
                     [&] { err += process.readAllStandardError(); });
    // The flag matters when finished or errorOccurred arrives before loop.exec() starts. A quit()
    // issued then has no effect, so the exec call below is skipped instead.
    QObject::connect(&process, &QProcess::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // Killing the process makes it emit finished, which ends the loop; the canceled flag then
    // decides the outcome.
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
        canceled = true;
        process.kill();
    });
    // qMin keeps the dialog within its 0..count range even if ffmpeg reports more frames.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] { progress.setValue(qMin(framesWritten, count)); });

    tick.start();
    process.start(findExe(QStringLiteral("ffmpeg")),
                  frameExtractionArguments(moviePath, frameDir, first, last, interval));
    if (!process.waitForStarted(30000)) {
        tick.stop();
        progress.hide();
        error = QStringLiteral("The ffmpeg program could not be started.");
        return {};
    }
    if (!finished) loop.exec();
    tick.stop();
    progress.hide();
    if (process.state() != QProcess::NotRunning) {
        // An error report (a read error, say) while the program still runs: end it.
        process.kill();
        process.waitForFinished(-1);
    }

    // Cancel is checked before the exit status because a killed process does not exit normally and
    // would otherwise be reported as an ffmpeg failure.
    if (canceled) {
        purgeFrames(frameDir);
        error = QStringLiteral("The extraction of the movie frames was canceled.");
        return {};
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        // A clean exit that wrote nothing still returns the (empty) list, with an error text
        // explaining it.
        const QStringList frames = extractedFrames(frameDir);
        if (frames.isEmpty()) error = QStringLiteral("The ffmpeg program did not extract any movie frames.");
        return frames;
    }
    purgeFrames(frameDir);
    // Collects stderr that arrived after the last readyRead signal, so the message is complete.
    err += process.readAllStandardError();
    error = QStringLiteral("The ffmpeg program failed to extract the movie frames:\n%1")
                .arg(QString::fromLocal8Bit(err).trimmed());
    return {};
}
