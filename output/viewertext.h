// The text a text viewer shows for a file, read without a window; compressed files are
// read through an outside decompressor chosen by the file's last suffix.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// An outside program that writes the decompressed file to its standard output.
struct Decompressor {
    QString suffix;
    QString program;
    QStringList extraArgs;
};

// The decompressor for the file's last suffix (case-sensitive), if any.
std::optional<Decompressor> decompressorFor(const QString &fileName);
// Arguments for running the decompressor on the file.
QStringList decompressorArguments(const Decompressor &dec, const QString &fileName);

// The text a viewer shows for the file: its contents, the decompressed contents,
// or an explanatory message. `timeoutMs` bounds the start of a decompressor and
// each wait for more of its output; `cancelRequested`, when given, is asked a few
// times a second while a decompressor runs and stops it by returning true.
QString readViewerText(const QString &fileName, int timeoutMs = 30000,
                       const std::function<bool()> &cancelRequested = {});
