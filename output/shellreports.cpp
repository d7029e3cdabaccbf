/*
 * Turns the shell's "<verb>_<path>" reports into one ReportPlan in a single pass. Each report is
 * resolved against cwd. Edit, plot and picture files are gathered into their lists. Every other
 * file becomes an ordered View step, and a missing file becomes a Message step.
 */
#include "shellreports.h"

#include <QDir>
#include <QFileInfo>

ReportPlan planReports(const QStringList &reports, const QString &cwd,
                       const std::function<bool(const QString &)> &isPicture)
{
    ReportPlan plan;
    for (const QString &report : reports) {
        // The first underscore splits verb from path, so "open_my_file" gives verb "open" and path
        // "my_file"; a report without a verb (no underscore, or one at the start) is skipped.
        const qsizetype sep = report.indexOf(QLatin1Char('_'));
        if (sep <= 0) continue;
        const QString verb = report.left(sep);
        const QString path = report.mid(sep + 1);
        if (path.isEmpty()) continue;
        const QFileInfo info(QDir(cwd), path);
        if (!info.exists()) {
            plan.steps.append({ReportPlan::Step::Message,
                               QStringLiteral("%1: no such file: %2").arg(verb, path)});
            continue;
        }
        const QString absolute = info.absoluteFilePath();
        if (verb == QLatin1String("edit")) {
            plan.edits << absolute;
        } else if (verb == QLatin1String("plot")) {
            plan.plots << absolute;
        } else if (isPicture && isPicture(absolute)) {
            plan.images << absolute;
        } else {
            plan.steps.append({ReportPlan::Step::View, absolute});
        }
    }
    return plan;
}
