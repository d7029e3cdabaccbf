/*
 * Merges the stored command history with the commands typed since it was read, moving each
 * re-typed command to the end.
 */
#include "output/commandhistory.h"

#include <QSet>

QStringList mergeCommandHistory(const QStringList &stored, const QStringList &added, int cap)
{
    const QSet<QString> moved(added.cbegin(), added.cend());
    QStringList merged;
    for (const QString &entry : stored)
        if (!moved.contains(entry)) merged << entry;
    for (const QString &entry : added)
        if (merged.isEmpty() || merged.last() != entry) merged << entry;
    // A negative cap keeps every entry; otherwise the oldest entries are dropped first.
    if (cap >= 0 && merged.size() > cap) merged.remove(0, merged.size() - cap);
    return merged;
}
