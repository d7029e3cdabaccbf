/*
 * Runs ffprobe on a movie and turns its report into a MovieInfo, plus the frame arithmetic built
 * on it. probeMovie checks the file and the programs, runs ffprobe once for the stream header as
 * JSON and hands the output to parseProbeOutput. When that gives no frame count, it runs ffprobe
 * again to count the packets, and failing that estimates frames from rate times duration. runProbe
 * gives each run a timeout and collects exit state and output, and the jsonTo helpers accept
 * values given as JSON numbers or as text.
 */
#include "slideshow/movieprobe.h"

#include "core/fileutils.h"
#include "core/userfile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

constexpr int PROBE_TIMEOUT_MS = 15000;
constexpr int KILL_WAIT_MS = 1000;

// Numbers are truncated toward zero; out-of-range values or NaN fail the range test and give 0.
// Other values are read as base-10 text, so "1234" gives 1234 while "N/A", booleans, arrays and
// objects give 0.
int jsonToInt(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = std::trunc(v.toDouble());
        if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())) return 0;
        return int(d);
    }
    bool ok = false;
    const int n = v.toVariant().toString().toInt(&ok, 10);
    return ok && !v.isBool() && !v.isArray() && !v.isObject() ? n : 0;
}

// Works like jsonToInt but keeps fractions; text that does not parse gives 0, which callers read
// as unknown.
double jsonToDouble(const QJsonValue &v)
{
    if (v.isDouble()) return v.toDouble();
    if (v.isBool() || v.isArray() || v.isObject()) return 0;
    bool ok = false;
    const double d = v.toVariant().toString().toDouble(&ok);
    return ok ? d : 0;
}

struct ProbeRun {
    bool finished = false;
    bool normal = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// A timeout kills ffprobe and returns finished false. When waitForFinished fails because the
// program never started, the state is NotRunning, and the run counts as finished but not normal.
ProbeRun runProbe(const QStringList &args)
{
    ProbeRun run;
    QProcess process;
    process.start(findExe(QStringLiteral("ffprobe")), args);
    if (!process.waitForFinished(PROBE_TIMEOUT_MS)) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(KILL_WAIT_MS);
            return run;
        }
    }
    run.finished = true;
    run.normal = process.error() != QProcess::FailedToStart && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

QString ffmpegInputName(const QString &path)
{
    return QStringLiteral("file:") + QFileInfo(path).absoluteFilePath();
}

// Example: "30000/1001" gives about 29.97, "25/0" gives 0, and "1/2/3" has three parts and fails
// as a plain number, giving 0.
double parseFrameRate(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    bool ok1 = false;
    bool ok2 = false;
    if (parts.size() == 2) {
        const double a = parts[0].toDouble(&ok1);
        const double b = parts[1].toDouble(&ok2);
        return ok1 && ok2 && b != 0 ? a / b : 0;
    }
    const double v = text.toDouble(&ok1);
    return ok1 ? v : 0;
}

MovieInfo parseProbeOutput(const QByteArray &json)
{
    MovieInfo info;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        info.error = QStringLiteral("Cannot parse the output of ffprobe: %1").arg(parseError.errorString());
        return info;
    }
    const QJsonObject top = doc.object();
    const QJsonArray streams = top.value(QStringLiteral("streams")).toArray();
    if (streams.isEmpty()) {
        info.error = QStringLiteral("The file does not contain a video stream.");
        return info;
    }
    // Only the first stream is read. The size is checked before the frame count, and a missing
    // nb_frames leaves frameCount 0 with ok still true for probeMovie to fill in.
    const QJsonObject stream = streams.first().toObject();
    info.width = jsonToInt(stream.value(QStringLiteral("width")));
    info.height = jsonToInt(stream.value(QStringLiteral("height")));
    info.frameRate = parseFrameRate(stream.value(QStringLiteral("r_frame_rate")).toString());
    if (info.width < 1 || info.height < 1) {
        info.error = QStringLiteral("The video stream has no usable frame size.");
        return info;
    }
    const int n = jsonToInt(stream.value(QStringLiteral("nb_frames")));
    if (n > 0) info.frameCount = n;
    // The stream's duration wins; the container's is the fallback when the stream reports none.
    double d = jsonToDouble(stream.value(QStringLiteral("duration")));
    if (d <= 0)
        d = jsonToDouble(top.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")));
    if (d > 0) info.duration = d;
    info.ok = true;
    return info;
}

