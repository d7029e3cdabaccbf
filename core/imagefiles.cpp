#include "core/imagefiles.h"

#include "core/fileutils.h"

#include <QFileInfo>
#include <QImageReader>

bool isImageFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (imageSuffixes().contains(suffix)) return true;
    // Every gzip stream sniffs as a compressed SVG; a compressed text file is no picture.
    if (compressedSuffixes().contains(suffix)) return false;
    QFileInfo info(path);
    return info.exists() && info.isFile() && !QImageReader::imageFormat(path).isEmpty();
}

bool isMovieFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (movieSuffixes().contains(suffix)) return true;
    if (suffix != QLatin1String("gif") || !QFileInfo(path).isFile()) return false;
    QImageReader reader(path);
    return reader.imageCount() > 1;
}
