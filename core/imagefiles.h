// Pictures and movies among the user's files, by suffix or by content.
#pragma once

#include <QString>

// Image by suffix, or by content for an existing file with an unknown suffix (compressed
// text files are never sniffed).
bool isImageFile(const QString &path);
// Movie by suffix, or a gif holding more than one frame.
bool isMovieFile(const QString &path);
