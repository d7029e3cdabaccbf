/*
 * Turns the engine's listing of computes and fixes into ListedObjects, and keeps the viewer's
 * per-ID drawing records in step with that listing, the engine's region names and dialog input.
 * The merge functions allocate new records with a cyclic default colour, or update the style of
 * records that already exist. The apply functions copy dialog rows into existing records only,
 * skipping IDs that have gone. Records are allocated with new here and released by whoever erases
 * them from the tables.
 */
#include "snapshot/graphicstables.h"

#include <QRegularExpression>

const QStringList defaultcolors = {"red",     "green",     "blue",     "yellow",      "cyan",   "magenta",
                                   "orange",  "chartreuse", "brown",   "darkred",     "darkgreen", "darkblue",
                                   "olive",   "darkcyan",  "darkmagenta", "silver",   "gray"};

QList<ListedObject> parseComputeFixListing(const QString &text)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
    // Capture 1 is the kind, capture 2 the ID up to the first comma, capture 3 the style up to the
    // next comma. For example "Fix[2]: top, style = abc, group = all" gives a fix with ID "top"
    // and style "abc"; lines that do not match are dropped.
    static const QRegularExpression entry(QStringLiteral("^(Compute|Fix)\\[.*\\]: *([^,]+), *style = ([^,]+).*"));
    QList<ListedObject> listed;
    for (const QString &line : text.split(lineBreaks, Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = entry.match(line);
        if (!m.hasMatch()) continue;
        listed.append({m.captured(1) == QLatin1String("Fix"), m.captured(2), m.captured(3)});
    }
    return listed;
}

void mergeComputeFixListing(std::map<std::string, ImageInfo *> &computes,
                            std::map<std::string, ImageInfo *> &fixes, const QList<ListedObject> &listing,
                            const QStringList &computeStyles, const QStringList &fixStyles)
{
    // Only records created in this call are counted, so colours restart from the first entry on
    // each call. The 18th new record wraps back to defaultcolors[0], since 17 % 17 = 0.
    int created = 0;
    for (const ListedObject &object : listing) {
        // Objects whose style is not in the list of drawing styles for their kind are skipped
        // entirely, even when a record with that ID exists.
        if (!(object.isFix ? fixStyles : computeStyles).contains(object.style)) continue;
        auto &table = object.isFix ? fixes : computes;
        const std::string id = object.id.toStdString();
        auto found = table.find(id);
        if (found != table.end()) {
            found->second->style = object.style;
            continue;
        }
        auto *record = new ImageInfo;
        record->style = object.style;
        record->color = defaultcolors[created % defaultcolors.size()];
        ++created;
        table[id] = record;
    }
}

void mergeRegionNames(std::map<std::string, RegionInfo *> &regions, const QStringList &names)
{
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].isEmpty()) continue;
        const std::string id = names[i].toStdString();
        // `i` counts every name, including empty and already known ones, so a new region's colour
        // follows its position in the engine's list, not the number of records created.
        if (regions.count(id)) continue;
        auto *record = new RegionInfo;
        record->color = defaultcolors[i % defaultcolors.size()];
        regions[id] = record;
    }
}

void applyGraphicsRows(std::map<std::string, ImageInfo *> &table, const QList<GraphicsRowInput> &rows)
{
    for (const GraphicsRowInput &row : rows) {
        auto found = table.find(row.id);
        if (found == table.end()) continue;
        ImageInfo *info = found->second;
        info->show = row.show;
        info->colorStyle = row.colorStyle;
        // An empty optional marks text the validator refused and leaves the stored value
        // unchanged.
        if (row.color) info->color = *row.color;
        if (row.opacity) info->opacity = *row.opacity;
        info->flag1 = row.flag1;
        info->flag2 = row.flag2;
    }
}

void applyRegionRows(std::map<std::string, RegionInfo *> &table, const QList<RegionRowInput> &rows)
{
    for (const RegionRowInput &row : rows) {
        auto found = table.find(row.id);
        if (found == table.end()) continue;
        RegionInfo *info = found->second;
        info->show = row.show;
        info->style = row.style;
        if (row.color) info->color = *row.color;
        if (row.diameter) info->diameter = *row.diameter;
        if (row.npoints) info->npoints = *row.npoints;
        if (row.opacity) info->opacity = *row.opacity;
    }
}
