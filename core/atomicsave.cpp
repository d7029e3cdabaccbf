#include "core/atomicsave.h"

#include <QSaveFile>

SaveOutcome saveFileAtomicallyInSteps(const QString &path, const QByteArray &bytes,
                                      const std::function<void()> &beforeCommit)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {SaveStep::Open, file.errorString()};
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Cancelling replaces the error text by its own: keep the real reason first.
        const QString error = file.errorString();
        file.cancelWriting();
        return {SaveStep::Write, error};
    }
    if (beforeCommit) beforeCommit();
    if (!file.commit()) return {SaveStep::Commit, file.errorString()};
    return {};
}

QString saveFileAtomically(const QString &path, const QByteArray &bytes)
{
    const SaveOutcome outcome = saveFileAtomicallyInSteps(path, bytes);
    // An empty text means success to the callers: a failure must never look like one.
    if (!outcome.ok() && outcome.error.isEmpty()) return QStringLiteral("Unknown error");
    return outcome.error;
}
