// File kinds, derived file names and outside programs on the search path.
#pragma once

#include <QString>
#include <QStringList>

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
