/*
 * Classifies files by their suffix and by their first bytes, and derives names for backups, output
 * files and scratch entries. It also clears folders, looks up programs on the search path, splits
 * input-script lines into words and orders date texts. The suffix lists sit in an anonymous
 * namespace; the accessors hand them out by reference, and defaultFileStem reads them directly.
 * scratchTemplate and removeStaleScratch share the naming scheme "<stem>-<pid>-XXXXXX", which lets
 * the second function find the process that made an entry. Both file probes return false when
 * userFileProblem reports anything for the path.
 */
#include "core/fileutils.h"

#include "core/userfile.h"

#include "core/constants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QStringList imageExtensions = {"png", "jpg", "jpeg", "bmp", "ppm", "pgm", "pbm",
                                     "gif", "tif", "tiff", "tga", "eps", "sgi", "webp",
                                     "xpm", "ico", "svg", "jp2", "heic"};
const QStringList movieExtensions = {"mp4", "m4v", "mkv", "webm", "avi", "mov",
                                     "mpg", "mpeg", "ogv", "wmv", "flv"};
// dateCompare matches the first three letters of a month against this list. So "September" and
// "Sep" are equal, and an unknown name gets index -1, which orders before January.
const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Compressed files: their content is never sniffed for a picture.
const QStringList compressedExtensions = {"gz", "bz2", "zst", "xz", "lzma", "lz4"};

bool isSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\f') || c == QLatin1Char('\r');
}

// Index just past the quote that closes the section opened at `open`, or the line's end.
qsizetype skipQuoted(const QString &line, qsizetype open, QChar quote)
{
    const qsizetype n = line.size();
    for (qsizetype j = open + 1; j < n; ++j)
        if (line[j] == quote && line[j - 1] != QLatin1Char('\\')) return j + 1;
    return n;
}

} // namespace

const QStringList &imageSuffixes()
{
    return imageExtensions;
}

const QStringList &movieSuffixes()
{
    return movieExtensions;
}

const QStringList &compressedSuffixes()
{
    return compressedExtensions;
}

