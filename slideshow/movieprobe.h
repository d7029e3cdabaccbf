// What a movie file holds, as ffprobe reports it, and the frame arithmetic shared by the
// frame extraction and the import dialog. Frames are numbered from 1.
#pragma once

#include <QByteArray>
#include <QString>

struct MovieInfo {
    bool ok = false; // a video stream with a usable size and a positive frame count
    int width = 0;
    int height = 0;
    int frameCount = 0;
    double frameRate = 0; // frames per second; 0 when unknown
    double duration = 0;  // seconds; 0 when unknown
    QString error;
};

// The whole probe, blocking: ffprobe's stream header, then a packet count when the
// header has no frame count, then rate x duration. Each ffprobe run gets 15 s. What is
// not a regular file is refused before any program runs.
MovieInfo probeMovie(const QString &path);
// The name to hand ffmpeg and ffprobe for a user's file: absolute and behind "file:",
// so that neither a leading "-" (an option) nor a "name:" part (a protocol such as
// "concat:" or "subfile:") is read as anything but the file.
QString ffmpegInputName(const QString &path);
// ffprobe's JSON output to a record; `ok` may be true with `frameCount` still 0.
MovieInfo parseProbeOutput(const QByteArray &json);
// "30000/1001" or "25" to frames per second; 0 for what does not parse or divides by 0.
double parseFrameRate(const QString &text);
// Frames in first..last taking every interval-th one; 0 for an empty selection.
int selectedFrameCount(int first, int last, int interval);
// Start time in seconds of a 1-based frame, assuming evenly spaced frames; 0 when unknown.
double frameToSeconds(int frame, const MovieInfo &info);
