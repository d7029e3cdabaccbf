/*
 * Turns a list of frame images into a movie with ffmpeg, or with ImageMagick when ffmpeg is not on
 * the search path. exportMovie writes into a hidden temporary file beside the target. For ffmpeg
 * it lists the frames through movieConcatList; for ImageMagick it passes them on the command line.
 * It runs the program while polling a cancel callback and renames the temporary file over the
 * target only after the exit code and error output show no failure. Every outcome is a
 * MovieExportResult: ok, canceled, a warning, or a failure with title, text, and the program and
 * arguments used.
 */
#include "slideshow/movieexport.h"

#include "core/fileutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QString shortest(double value)
{
    // Gives the fewest digits that read back to the same value, so 1.5 becomes "1.5" rather than
    // "1.50000".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

MovieExportResult failure(const QString &text, const QString &informative)
{
    MovieExportResult result;
    result.title = QStringLiteral("Movie Creation Error");
    result.text = text;
    result.informative = informative;
    return result;
}

// An empty file in the target's folder with the target's suffix, so that the program
// picks the same format; made readable like a file written the ordinary way.
bool makeTemporaryTarget(QTemporaryFile &file, const QString &out)
{
    const QFileInfo info(out);
    const QString suffix = info.suffix();
    // A target "<dir>/show.mp4" gives "<dir>/.show.XXXXXX.mp4", with XXXXXX replaced by
    // QTemporaryFile. Keeping the folder lets the final rename stay within one file system.
    file.setFileTemplate(info.absolutePath() + QStringLiteral("/.") + info.completeBaseName()
                         + QStringLiteral(".XXXXXX") + (suffix.isEmpty() ? QString() : "." + suffix));
    if (!file.open()) return false;
    file.close();
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                           | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // An existing target passes its permissions on; a new one gets owner read-write and read for
    // group and others.
    if (QFileInfo::exists(out)) permissions = QFile::permissions(out);
    file.setPermissions(permissions);
    return true;
}

} // namespace

QString movieFrameRate(int delayMs)
{
    // A delay of 40 ms gives "25"; 30 ms gives "33.3333", since six significant digits are kept.
    return QString::number(1.0 / (double(delayMs) / 1000.0), 'g', 6);
}

bool movieNeedsEvenSize(const QString &out)
{
    return out.endsWith(QLatin1String(".mp4")) || out.endsWith(QLatin1String(".mkv"))
           || out.endsWith(QLatin1String(".webm"));
}

QString movieFilter(const MovieSettings &settings, bool evenSize)
{
    QString vf;
    if (evenSize) {
        // yuv420p halves the chroma planes: odd sizes make the encoder fail.
        if (settings.zoom != 1.0)
            vf += QStringLiteral("scale=trunc(iw*%1/2)*2:-2,").arg(shortest(settings.zoom));
        else
            vf += QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2,");
    } else if (settings.zoom != 1.0) {
        // -1 keeps the aspect ratio without any rounding to even.
        vf += QStringLiteral("scale=iw*%1:-1,").arg(shortest(settings.zoom));
    }
    // transpose=1 turns 90 degrees clockwise and transpose=2 counter-clockwise; 180 is two
    // clockwise turns. Other rotation values add nothing.
    if (settings.rotation == 90)
        vf += QStringLiteral("transpose=1,");
    else if (settings.rotation == 180)
        vf += QStringLiteral("transpose=1,transpose=1,");
    else if (settings.rotation == 270)
        vf += QStringLiteral("transpose=2,");
    if (settings.flipH) vf += QStringLiteral("hflip,");
    if (settings.flipV) vf += QStringLiteral("vflip,");
    // Drops the trailing comma left by the last filter.
    if (!vf.isEmpty()) vf.chop(1);
    return vf;
}

