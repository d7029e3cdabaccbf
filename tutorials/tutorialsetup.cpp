/*
 * Downloads one tutorial into a folder: the collection's file template gives the address of a
 * manifest, whose lines become a checked list of relative paths, and the listed files are then
 * fetched through the downloader with progress reports. After the batch, solution files that only
 * point at the folder's own copy are replaced by that copy. Other helpers check paths, find and
 * later remove folders the setup created, prepare the folder and pick a tutorial's web page.
 */
#include "tutorials/tutorialsetup.h"

#include "core/fileutils.h"
#include "tutorials/tutorialcollections.h"
#include "tutorials/urldownloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString MANIFEST = QStringLiteral(".manifest");

QString localPath(const QString &folder, const QString &file)
{
    return folder + QDir::separator() + file;
}

// Each path segment is percent-encoded, so that "#", "?" or "%" in a name cannot make
// the address name another resource.
QString fileUrl(const QString &urlTemplate, int tutorial, const QString &file)
{
    QStringList segments;
    for (const QString &segment : file.split('/'))
        segments << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    // For "solution/a b#1" the path becomes "solution/a%20b%231"; %1 then takes the tutorial
    // number and %2 the joined path.
    return QString(urlTemplate).arg(tutorial).arg(segments.join('/'));
}

// A solution file that only says "../name" stands for the tutorial folder's own copy.
void resolveLinkFile(const QString &folder, const QString &file, const QString &stored)
{
    const qsizetype slash = file.lastIndexOf('/');
    // A file of the folder itself would name itself: it stays as downloaded.
    if (slash < 0) return;
    const QString name = file.mid(slash + 1);
    QFile in(stored);
    if (!in.open(QIODevice::ReadOnly)) return;
    const QString firstLine = QString::fromLocal8Bit(in.readLine(4096)).trimmed();
    in.close();
    // For "solution/in.melt", a first line of exactly "../in.melt" makes the file a copy of the
    // folder's in.melt; trimming lets a trailing newline or carriage return still match.
    if (firstLine != QLatin1String("../") + name) return;
    // QFile::copy will not overwrite an existing file, so the link file is removed first.
    QFile::remove(stored);
    QFile::copy(localPath(folder, name), stored);
}

} // namespace

bool isSafeTutorialPath(const QString &file)
{
    // "solution/in.x" passes; "a/../b" fails on its segments, and "./" passes those checks but
    // cleans to "." and fails.
    if (file.isEmpty() || file.contains('\\') || QDir::isAbsolutePath(file)) return false;
    if (file.split('/').contains(QLatin1String(".."))) return false;
    const QString clean = QDir::cleanPath(file);
    return !clean.isEmpty() && clean != QLatin1String(".") && !clean.startsWith(QLatin1String("../"))
        && !QDir::isAbsolutePath(clean);
}

TutorialManifest parseTutorialManifest(const QByteArray &text, int tutorial, bool solution)
{
    TutorialManifest manifest;
    qsizetype start = 0;
    // Lines are split on '\n' and trimmed, so CRLF text works. For lines "in.a", "data/x",
    // "solution/in.b": without solution only in.a is kept; with solution in.b is added; data/x is
    // dropped, not refused, either way.
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0) end = text.size();
        const QString line =
            QString::fromLocal8Bit(text.constData() + start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (!isSafeTutorialPath(line)) {
            manifest.refused << line;
            continue;
        }
        if (line.contains('/')) {
            if (!solution || !line.startsWith(QLatin1String("solution"))) continue;
        } else if (manifest.firstInput.isEmpty()) {
            manifest.firstInput = line;
        }
        manifest.files.append({tutorial, line});
    }
    return manifest;
}

QString firstMissingFolder(const QString &folder)
{
    QString missing;
    QFileInfo info(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    // Walks up to the nearest existing ancestor: for a/b/c where only a exists it returns a/b, the
    // topmost missing folder; an existing folder gives an empty string.
    while (!info.exists() && !info.isRoot()) {
        missing = info.absoluteFilePath();
        info = QFileInfo(info.absolutePath());
    }
    return missing;
}

void removeEmptyTutorialFolders(const QString &folder, const QString &createdRoot, bool solutionCreated)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (solutionCreated) QDir(absolute).rmdir(QStringLiteral("solution"));
    if (createdRoot.isEmpty()) return;
    const QString root = QDir::cleanPath(QFileInfo(createdRoot).absoluteFilePath());
    // The '/' after root keeps a sibling such as /x/ab from counting as inside a root of /x/a.
    if (absolute != root && !absolute.startsWith(root + '/')) return;
    QString current = absolute;
    // rmdir refuses a folder that is not empty, which ends the walk.
    while (QDir().rmdir(current) && current != root)
        current = QFileInfo(current).absolutePath();
}

