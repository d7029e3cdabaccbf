// Writing an image series as a movie through ffmpeg (concat list) or, without ffmpeg,
// as an ImageMagick animation. The argument lists are built by plain functions; the
// export itself writes to a temporary file beside the target and replaces the target
// only when the program succeeded and reported no failed write, so a failed or
// cancelled export (or one onto a full disk) loses nothing.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// How the frames are shown: playback delay and the display's zoom, turn and mirrors.
struct MovieSettings {
    int delay = 100; // ms per frame
    double zoom = 1.0;
    int rotation = 0; // 0, 90, 180 or 270 degrees clockwise
    bool flipH = false;
    bool flipV = false;
};

// Frames per second for the delay, 6 significant digits (100 ms -> "10", 30 ms -> "33.3333").
QString movieFrameRate(int delayMs);
// Outputs encoded as yuv420p (".mp4", ".mkv", ".webm", case-sensitive), which need even
// frame sizes.
bool movieNeedsEvenSize(const QString &out);
// The ffmpeg filter chain without a trailing comma; empty when there is nothing to do.
// With `evenSize` the scale step rounds width and height down to even numbers.
QString movieFilter(const MovieSettings &settings, bool evenSize);
// The concat list, one "file 'file:<absolute path>'" line per frame with single quotes
// escaped. A path holding a line break cannot be listed: empty result and `error` set.
QByteArray movieConcatList(const QStringList &frames, QString *error);
// ffmpeg's arguments; codec options follow the suffix of `out`.
QStringList ffmpegMovieArguments(const QString &listPath, const QString &out,
                                 const MovieSettings &settings);
// ImageMagick's arguments for an animation of the frames (made absolute).
QStringList magickMovieArguments(const QStringList &frames, const QString &out,
                                 const MovieSettings &settings);
// The program's error output from its first "Error" on (whole when it has none).
QString movieErrorText(const QByteArray &errorOutput);

// The lines of the program's error output that report a failed write ("No space left on
// device", "Error writing trailer", "Error closing file"); empty when there are none.
// Some muxers still exit with 0 after such a failure, leaving a truncated movie.
QString movieWriteFailure(const QByteArray &errorOutput);

struct MovieExportResult {
    bool ok = false;
    bool canceled = false;
    // How to report a failure: a warning box when true, else a critical one.
    bool warningOnly = false;
    QString title;
    QString text;
    QString informative;
    // The program used and its arguments (for the record).
    QString program;
    QStringList arguments;
};

// Writes the frames as the movie `out`, blocking until the program ends. `cancelRequested`
// is asked a few times a second while the program runs; true kills it.
MovieExportResult exportMovie(const QStringList &frames, const QString &out,
                              const MovieSettings &settings,
                              const std::function<bool()> &cancelRequested = {});
