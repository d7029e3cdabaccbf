// Reading the images of a slide show. A file the toolkit decodes is read from disk each
// time; a file it cannot decode is converted once by ImageMagick into a PNG in a private
// temporary folder, which also receives the frames of imported movies. The folder and
// everything in it goes with the cache. GUI thread only.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QTemporaryDir;

class ImageCache
{
public:
    // What is known of a file the toolkit could not decode. It stays valid while the
    // file keeps its modification time and size; `convertedOk` false is a recorded
    // failure, which is not tried again while valid.
    struct Entry {
        QDateTime modified;
        qint64 size = 0;
        QString convertedPath;
        qint64 convertedBytes = 0;
        QString error;
        bool convertedOk = false;
    };

    ImageCache();
    ~ImageCache();
    ImageCache(const ImageCache &) = delete;
    ImageCache &operator=(const ImageCache &) = delete;

    // The image, decoded natively or through its conversion; null when neither works.
    // Failures are reported once per attempt on standard error. An image too large for
    // the toolkit's allocation limit is refused without a conversion; what is not a
    // regular file is neither opened nor converted.
    QImage readImage(const QString &path);
    // Pixel size from the header (or of the conversion); invalid when unknown.
    QSize imageSize(const QString &path);
    // True when the file is a regular file without a valid entry, so that it is read
    // natively: such files can be decoded ahead on another thread.
    bool isNative(const QString &path) const;
    // Why the file cannot be shown: it is missing or not a regular file (a FIFO or a
    // device is never opened), or its recorded failure. Empty when nothing is known
    // against it.
    QString unreadableReason(const QString &path) const;
    // Time an ImageMagick conversion may take before it is stopped and recorded as a
    // failure (a converter stuck on a strange file would otherwise block the window).
    void setConversionTimeLimit(int ms) { conversionLimitMs = ms; }
    static constexpr int DEFAULT_CONVERSION_TIME_LIMIT_MS = 60000;

    // The cache folder, made on first use; empty when it cannot be made.
    QString path();
    // A fresh sub-folder for the frames of one movie ("<name>_<serial>"); empty on failure.
    QString makeSubDir(const QString &name);
    // Adds the files of a movie-frame folder to the frame statistics.
    void registerFrames(const QString &dir);
    // Deletes every converted PNG and forgets those files; recorded failures stay.
    void purgeConversions();
    // Deletes the conversion of one file, if any, and forgets the file.
    void forget(const QString &path);
    // Back to the initial state, the cache folder removed.
    void clear();

    int conversionCount() const { return m_conversionCount; }
    qint64 conversionBytes() const { return m_conversionBytes; }
    int frameCount() const { return m_frameCount; }
    qint64 frameBytes() const { return m_frameBytes; }
    // Number of entries (conversions and recorded failures).
    int entryCount() const { return int(entries.size()); }

private:
    void dropConversion(const Entry &entry);
    QImage decodeQuietly(const QString &path, QString &error);

    std::unique_ptr<QTemporaryDir> tempDir;
    QHash<QString, Entry> entries;
    int convertSerial = 0;
    int conversionLimitMs = DEFAULT_CONVERSION_TIME_LIMIT_MS;
    int movieSerial = 0;
    int m_conversionCount = 0;
    qint64 m_conversionBytes = 0;
    int m_frameCount = 0;
    qint64 m_frameBytes = 0;
};

// The sub-folder name part made of a movie's name: ASCII letters, digits, "-" and "_"
// and non-ASCII letters and numbers kept, everything else "_"; "movie" when empty.
QString sanitizedFolderName(const QString &name);
// One native decoding attempt, orientation applied, with the toolkit's messages collected
// instead of printed (also on a worker thread); on failure `error`, when given, receives
// them, or the reader's own error text when there were none.
QImage decodeImageQuietly(const QString &path, QString *error = nullptr);
// True when decoding an image of this size would exceed the toolkit's allocation limit.
bool exceedsImageLimit(const QSize &size);
