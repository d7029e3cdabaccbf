// The one way a user's file is written: through a temporary file that replaces the
// old one only once it is complete, so that a failed save leaves the old file intact.
#pragma once

#include <QByteArray>
#include <QString>

// Writes the bytes to `path`; an empty string on success, else the reason (the
// system's own text, "No space left on device" on a full disk).
QString saveFileAtomically(const QString &path, const QByteArray &bytes);