bool looksLikeBinaryFile(const QString &path)
{
    // Opening a FIFO would block and a device never ends: only regular files are probed.
    if (!userFileProblem(path).isEmpty()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(8192);
    // An empty file yields an empty head and counts as text.
    return !head.isEmpty() && head.contains('\0');
}

bool isRestartFile(const QString &path)
{
    // The buffer is prefilled so that a short or failed read compares against known bytes. A file
    // holding just the 15 magic characters still matches, because the preset final NUL ends both
    // texts.
    char buffer[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0};
    if (!userFileProblem(path).isEmpty()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    file.read(buffer, sizeof(buffer));
    file.close();
    // Read as a NUL-terminated text: a 16th byte other than NUL makes it longer.
    return qstrncmp(buffer, "VarnoK RestartT", 16) == 0;
}

QString ensureFileSuffix(const QString &path, const QString &suffix)
{
    if (path.isEmpty()) return path;
    if (!QFileInfo(path).suffix().isEmpty()) return path;
    return path + QLatin1Char('.') + suffix;
}

QString renameToBackup(const QString &path)
{
    // There are at most 100 candidate names: ".bak", then ".bak1" to ".bak99".
    for (int i = 0; i < 100; ++i) {
        QString candidate = path + Cfg::BACKUP_SUFFIX;
        if (i > 0) candidate += QString::number(i);
        // An older backup that can be deleted gives way; one that cannot is skipped.
        if (QFileInfo::exists(candidate) && !QFile::remove(candidate)) continue;
        // The loop stops at the first candidate that is free or was freed. If the rename fails
        // there, the result is empty and no later name is tried.
        return QFile::rename(path, candidate) ? candidate : QString();
    }
    return {};
}

QString defaultFileStem(const QString &path)
{
    static const QStringList otherExtensions = {"vnk", "txt", "csv",     "dat", "yaml",
                                                "yml", "json", "log", "restart", "rst"};
    QString stem = QFileInfo(path).fileName();
    if (stem.startsWith(QLatin1String("in."))) stem.remove(0, 3);
    for (;;) {
        const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
        // A dot at index 0 stops the loop, so a name that begins with a dot keeps it. Trace:
        // "in.melt.vnk" becomes "melt.vnk" and then "melt". "run.data.gz" stays as it is, because
        // "gz" is in none of the lists.
        if (dot <= 0) break;
        const QString suffix = stem.mid(dot + 1).toLower();
        if (!otherExtensions.contains(suffix) && !imageExtensions.contains(suffix) &&
            !movieExtensions.contains(suffix))
            break;
        stem.truncate(dot);
    }
    // The fallback covers a file named just "in.", which becomes empty once the prefix is removed.
    return stem.isEmpty() ? QStringLiteral("varnok") : stem;
}

QString scratchTemplate(const QString &stem, const QString &folder)
{
    const QString base = folder.isEmpty() ? QDir::tempPath() : folder;
    // For example, stem "varnokgui_cache" and process id 4321 give "varnokgui_cache-4321-XXXXXX".
    // The six X are what the temporary-file classes replace with random characters.
    return QDir(base).filePath(QStringLiteral("%1-%2-XXXXXX").arg(stem).arg(QCoreApplication::applicationPid()));
}

int removeStaleScratch(const QString &folder, const QStringList &stems)
{
    const QDir dir(folder);
    const qint64 self = QCoreApplication::applicationPid();
    int removed = 0;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        for (const QString &stem : stems) {
            if (!name.startsWith(stem + QLatin1Char('-'))) continue;
            // The stem is cut off by its length, so a stem that itself contains '-', such as
            // SPOOL, still leaves two parts. A random tail containing '-' gives three parts and
            // the entry is kept.
            const QStringList parts = name.mid(stem.size() + 1).split(QLatin1Char('-'));
            if (parts.size() != 2 || parts.at(1).size() != 6) continue;
            bool ok = false;
            const qint64 pid = parts.at(0).toLongLong(&ok);
            // Entries with a non-numeric id, an id of zero or less, or this process's own id are
            // always left alone.
            if (!ok || pid <= 0 || pid == self) continue;
            // Only a process that is certainly gone gives up its entries: a running one,
            // even of another user, keeps them.
            if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
            // Another user's entry in a shared folder is not ours to remove.
            if (entry.ownerId() != uint(::getuid())) continue;
            const bool gone = entry.isDir() && !entry.isSymLink() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                                                  : QFile::remove(entry.absoluteFilePath());
            removed += gone ? 1 : 0;
        }
    }
    return removed;
}

void purgeDirectory(const QString &path)
{
    QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // A link is removed itself: following it would empty a folder outside this one.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

QString findExe(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

bool hasExe(const QString &name)
{
    return !findExe(name).isEmpty();
}

QStringList splitLine(const QString &line)
{
    QStringList words;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        // Separators are space, tab, newline, form feed and carriage return; a run of them counts
        // as one break.
        while (i < n && isSeparator(line[i]))
            ++i;
        if (i >= n) break;
        const qsizetype start = i;
        while (i < n && !isSeparator(line[i])) {
            const QChar c = line[i];
            if (c == QLatin1Char('\\')) {
                // Trace: `a\"b c` gives the words `a\"b` and `c`.
                if (i + 1 < n && (line[i + 1] == QLatin1Char('\'') || line[i + 1] == QLatin1Char('"'))) {
                    // An escaped quote opens nothing, and the character after it is plain.
                    i += 2;
                    if (i < n && !isSeparator(line[i])) ++i;
                } else {
                    ++i;
                }
            } else if (c == QLatin1Char('\'')) {
                i = skipQuoted(line, i, c);
            } else if (c == QLatin1Char('"')) {
                qsizetype run = 0;
                while (i + run < n && line[i + run] == QLatin1Char('"'))
                    ++run;
                // A single quote opens a section that ends at the matching quote, so `"a b"` stays
                // one word.
                if (run == 1)
                    i = skipQuoted(line, i, c);
                else if (run == 3)
                    i += 3; // triple quotes are plain characters
                else
                    i += 2; // an empty section; a longer run goes on from its third quote
            } else {
                ++i;
            }
        }
        // The word keeps its quotes and backslashes unchanged; nothing is unescaped here.
        words.append(line.mid(start, i - start));
    }
    return words;
}

int dateCompare(const QString &a, const QString &b)
{
    if (a == b) return 0;
    const QStringList pa = a.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList pb = b.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A malformed first text gives -1 before the second is looked at, so two different malformed
    // texts each compare as smaller.
    if (pa.size() != 3) return -1;
    if (pb.size() != 3) return 1;
    auto order = [](int x, int y) { return x < y ? -1 : (x > y ? 1 : 0); };
    // Year is compared first, then month, then day; a part that is not a number counts as 0. For
    // example, "15 March 2027" against "2 September 2026" gives 1 because of the year.
    if (int c = order(pa[2].toInt(), pb[2].toInt())) return c;
    if (int c = order(months.indexOf(pa[1].left(3)), months.indexOf(pb[1].left(3)))) return c;
    return order(pa[0].toInt(), pb[0].toInt());
}

QString getVarnokLibName()
{
    return {};
}

QString getVarnokDownloadUrl()
{
    return {};
}
