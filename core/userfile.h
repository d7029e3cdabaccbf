// Reading the user's files safely: only regular files, never more than a limit.
#pragma once

#include <QByteArray>
#include <QString>

// Empty when the path names an existing regular file (after following links);
// otherwise the text to show the user: it says whether the file is missing, a folder,
// a FIFO, a device or a socket. Checked before opening, so that opening a FIFO never
// blocks and a device never passes a size check.
QString userFileProblem(const QString &path);

struct UserFileRead {
    bool ok = false;
    QString error;       // set when !ok
    QByteArray data;     // at most `limit` bytes
    bool truncated = false; // the file held more than `limit` bytes
};

// Reads at most limit + 1 bytes of a regular file, whatever size the file reports, and
// keeps the first `limit` of them; `truncated` tells whether there was more.
UserFileRead readUserFile(const QString &path, qint64 limit);
