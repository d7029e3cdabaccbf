#include "core/atomicsave.h"

#include "core/userfile.h"

#include <QFileInfo>
#include <QSaveFile>

QString saveFileAtomically(const QString &path, const std::function<QString(QIODevice &out)> &write)
{
    // The save follows links and renames a new file over the target: over a FIFO or a
    // device node that would replace the node itself (as the superuser, /dev/zero).
    if (QFileInfo::exists(path)) {
        const QString problem = userFileProblem(path);
        if (!problem.isEmpty()) return problem;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    QString error = write(file);
    if (error.isEmpty() && !file.flush()) error = file.errorString();
    if (!error.isEmpty()) {
        // Cancelling replaces the error text by its own: the real reason was kept first.
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) return file.errorString();
    return QString();
}

QString saveFileAtomically(const QString &path, const QByteArray &bytes)
{
    return saveFileAtomically(path, [&bytes](QIODevice &out) {
        return out.write(bytes) == bytes.size() ? QString() : out.errorString();
    });
}