MovieInfo probeMovie(const QString &path)
{
    MovieInfo info;
    if (!QFileInfo::exists(path)) {
        info.error = QStringLiteral("The file \"%1\" does not exist.").arg(path);
        return info;
    }
    // ffprobe would wait on a FIFO for a writer, and read a device without end.
    if (const QString problem = userFileProblem(path); !problem.isEmpty()) {
        info.error = problem;
        return info;
    }
    if (!hasExe(QStringLiteral("ffprobe")) || !hasExe(QStringLiteral("ffmpeg"))) {
        info.error = QStringLiteral("Importing the frames of a movie file requires the ffmpeg and ffprobe "
                                    "programs, but they were not found in the executable search path.");
        return info;
    }
    const ProbeRun first =
        runProbe({"-v", "error", "-select_streams", "v:0", "-show_entries",
                  "stream=width,height,nb_frames,r_frame_rate,duration", "-show_entries",
                  "format=duration", "-of", "json", ffmpegInputName(path)});
    if (!first.finished) {
        info.error = QStringLiteral("The ffprobe program did not finish in time.");
        return info;
    }
    if (!first.normal || first.exitCode != 0) {
        info.error = QStringLiteral("The ffprobe program failed to read the movie file:\n%1")
                         .arg(QString::fromLocal8Bit(first.err).trimmed());
        return info;
    }
    info = parseProbeOutput(first.out);
    // A failed parse or a frame count from the header ends the probe here.
    if (!info.ok || info.frameCount >= 1) return info;

    // The stream header had no frame count: count the packets.
    const ProbeRun second =
        runProbe({"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                  "stream=nb_read_packets", "-of", "csv=p=0", ffmpegInputName(path)});
    info.frameCount = 0;
    if (second.finished && second.normal && second.exitCode == 0) {
        bool ok = false;
        const int n = QString::fromLocal8Bit(second.out).trimmed().toInt(&ok, 10);
        if (ok && n > 0) {
            info.frameCount = n;
            return info;
        }
    }
    // As a last resort the count is estimated: e.g. 29.97 fps for 10.01 s rounds to 300 frames. A
    // result below 1 or beyond the int range does not count.
    if (info.frameRate > 0 && info.duration > 0) {
        const double estimate = std::round(info.frameRate * info.duration);
        if (estimate >= 1 && estimate <= std::numeric_limits<int>::max()) {
            info.frameCount = int(estimate);
            return info;
        }
    }
    // parseProbeOutput set ok, so it is cleared here to keep the rule that an ok probe has a
    // positive frame count.
    info.ok = false;
    info.error = QStringLiteral("Could not determine the number of frames of the movie file.");
    return info;
}

int selectedFrameCount(int first, int last, int interval)
{
    if (interval < 1 || last < first) return 0;
    // The subtraction runs in 64 bits so a wide range cannot overflow; e.g. 1..10 taking every 3rd
    // gives 9 / 3 + 1 = 4 frames (1, 4, 7, 10).
    return int((qint64(last) - first) / interval + 1);
}

double frameToSeconds(int frame, const MovieInfo &info)
{
    if (frame <= 0 || info.frameCount <= 0 || info.duration <= 0) return 0;
    // Frame 1 starts at 0 s, and frame f starts at (f - 1) x duration / frameCount.
    return double(frame - 1) * info.duration / info.frameCount;
}
