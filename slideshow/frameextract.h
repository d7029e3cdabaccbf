// Cutting chosen frames of a movie into numbered PNG files with ffmpeg, under a progress
// dialog that can cancel. The argument list and the progress parsing are plain functions.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

// ffmpeg's select filter for the 1-based frames first..last, every interval-th one
// (ffmpeg counts from 0): "select='between(n,9,19)*not(mod(n-9,5))'".
QString frameSelectFilter(int first, int last, int interval);
// The 16 arguments of the extraction into "<frameDir>/frame_%05d.png".
QStringList frameExtractionArguments(const QString &moviePath, const QString &frameDir, int first,
                                     int last, int interval);
// Takes the complete lines out of `buffer` (an incomplete last line stays) and sets
// `framesWritten` from each "frame=N" line whose number parses.
void consumeProgressLines(QByteArray &buffer, int &framesWritten);
// The "frame_*.png" files of the folder in frame order (shorter names first, so that
// numbers beyond five digits still follow their frames).
QStringList extractedFrames(const QString &frameDir);

// Extracts the frames into the existing `frameDir`; the absolute paths of the files
// written, in frame order, or an empty list with `error` set. A cancel or a failure
// removes the frames written so far.
QStringList extractMovieFrames(QWidget *parent, const QString &moviePath, const QString &frameDir,
                               int first, int last, int interval, QString &error);
