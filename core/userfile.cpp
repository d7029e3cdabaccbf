/*
 * Reads and decodes user files with guards on file type and size: readUserFile runs
 * userFileProblem, opens without blocking, checks the opened descriptor again and reads in chunks
 * up to a limit with optional progress. decodeUserText and encodeUserText keep a Latin-1 file's
 * bytes unchanged across a load and save, and wholeLinePieceEnd cuts decoded text into pieces that
 * end on line boundaries.
 */
#include "core/userfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString userFileProblem(const QString &path)
{
    struct stat st;
    // An empty path is refused before any system call.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("File \"%1\" does not exist or cannot be read.").arg(path);
    if (S_ISREG(st.st_mode))
        return QString();
    QString kind;
    if (S_ISDIR(st.st_mode))
        kind = QStringLiteral("a folder");
    else if (S_ISFIFO(st.st_mode))
        kind = QStringLiteral("a FIFO");
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        kind = QStringLiteral("a device");
    else if (S_ISSOCK(st.st_mode))
        kind = QStringLiteral("a socket");
    else
        kind = QStringLiteral("a special file");
    return QStringLiteral("\"%1\" is not a regular file (it is %2).").arg(path, kind);
}

UserFileRead readUserFile(const QString &path, qint64 limit, const ReadProgress &progress)
{
    UserFileRead r;
    r.error = userFileProblem(path);
    if (!r.error.isEmpty())
        return r;
    // The path may have been replaced since the check: open without waiting for a
    // writer and check what was opened.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.error = QStringLiteral("Cannot open file \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return r;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        r.error = QStringLiteral("\"%1\" is not a regular file.").arg(path);
        return r;
    }
    QFile f;
    // With AutoCloseHandle the QFile owns fd from here on; only a failed open closes it by hand.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        r.error = QStringLiteral("Cannot open file \"%1\": %2").arg(path, f.errorString());
        return r;
    }
    // Read by chunks up to limit + 1 bytes: the size a file reports is not trusted.
    const qint64 want = limit < 0 ? 0 : limit;
    const qint64 chunk = 1 << 20;
    try {
        while (r.data.size() <= want) {
            // room caps the reads at want + 1 bytes in total: with limit 10 the first read asks
            // for 11 bytes, not a whole chunk.
            const qint64 room = want + 1 - r.data.size();
            const QByteArray part = f.read(qMin(chunk, room));
            if (part.isEmpty()) {
                if (f.error() != QFileDevice::NoError) {
                    r.error = QStringLiteral("Cannot read file \"%1\": %2").arg(path, f.errorString());
                    r.data.clear();
                    return r;
                }
                break;
            }
            r.data += part;
            // expected never exceeds want, so on a longer file done passes it by one at the end:
            // limit 10 and a 20-byte file give done 11 and expected 10.
            if (progress && !progress(r.data.size(), qMin<qint64>(st.st_size, want))) {
                r.data = QByteArray();
                r.cancelled = true;
                r.error = QStringLiteral("Reading \"%1\" was cancelled.").arg(path);
                return r;
            }
        }
    } catch (const std::bad_alloc &) {
        r.data = QByteArray();
        r.error = QStringLiteral("Not enough memory to read file \"%1\".").arg(path);
        return r;
    }
    // One byte past want proves there was more; it is cut off and truncated is set.
    if (r.data.size() > want) {
        r.truncated = true;
        r.data.truncate(want);
    }
    r.ok = true;
    return r;
}

DecodedText decodeUserText(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    DecodedText decoded;
    decoded.text = utf8.decode(view);
    if (!utf8.hasError()) return decoded;
    // Every byte is a Latin-1 character: nothing is replaced, and saving gives it back.
    decoded.text = QString::fromLatin1(bytes);
    decoded.encoding = TextEncoding::Latin1;
    return decoded;
}

QByteArray encodeUserText(const QString &text, TextEncoding &encoding)
{
    if (encoding == TextEncoding::Latin1) {
        bool fits = true;
        // Any code unit above 0xFF has no Latin-1 byte; a single one switches the whole text to
        // UTF-8.
        for (const QChar c : text)
            if (c.unicode() > 0xFF) {
                fits = false;
                break;
            }
        if (fits) return text.toLatin1();
        encoding = TextEncoding::Utf8;
    }
    return text.toUtf8();
}

qsizetype wholeLinePieceEnd(const QString &text, qsizetype from, qsizetype piece)
{
    const qsizetype end = from + piece;
    // Example: 100 characters, from 0, piece 40, first newline at or after index 40 at 47: the
    // piece ends at 48; a piece reaching past the end, or a last line without a newline, ends at
    // text.size().
    if (end >= text.size()) return text.size();
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), end);
    return lineEnd < 0 ? text.size() : lineEnd + 1;
}