QByteArray movieConcatList(const QStringList &frames, QString *error)
{
    QByteArray list;
    for (const QString &frame : frames) {
        const QString path = QFileInfo(frame).absoluteFilePath();
        // A line break would end the entry and let the rest of the name be read as a
        // directive of the list.
        if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) {
            if (error)
                *error = QStringLiteral("The file name \"%1\" holds a line break, which a frame list "
                                        "cannot carry.")
                             .arg(path);
            return QByteArray();
        }
        QString escaped = path;
        // Inside single quotes of the concat list, a quote is written as '\'' , so "it's.png"
        // becomes 'it'\''s.png'. The "file:" prefix makes ffmpeg read the path as a plain file
        // even when it holds a colon.
        escaped.replace(QLatin1String("'"), QLatin1String("'\\''"));
        list += QStringLiteral("file 'file:%1'\n").arg(escaped).toUtf8();
    }
    return list;
}

QStringList ffmpegMovieArguments(const QString &listPath, const QString &out,
                                 const MovieSettings &settings)
{
    const QString rate = movieFrameRate(settings.delay);
    // "-safe 0" lets the list name absolute paths. "-r" before "-i" sets the rate at which the
    // listed images are read.
    QStringList args{"-y", "-safe", "0", "-r", rate, "-f", "concat", "-i", listPath};
    const QString vf = movieFilter(settings, movieNeedsEvenSize(out));
    if (!vf.isEmpty()) args << "-vf" << vf;
    if (out.endsWith(QLatin1String(".mp4")) || out.endsWith(QLatin1String(".mkv")))
        args << "-c:v" << "libx264" << "-preset" << "slow" << "-crf" << "22" << "-tune"
             << "animation" << "-pix_fmt" << "yuv420p";
    if (out.endsWith(QLatin1String(".webm")))
        args << "-c:v" << "libvpx-vp9" << "-crf" << "24" << "-row-mt" << "1" << "-pix_fmt"
             << "yuv420p" << "-b:v" << "0";
    else
        args << "-b:v" << "2M";
    // The second "-r" applies to the output, fixing its frame rate to the same value.
    args << "-r" << rate << "-metadata" << "encoding_tool=VARNOK-GUI v3.1.1" << out;
    return args;
}

QStringList magickMovieArguments(const QStringList &frames, const QString &out,
                                 const MovieSettings &settings)
{
    // ImageMagick counts the delay in hundredths of a second: 40 ms gives 4, and 45 ms is
    // truncated to 4 as well.
    QStringList args{"-delay", QString::number(settings.delay / 10)};
    for (const QString &frame : frames) args << QFileInfo(frame).absoluteFilePath();
    if (settings.zoom != 1.0) args << "-resize" << shortest(100.0 * settings.zoom) + "%%";
    if (settings.rotation != 0) args << "-rotate" << QString::number(settings.rotation);
    if (settings.flipH) args << "-flop";
    if (settings.flipV) args << "-flip";
    args << out;
    return args;
}

QString movieErrorText(const QByteArray &errorOutput)
{
    QByteArray err = errorOutput;
    const qsizetype p = err.indexOf("Error");
    // Text before the first "Error" is cut; output without "Error", or starting with it, is kept
    // whole.
    if (p >= 1) err.remove(0, p);
    return QString::fromUtf8(err);
}

QString movieWriteFailure(const QByteArray &errorOutput)
{
    static const char *const signs[] = {"No space left on device", "Error writing trailer",
                                        "Error closing file"};
    QStringList failed;
    for (const QByteArray &line : errorOutput.split('\n')) {
        // A line is taken once, even when it holds more than one of the signs.
        for (const char *sign : signs) {
            if (!line.contains(sign)) continue;
            failed << QString::fromLocal8Bit(line.trimmed());
            break;
        }
    }
    return failed.join(QLatin1Char('\n'));
}

