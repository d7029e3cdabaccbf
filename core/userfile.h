// Reading the user's files safely: only regular files, never more than a limit.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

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
    bool cancelled = false; // the progress callback stopped the read; `data` is empty
};

// Told after each chunk how many bytes were read and how many the file reported (at
// most the limit); returning false stops the read.
using ReadProgress = std::function<bool(qint64 done, qint64 expected)>;

// Reads at most limit + 1 bytes of a regular file, whatever size the file reports, and
// keeps the first `limit` of them; `truncated` tells whether there was more.
UserFileRead readUserFile(const QString &path, qint64 limit, const ReadProgress &progress = {});

// How the text of a user's file is stored on disk. A file that is not valid UTF-8
// (an old input with Latin-1 bytes such as "caf\xe9") is read and saved as Latin-1, so
// that opening and saving it never changes a byte.
enum class TextEncoding { Utf8, Latin1 };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
};

// UTF-8 (a leading byte-order mark dropped) when the bytes are valid UTF-8, else Latin-1.
DecodedText decodeUserText(const QByteArray &bytes);
// The bytes of `text` in `encoding`. Text that Latin-1 cannot hold is written as UTF-8
// instead, and `encoding` says so.
QByteArray encodeUserText(const QString &text, TextEncoding &encoding);

// End of the piece of text that starts at `from`: about `piece` characters, extended to
// the end of the line it stops in, so that pieces hold whole lines.
qsizetype wholeLinePieceEnd(const QString &text, qsizetype from, qsizetype piece);
