/*
 * Implements ImageCache. A read first tries the toolkit's decoder and, when that fails, an
 * ImageMagick conversion into a numbered PNG in the cache folder. Entries are keyed by absolute
 * path and exist only for files that needed the converter, holding either the converted PNG or the
 * failure text. entryValid ties each entry to the source's modification time and size. Apart from
 * clear, dropConversion is the only place that deletes a conversion and keeps the count and byte
 * statistics in step. decodeImageQuietly and exceedsImageLimit are also used by the prefetcher.
 */
#include "slideshow/imagecache.h"

#include "core/fileutils.h"
#include "core/outputsilencer.h"
#include "core/userfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Used for converted PNGs; unlike decodeImageQuietly it collects no toolkit messages.
QImage readConverted(const QString &file)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    return reader.read();
}

// Compares the source against the time and size recorded when the entry was made; a change in
// either makes the entry stale.
bool entryValid(const ImageCache::Entry &entry, const QString &path)
{
    const QFileInfo info(path);
    return info.lastModified() == entry.modified && info.size() == entry.size;
}

void report(const QString &path, const QString &error, const QString &tail)
{
    std::fprintf(stderr, "Cannot read image file %s: %s\n%s\n", path.toUtf8().constData(),
                 error.toUtf8().constData(), tail.toUtf8().constData());
}

QString imageMagick()
{
    const QString magick = findExe(QStringLiteral("magick"));
    // "magick" is preferred, and "convert" is the fallback; an empty result means neither was
    // found.
    return magick.isEmpty() ? findExe(QStringLiteral("convert")) : magick;
}

} // namespace

// For example "Übung 1.mp4" becomes "Übung_1_mp4": Ü is a non-ASCII letter and stays, while the
// space and the dot become "_".
QString sanitizedFolderName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const ushort u = c.unicode();
        bool keep;
        if (u < 128)
            keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                   || u == '-' || u == '_';
        else
            keep = c.isLetterOrNumber();
        out.append(keep ? c : QLatin1Char('_'));
    }
    return out.isEmpty() ? QStringLiteral("movie") : out;
}

bool exceedsImageLimit(const QSize &size)
{
    const int limitMb = QImageReader::allocationLimit();
    // An unreadable header gives a size of -1 x -1, which is treated as within the limit so that
    // decoding is still attempted. A limit of 0 or less means no limit.
    if (limitMb <= 0 || size.width() <= 0 || size.height() <= 0) return false;
    // Four bytes per pixel: 10000 x 10000 needs 400,000,000 bytes, which exceeds a 256 MB limit of
    // 268,435,456 bytes.
    const qint64 bytes = qint64(size.width()) * qint64(size.height()) * 4;
    return bytes > qint64(limitMb) * 1024 * 1024;
}

ImageCache::ImageCache() = default;
ImageCache::~ImageCache() = default;

QImage decodeImageQuietly(const QString &path, QString *error)
{
    QtMessageSilencer silencer;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull() && error) {
        *error = silencer.messages();
        // Falls back to the reader's own error when the toolkit printed nothing.
        if (error->isEmpty()) *error = reader.errorString();
    }
    return image;
}

QImage ImageCache::decodeQuietly(const QString &path, QString &error)
{
    return decodeImageQuietly(path, &error);
}

bool ImageCache::isNative(const QString &path) const
{
    if (!userFileProblem(path).isEmpty()) return false;
    const auto it = entries.constFind(QFileInfo(path).absoluteFilePath());
    // A stale entry counts as native too, since the changed file gets a fresh native attempt in
    // readImage.
    return it == entries.constEnd() || !entryValid(*it, path);
}

QString ImageCache::unreadableReason(const QString &path) const
{
    if (QString problem = userFileProblem(path); !problem.isEmpty()) return problem;
    const auto it = entries.constFind(QFileInfo(path).absoluteFilePath());
    // Returns empty for a successful conversion or a stale entry, since neither is a current
    // failure.
    if (it == entries.constEnd() || !entryValid(*it, path) || it->convertedOk) return QString();
    return it->error;
}