MovieExportResult exportMovie(const QStringList &frames, const QString &out,
                              const MovieSettings &settings,
                              const std::function<bool()> &cancelRequested)
{
    const QString ffmpeg = findExe(QStringLiteral("ffmpeg"));
    QString magick;
    if (ffmpeg.isEmpty()) {
        magick = findExe(QStringLiteral("magick"));
        if (magick.isEmpty()) magick = findExe(QStringLiteral("convert"));
        if (magick.isEmpty())
            return failure(QStringLiteral("Cannot create a movie:"),
                           QStringLiteral("Neither ffmpeg nor ImageMagick (magick or convert) was "
                                          "found in the executable search path."));
    }
    const QString programName = ffmpeg.isEmpty() ? QStringLiteral("ImageMagick") : QStringLiteral("FFMpeg");

    QTemporaryFile target;
    // The target is created before anything else, so an unwritable folder is reported before any
    // frame list is made.
    if (!makeTemporaryTarget(target, out))
        return failure(QStringLiteral("Cannot write the movie file:"),
                       QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(out), target.errorString()));

    QTemporaryFile list;
    QStringList args;
    if (!ffmpeg.isEmpty()) {
        QString error;
        const QByteArray text = movieConcatList(frames, &error);
        if (!error.isEmpty()) return failure(QStringLiteral("Cannot list the frames for FFMpeg:"), error);
        // A list cut short by a full temporary folder would drop frames silently.
        if (!list.open() || list.write(text) != text.size() || !list.flush()) {
            MovieExportResult result;
            // A frame list that cannot be written is reported as a warning with its own title, not
            // as a movie creation failure.
            result.warningOnly = true;
            result.title = QStringLiteral("SlideShow Error");
            result.text = QStringLiteral("Cannot create temporary file for generating movie:");
            result.informative = list.errorString();
            return result;
        }
        list.close();
        args = ffmpegMovieArguments(list.fileName(), target.fileName(), settings);
    } else {
        args = magickMovieArguments(frames, target.fileName(), settings);
    }

    MovieExportResult result;
    result.program = ffmpeg.isEmpty() ? magick : ffmpeg;
    result.arguments = args;
    // Failures after this point carry the program and arguments, so the caller can show the
    // command that was run.
    const auto programFailure = [&result](const QString &text, const QString &informative) {
        MovieExportResult fail = failure(text, informative);
        fail.program = result.program;
        fail.arguments = result.arguments;
        return fail;
    };
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(result.program, args);
    // No timeout: the call returns only once the program has started or failed to start.
    if (!process.waitForStarted(-1))
        return programFailure(QStringLiteral("%1 could not be started:").arg(programName),
                              QStringLiteral("%1: %2").arg(result.program, process.errorString()));
    // Polls every 100 ms so that the cancel callback is checked while the program runs; NotRunning
    // ends the loop once the process has stopped.
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning) break;
        if (cancelRequested && cancelRequested()) {
            process.kill();
            process.waitForFinished(-1);
            // On return the temporary target is removed automatically, so a cancel leaves any
            // existing movie file unchanged.
            result.canceled = true;
            return result;
        }
    }
    // stdout went to the null device, so only stderr holds the program's messages for the texts
    // below.
    const QByteArray err = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit)
        return programFailure(QStringLiteral("%1 returned:").arg(programName),
                              QStringLiteral("The program crashed.\n") + movieErrorText(err));
    if (process.exitCode() != 0)
        return programFailure(QStringLiteral("%1 returned:").arg(programName), movieErrorText(err));
    // A muxer may exit with 0 after its writes failed: the file is then truncated.
    if (const QString failed = movieWriteFailure(err); !failed.isEmpty())
        return programFailure(QStringLiteral("Cannot write the movie file:"),
                              QStringLiteral("%1:\n%2").arg(QDir::toNativeSeparators(out), failed));
    // Replace the target only now, in one step.
    if (std::rename(QFile::encodeName(target.fileName()).constData(),
                    QFile::encodeName(out).constData())
        != 0)
        return programFailure(
            QStringLiteral("Cannot write the movie file:"),
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(out),
                                         QString::fromLocal8Bit(std::strerror(errno))));
    // After the rename the temporary name no longer exists, and auto-removal must not act on it;
    // the frame list is still removed on return.
    target.setAutoRemove(false);
    result.ok = true;
    return result;
}