bool prepareTutorialFolder(const QString &folder, bool purge, bool solution)
{
    if (purge) purgeDirectory(folder);
    if (!solution) return true;
    return QDir(folder).mkpath(QStringLiteral("solution"));
}

TutorialFilesResult downloadTutorialFiles(const QString &folder, const QList<TutorialFile> &items,
                                          URLDownloader &downloader, const QString &urlTemplate,
                                          const TutorialProgress &progress)
{
    TutorialFilesResult result;
    // Links are resolved once the batch has ended, so that a link may name a file that
    // the manifest lists after it.
    QStringList stored;
    const auto resolveLinks = [&folder, &stored] {
        for (const QString &file : stored)
            resolveLinkFile(folder, file, localPath(folder, file));
    };
    const int total = int(items.size());
    int count = 0;
    for (const TutorialFile &item : items) {
        ++count;
        // With three files the bar reads 1, 2 and 3 of 3 as each file starts.
        if (progress) progress(QString("File %1 of %2: %3").arg(count).arg(total).arg(item.file), count, total);
        if (downloader.download(fileUrl(urlTemplate, item.tutorial, item.file), localPath(folder, item.file),
                                false, false)) {
            stored << item.file;
        } else if (downloader.canceled) {
            result.canceled = true;
            resolveLinks();
            return result;
        } else {
            result.failed << item.file;
        }
    }
    resolveLinks();
    return result;
}

TutorialDownload downloadTutorial(int collection, int tutorial, const QString &folder,
                                  bool solution, URLDownloader &downloader,
                                  const TutorialProgress &progress)
{
    TutorialDownload result;
    const TutorialCollection &c = tutorialCollection(collection);
    // A collection without a file template, such as Granular, ends here.
    if (c.fileUrlTemplate.isEmpty()) {
        result.outcome = TutorialDownload::Unpublished;
        return result;
    }
    if (progress) progress(QStringLiteral("Retrieving the list of tutorial files ..."), 0, 0);
    const QString manifestPath = localPath(folder, MANIFEST);
    if (!downloader.download(fileUrl(c.fileUrlTemplate, tutorial, MANIFEST), manifestPath, false, false)) {
        result.outcome = downloader.canceled ? TutorialDownload::Canceled : TutorialDownload::ManifestFailed;
        result.error = downloader.error;
        return result;
    }
    TutorialManifest manifest;
    QFile file(manifestPath);
    if (file.open(QIODevice::ReadOnly)) {
        manifest = parseTutorialManifest(file.readAll(), tutorial, solution);
        file.close();
        // The manifest is read and deleted before the files are fetched; if it cannot be opened
        // the list stays empty and no file is fetched.
        file.remove();
    }

    const TutorialFilesResult files =
        downloadTutorialFiles(folder, manifest.files, downloader, c.fileUrlTemplate, progress);
    if (files.canceled) {
        result.outcome = TutorialDownload::Canceled;
        return result;
    }
    // Refused manifest lines come first, then files that failed to download.
    result.failed = manifest.refused + files.failed;
    if (!manifest.firstInput.isEmpty()) {
        const QString first = localPath(folder, manifest.firstInput);
        if (QFileInfo::exists(first)) result.firstInput = first;
    }
    return result;
}

QString tutorialPageUrl(int collection, int tutorial)
{
    const TutorialCollection &c = tutorialCollection(collection);
    // Soft Matter tutorial 3 gives the pages base plus tutorial3/polymer-in-water.html; a missing
    // template, tutorial 0 or a number past the slugs gives the home address.
    if (!c.webPageTemplate.isEmpty() && tutorial >= 1 && c.slugs.size() >= tutorial)
        return QString(c.webPageTemplate).arg(tutorial).arg(c.slugs.at(tutorial - 1));
    return c.homeUrl;
}
