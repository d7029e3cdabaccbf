/*
 * Turns an engine branch name into a manual folder, then joins it with the docs base address and a
 * page; tolerant parsing lets QUrl fix common mistakes.
 */
#include "core/manualurl.h"

#include "core/constants.h"

QString manualBranchPath(const QString &branch)
{
    if (branch == QLatin1String("stable") || branch == QLatin1String("maintenance"))
        return QStringLiteral("/stable/");
    if (branch == QLatin1String("release")) return QStringLiteral("/");
    return QStringLiteral("/latest/");
}

QUrl manualUrl(const QString &branchPath, const QString &page)
{
    return QUrl(Cfg::DOCS_URL + branchPath + page, QUrl::TolerantMode);
}
