// File kinds, derived file names and outside programs on the search path.
#pragma once

#include <QString>
#include <QStringList>

// Image by suffix, or by content for an existing file with an unknown suffix (compressed
// text files are never sniffed).
bool isImageFile(const QString &path);
// Movie by suffix, or a gif holding more than one frame.
bool isMovieFile(const QString &path);
// The first 8192 bytes hold a NUL byte; unreadable and empty files are not binary.
bool looksLikeBinaryFile(const QString &path);
// The file begins with the engine's restart-file magic.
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
