// The one way a user's file is written: through a temporary file that replaces the
// old one only once it is complete, so that a failed save leaves the old file intact.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Writes the bytes to `path`; an empty string on success, else the reason (the
// system's own text, "No space left on device" on a full disk).
QString saveFileAtomically(const QString &path, const QByteArray &bytes);

// The step at which an atomic save stopped, for callers whose messages name it.
enum class SaveStep { Done, Open, Write, Commit };
struct SaveOutcome {
    SaveStep failedAt = SaveStep::Done;
    QString error; // the system's reason; empty on success
    bool ok() const { return failedAt == SaveStep::Done; }
};
// As above; `beforeCommit`, when given, runs once every byte is written and just before
// the new file takes the old one's place (for example to move the old one aside).
SaveOutcome saveFileAtomicallyInSteps(const QString &path, const QByteArray &bytes,
                                      const std::function<void()> &beforeCommit = {});
