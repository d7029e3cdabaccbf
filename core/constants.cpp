#include "core/constants.h"

#include <QStringList>
#include <QtGlobal>

QString Keys::dockStateKeyFor(const char *toolkitVersion)
{
    const QStringList parts = QString::fromLatin1(toolkitVersion).split('.');
    return QStringLiteral("dockstate_%1").arg(parts.mid(0, 2).join('.'));
}

// Computed from the toolkit loaded at run time, not the one built against.
const QString Keys::DOCKSTATE = Keys::dockStateKeyFor(qVersion());
