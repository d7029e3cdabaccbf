// Helpers shared by the slide-show tests: images made at test time with the real
// ImageMagick or written byte by byte, standard error captured around a call, and file
// times moved on.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QtEndian>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace sstest {

// The folders of the real outside programs, without the stand-ins some machines put
// in front of them.
inline QStringList systemBin()
{
    return {QStringLiteral("/usr/bin"), QStringLiteral("/bin")};
}

// An image ImageMagick writes in a format the toolkit cannot read (MIFF, PCX).
inline bool makeForeignImage(const QString &path, int w, int h, const QString &colour = "red")
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/convert"),
            {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(w).arg(h), "xc:" + colour, path});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline bool makePng(const QString &path, int w, int h, QColor colour = Qt::blue)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

// Moves the file's modification time on, as a rewrite would.
inline void touchLater(const QString &path, int seconds = 10)
{
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QFileInfo(path).lastModified().addSecs(seconds), QFileDevice::FileModificationTime);
}

inline quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(type + data), crc.data());
    return out + crc;
}

// A PNG whose header announces the size; its pixel data is a stub.
inline void writePngHeaderOnly(const QString &path, quint32 w, quint32 h)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(w, ihdr.data());
    qToBigEndian<quint32>(h, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 2; // truecolour
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr)
            + pngChunk("IDAT", QByteArray(16, 'x')));
}

// What the call wrote to the process's standard error.
inline QByteArray captureStderr(const std::function<void()> &call)
{
    QTemporaryFile sink;
    sink.open();
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(sink.handle(), STDERR_FILENO);
    call();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    ::close(saved);
    QFile back(sink.fileName());
    back.open(QIODevice::ReadOnly);
    return back.readAll();
}

} // namespace sstest
