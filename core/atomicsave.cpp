#include "core/atomicsave.h"

#include "core/userfile.h"

#include <QFileInfo>
#include <QSaveFile>

SaveOutcome saveFileAtomicallyInSteps(const QString &path,
                                      const std::function<QString(QIODevice &out)> &write,
                                      const std::function<void()> &beforeCommit)
{
    // The save follows links and renames a new file over the target: over a FIFO or a
    // device node that would replace the node itself (as the superuser, /dev/zero).
    if (QFileInfo::exists(path)) {
        const QString problem = userFileProblem(path);
        if (!problem.isEmpty()) return {SaveStep::Open, problem};
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {SaveStep::Open, file.errorString()};
    QString error = write(file);
    if (error.isEmpty() && !file.flush()) error = file.errorString();
    if (!error.isEmpty()) {
        // Cancelling replaces the error text by its own: the real reason was kept first.
        file.cancelWriting();
        return {SaveStep::Write, error};
    }
    if (beforeCommit) beforeCommit();
    if (!file.commit()) return {SaveStep::Commit, file.errorString()};
    return {};
}

SaveOutcome saveFileAtomicallyInSteps(const QString &path, const QByteArray &bytes,
                                      const std::function<void()> &beforeCommit)
{
    return saveFileAtomicallyInSteps(
        path,
        [&bytes](QIODevice &out) {
            return out.write(bytes) == bytes.size() ? QString() : out.errorString();
        },
        beforeCommit);
}

namespace {
// An empty text means success to the callers: a failure must never look like one.
QString errorText(const SaveOutcome &outcome)
{
    if (!outcome.ok() && outcome.error.isEmpty()) return QStringLiteral("Unknown error");
    return outcome.error;
}
} // namespace

QString saveFileAtomically(const QString &path,
                           const std::function<QString(QIODevice &out)> &write)
{
    return errorText(saveFileAtomicallyInSteps(path, write));
}

QString saveFileAtomically(const QString &path, const QByteArray &bytes)
{
    return errorText(saveFileAtomicallyInSteps(path, bytes));
}
