// The three stand-alone viewer modes of the program entry: a chart of a data file,
// a slide show of image or movie files, a text viewer.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// How a mode began: its window (shown, deleted when closed) for the event loop to
// run, or none when the mode ended at once with the exit code `status`.
struct ModeStart {
    QWidget *window = nullptr;
    int status = 0;
};

// Why a file cannot be shown as text: a box title and text, or ok.
struct TextFileCheck {
    bool ok = true;
    QString title;
    QString text;
};
// Movies, images and binary files are refused; a compressed file that the text
// viewer decompresses is not taken for a binary one.
TextFileCheck checkTextFile(const QString &path);

// The column dialog, then the chart; unreadable data: a box and status 1; a cancelled
// reading or dialog: status 0.
ModeStart startChartMode(const QString &file);
// Every file in order, movies through their import; status 0 without a window when
// nothing could be added.
ModeStart startImageMode(const QStringList &files);
// Movies, images and binary files get a box and status 1; anything else opens in the
// text viewer, which explains itself when the file cannot be read.
ModeStart startTextMode(const QString &file);
