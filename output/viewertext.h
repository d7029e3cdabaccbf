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

// Most bytes of a file, or of a decompressor's output, that a viewer reads.
constexpr qint64 viewerReadLimit = qint64(256) << 20;
// Most lines a viewer shows: each line costs the view far more than its bytes.
constexpr int viewerLineLimit = 2000000;
// Bytes at the start of a text that are tested for binary content.
constexpr int binaryTestBytes = 8192;

// The text a viewer shows for the file: its contents, the decompressed contents,
// or an explanatory message. `timeoutMs` bounds the start of a decompressor and
// each wait for more of its output; `cancelRequested`, when given, is asked a few
// times a second while a decompressor runs and stops it by returning true.
// What is not a regular file is refused unopened. At most `limit` bytes and
// `viewerLineLimit` lines are read (the decompressor is stopped there) and the text
// then ends with a line saying so; decompressed contents that look binary are not shown.
QString readViewerText(const QString &fileName, int timeoutMs = 30000,
                       const std::function<bool()> &cancelRequested = {},
                       qint64 limit = viewerReadLimit);
