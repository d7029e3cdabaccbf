// The one way a user's file is written: through a temporary file that replaces the
// old one only once it is complete, so that a failed save leaves the old file intact.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Writes the bytes to `path`; an empty string on success, else the reason (the
// system's own text, "No space left on device" on a full disk).
QString saveFileAtomically(const QString &path, const QByteArray &bytes);
// The same for a file written a piece at a time: `write` puts the contents into the
// device it is given and returns an empty string, or the reason it failed, in which
// case the old file stays as it was.
QString saveFileAtomically(const QString &path,
                           const std::function<QString(QIODevice &out)> &write);

// The step at which an atomic save stopped, for callers whose messages name it.
enum class SaveStep { Done, Open, Write, Commit };
struct SaveOutcome {
    SaveStep failedAt = SaveStep::Done;
    QString error; // the system's reason; empty on success
    bool ok() const { return failedAt == SaveStep::Done; }
};
// As above; `beforeCommit`, when given, runs once every byte is written and just before
// the new file takes the old one's place (for example to move the old one aside).
SaveOutcome saveFileAtomicallyInSteps(const QString &path,
                                      const std::function<QString(QIODevice &out)> &write,
                                      const std::function<void()> &beforeCommit = {});
SaveOutcome saveFileAtomicallyInSteps(const QString &path, const QByteArray &bytes,
                                      const std::function<void()> &beforeCommit = {});