QImage ImageCache::readImage(const QString &path)
{
    // Opening a FIFO would wait for a writer, and a device has no end.
    if (!QFileInfo::exists(path) || !userFileProblem(path).isEmpty()) return {};
    const QString key = QFileInfo(path).absoluteFilePath();
    QString target;
    QString error;
    auto it = entries.find(key);
    // The old conversion's name is kept before its entry is dropped, so a reconversion writes to
    // the same file name instead of taking a new serial.
    if (it != entries.end()) target = it->convertedPath;

    bool decodeFirst = true;
    // A valid entry returns its conversion if it reads, or null at once for a recorded failure. A
    // valid conversion that no longer reads falls through to reconversion.
    if (it != entries.end() && entryValid(*it, path)) {
        if (!it->convertedPath.isEmpty()) {
            const QImage image = readConverted(it->convertedPath);
            if (!image.isNull()) return image;
        }
        if (!it->convertedOk) return {};
        // The converted file vanished or became unreadable: convert again, same name.
        error = it->error;
        dropConversion(*it);
        entries.erase(it);
        it = entries.end();
        // The unchanged file is already known to fail natively, so the native decode is skipped
        // and the recorded error becomes part of the new entry.
        decodeFirst = false;
    }

    if (decodeFirst) {
        // Pixels beyond the toolkit's allocation limit are refused before any attempt,
        // so that neither the toolkit nor the converter tries to hold them.
        QSize header;
        {
            QtMessageSilencer silencer;
            header = QImageReader(path).size();
        }
        if (it != entries.end()) {
            // A stale entry: its conversion no longer belongs to the file.
            dropConversion(*it);
            entries.erase(it);
            it = entries.end();
        }
        // The refusal is recorded with convertedOk false, so later reads of the unchanged file
        // return null without reading its header again.
        if (exceedsImageLimit(header)) {
            Entry entry;
            const QFileInfo info(path);
            entry.modified = info.lastModified();
            entry.size = info.size();
            entry.error = QStringLiteral("The image is too large to be shown (%1 x %2 pixels).")
                              .arg(header.width())
                              .arg(header.height());
            entries.insert(key, entry);
            report(path, entry.error, QStringLiteral("It is not converted either."));
            return {};
        }
        const QImage image = decodeQuietly(path, error);
        // A native success creates no entry, so isNative stays true for this file.
        if (!image.isNull()) return image;
    }

    const QFileInfo info(path);
    Entry entry;
    entry.modified = info.lastModified();
    entry.size = info.size();
    entry.error = error;
    // Assumed true until a failure path below lowers it.
    entry.convertedOk = true;
    const QString exe = imageMagick();
    if (exe.isEmpty()) {
        const QString tail = QStringLiteral("Install ImageMagick to convert it.");
        entry.convertedOk = false;
        entry.error = error + QLatin1Char('\n') + tail;
        entries.insert(key, entry);
        report(path, error, tail);
        return {};
    }

    const QString dir = this->path();
    // Nothing is recorded when the cache folder cannot be made, so the next read tries again.
    if (dir.isEmpty()) return {};
    if (target.isEmpty())
        target = QStringLiteral("%1/convert_%2.png").arg(dir).arg(++convertSerial, 5, 10, QLatin1Char('0'));

    // The absolute path starts with "/", so ImageMagick never takes a name that starts
    // with "-" for an option or a "coder:" prefix for a format.
    QProcess process;
    // Merged output goes to the null device, so the converter's messages are discarded and cannot
    // fill a pipe while this call blocks.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(exe, {key, target});
    bool timedOut = false;
    // waitForFinished also returns false when the process never started; the state check keeps
    // that case from being counted as a timeout.
    if (!process.waitForFinished(conversionLimitMs) && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
        timedOut = true;
    }
    QImage image;
    if (!timedOut && process.error() != QProcess::FailedToStart
        && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        image = readConverted(target);
    if (!image.isNull()) {
        entry.convertedPath = target;
        entry.convertedBytes = QFileInfo(target).size();
        entries.insert(key, entry);
        ++m_conversionCount;
        m_conversionBytes += entry.convertedBytes;
        return image;
    }
    // Removes any partial output before the failure is recorded.
    QFile::remove(target);
    // With the default 60000 ms limit, the text reads "stopped after 60 seconds".
    const QString tail = timedOut
        ? QStringLiteral("Converting it with %1 was stopped after %2 seconds.")
              .arg(exe)
              .arg(conversionLimitMs / 1000.0)
        : QStringLiteral("Converting it with %1 failed as well.").arg(exe);
    entry.convertedOk = false;
    entry.error = error + QLatin1Char('\n') + tail;
    // The recorded failure is not retried until the file's time or size changes.
    entries.insert(key, entry);
    report(path, error, tail);
    return {};
}

QSize ImageCache::imageSize(const QString &path)
{
    if (!QFileInfo::exists(path) || !userFileProblem(path).isEmpty()) return QSize(-1, -1);
    const auto it = entries.constFind(QFileInfo(path).absoluteFilePath());
    if (it != entries.constEnd() && entryValid(*it, path)) {
        // A valid entry without a conversion (a recorded failure, including the too-large case)
        // reports no size even if the header could be read.
        if (it->convertedPath.isEmpty()) return QSize(-1, -1);
        return QImageReader(it->convertedPath).size();
    }
    QtMessageSilencer silencer;
    return QImageReader(path).size();
}

QString ImageCache::path()
{
    if (tempDir) return tempDir->path();
    // Made lazily on first use. A failure is not remembered, so every later call tries again.
    auto dir = std::make_unique<QTemporaryDir>(scratchTemplate(Scratch::CACHE));
    if (!dir->isValid()) return QString();
    tempDir = std::move(dir);
    return tempDir->path();
}

QString ImageCache::makeSubDir(const QString &name)
{
    const QString dir = path();
    if (dir.isEmpty()) return QString();
    // A name "Übung 1.mp4" with serial 3 gives the folder "Übung_1_mp4_3".
    const QString folder = QStringLiteral("%1_%2").arg(sanitizedFolderName(name)).arg(++movieSerial);
    QDir base(dir);
    if (!base.mkpath(folder)) return QString();
    return QFileInfo(base.filePath(folder)).absoluteFilePath();
}

void ImageCache::registerFrames(const QString &dir)
{
    // Every file counts each time this runs, so registering the same folder twice counts its
    // frames twice.
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo &file : files) {
        ++m_frameCount;
        m_frameBytes += file.size();
    }
}

void ImageCache::dropConversion(const Entry &entry)
{
    // Entries without a conversion (recorded failures) leave the statistics untouched.
    if (entry.convertedPath.isEmpty()) return;
    QFile::remove(entry.convertedPath);
    --m_conversionCount;
    m_conversionBytes -= entry.convertedBytes;
}

void ImageCache::purgeConversions()
{
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->convertedPath.isEmpty()) {
            ++it;
            continue;
        }
        dropConversion(*it);
        // erase returns the next iterator, so removal during the walk skips nothing.
        it = entries.erase(it);
    }
}

void ImageCache::forget(const QString &path)
{
    const auto it = entries.find(QFileInfo(path).absoluteFilePath());
    if (it == entries.end()) return;
    dropConversion(*it);
    entries.erase(it);
}

void ImageCache::clear()
{
    entries.clear();
    // Entries are dropped without dropConversion because resetting the QTemporaryDir removes the
    // folder with every conversion and frame in it. The counters are zeroed below.
    tempDir.reset();
    convertSerial = 0;
    movieSerial = 0;
    m_conversionCount = 0;
    m_conversionBytes = 0;
    m_frameCount = 0;
    m_frameBytes = 0;
}
