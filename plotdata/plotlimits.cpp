/*
 * Builds the messages for files and lines that break the read limits, and the helper that hands
 * those messages to a caller.
 */
#include "plotdata/plotlimits.h"

QString tooWideText(const QString &path)
{
    const QString text = QStringLiteral("the table has more than %1 columns, more than can be read")
                             .arg(maxPlotColumns);
    // The byte readers pass no path, so their message ends after the column count.
    return path.isEmpty() ? text : text + QStringLiteral(": ") + path;
}

QString cancelledText(const QString &path)
{
    return QStringLiteral("reading was cancelled: %1").arg(path);
}

namespace plotparse {

void fail(QString *error, const QString &text)
{
    // A null error lets a caller ignore the message.
    if (error) *error = text;
}

namespace {
QString mib(qint64 n)
{
    // For example, 512 << 20 bytes shows as "512", and 4 significant digits show 1.5 MiB as "1.5".
    return QString::number(double(n) / (1 << 20), 'g', 4);
}
} // namespace

QString tooLargeText(const QString &path, const PlotReadLimits &limits)
{
    return QStringLiteral("file is larger than %1 MiB: %2").arg(mib(limits.fileBytes), path);
}

QString longLineText(const QString &path, const PlotReadLimits &limits)
{
    return QStringLiteral("a line is longer than %1 MiB: %2").arg(mib(limits.lineBytes), path);
}

} // namespace plotparse
