// File kinds, derived file names and outside programs on the search path.
#pragma once

#include <QString>
#include <QStringList>

// Stems of the private scratch files and folders in the temporary folder: the output
// view's spool, the snapshot viewer's renders and the slide show's converted images.
namespace Scratch {
inline const QString SPOOL = QStringLiteral("varnok-gui-log");
inline const QString SNAPSHOT = QStringLiteral("varnokgui_snapshot");
inline const QString CACHE = QStringLiteral("varnokgui_cache");
} // namespace Scratch

// A QTemporaryFile/QTemporaryDir template in `folder` (the temporary folder when
// empty): "<stem>-<this process's id>-XXXXXX", so that a later start can tell what an
// instance that was killed left behind.
QString scratchTemplate(const QString &stem, const QString &folder = QString());
// Removes (with their contents) the entries of `folder` named by scratchTemplate for
// one of `stems` whose process no longer runs; entries of running processes, of this
// one and any other names stay. Returns how many were removed.
int removeStaleScratch(const QString &folder, const QStringList &stems);

// File suffixes (lower case) of pictures, movies and compressed files.
const QStringList &imageSuffixes();
const QStringList &movieSuffixes();
const QStringList &compressedSuffixes();
// The first 8192 bytes hold a NUL byte; unreadable, empty and special files (FIFOs,
// devices) are not binary and are never opened.
bool looksLikeBinaryFile(const QString &path);
// The regular file begins with the engine's restart-file magic.
bool isRestartFile(const QString &path);

// path + "." + suffix when the file name has no suffix.
QString ensureFileSuffix(const QString &path, const QString &suffix);
// Renames the file to the first usable ".bak", ".bak1" ... ".bak99" name; the new
// path, or an empty string on failure.
QString renameToBackup(const QString &path);
// Stem for names of files derived from the given one ("in.melt.vnk" -> "melt").
QString defaultFileStem(const QString &path);
// Deletes everything inside the folder; the folder stays.
void purgeDirectory(const QString &path);

// Full path of an executable on PATH, or an empty string.
QString findExe(const QString &name);
bool hasExe(const QString &name);

// Words of an input-script line; quoted sections stay inside their word.
QStringList splitLine(const QString &line);
// Compares dates like "2 September 2026": -1, 0 or 1.
int dateCompare(const QString &a, const QString &b);

// Only for builds that load the engine at run time; this one links it.
QString getVarnokLibName();
QString getVarnokDownloadUrl();
