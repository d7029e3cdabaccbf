#include "core/atomicsave.h"

#include <QSaveFile>

QString saveFileAtomically(const QString &path, const std::function<QString(QIODevice &out)> &write)
{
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
