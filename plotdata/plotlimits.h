// Limits of what the data-file readers accept, and the messages of their refusals.
// Headless.
#pragma once

#include <QString>
#include <QtGlobal>

// Limits of a data file read into memory: the whole file, and one line of the
// line-based formats (a file that looks like JSON is exempt from the line limit).
struct PlotReadLimits {
    qint64 fileBytes = qint64(512) << 20;
    qint64 lineBytes = qint64(64) << 20;
};

// The widest table a reader accepts: a wider one is refused with tooWideText(path)
// (the path left out by the readers of bytes, which have none), and no reader splits
// more than one field beyond it on any line.
constexpr int maxPlotColumns = 5000;
QString tooWideText(const QString &path = QString());

QString cancelledText(const QString &path); // "reading was cancelled: <path>"

namespace plotparse {
// Sets *error to text when error is not null.
void fail(QString *error, const QString &text);
// "file is larger than <n> MiB: <path>"
QString tooLargeText(const QString &path, const PlotReadLimits &limits);
// "a line is longer than <n> MiB: <path>"
QString longLineText(const QString &path, const PlotReadLimits &limits);
} // namespace plotparse
