// The warning form of the atomic save; it needs message boxes, so it lives in the
// widget library while the save itself is in the headless core.
#include "core/atomicsavedialogs.h"

#include "core/atomicsave.h"
#include "core/messages.h"

namespace {

bool reportSaveError(QWidget *parent, const QString &title, const QString &path,
                     const QString &error)
{
    if (error.isEmpty()) return true;
    warning(parent, title, QStringLiteral("Cannot save to file ") + path + QStringLiteral(":"),
            error);
    return false;
}

} // namespace

bool saveFileAtomically(QWidget *parent, const QString &title, const QString &path,
                        const QByteArray &bytes)
{
    return reportSaveError(parent, title, path, saveFileAtomically(path, bytes));
}

bool saveFileAtomically(QWidget *parent, const QString &title, const QString &path,
                        const std::function<QString(QIODevice &out)> &write)
{
    return reportSaveError(parent, title, path, saveFileAtomically(path, write));
}
