// The drawing records of computes, fixes and regions kept in step with the engine:
// the parser of the engine's "info computes fixes" listing and the rules that add,
// restyle and drop records. Plain data only; the viewer asks the engine and owns the
// records.
#pragma once

#include "snapshot/snapshotrecords.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Colours of new compute, fix and region records, used cyclically.
extern const QStringList defaultcolors;

// One line of the listing: "Compute[0]:  ID,  style = STYLE,  group = all".
struct ListedObject {
    bool isFix = false;
    QString id;
    QString style;
};
// The computes and fixes of a listing in its order; other lines are ignored.
QList<ListedObject> parseComputeFixListing(const QString &text);

// Deletes and erases every record whose ID `exists` denies.
template <class Record>
void dropVanished(std::map<std::string, Record *> &table, const std::function<bool(const std::string &)> &exists)
{
    std::vector<std::string> gone;
    for (const auto &entry : table)
        if (!exists(entry.first)) gone.push_back(entry.first);
    for (const std::string &id : gone) {
        delete table[id];
        table.erase(id);
    }
}

// Adds a record for each listed object whose style draws graphics, or gives an
// existing record the listed style. The n-th record created by one call takes
// defaultcolors[n mod 17]; a listed style that draws nothing changes nothing.
void mergeComputeFixListing(std::map<std::string, ImageInfo *> &computes,
                            std::map<std::string, ImageInfo *> &fixes, const QList<ListedObject> &listing,
                            const QStringList &computeStyles, const QStringList &fixStyles);

// Adds a record for each region name the table lacks; the region at position i of the
// engine's list takes defaultcolors[i mod 17]. Empty names are skipped and existing
// records are left alone.
void mergeRegionNames(std::map<std::string, RegionInfo *> &regions, const QStringList &names);

// What the compute and fix graphics dialog read from the row of one record; a field
// whose text its validator refused is empty.
struct GraphicsRowInput {
    std::string id;
    bool show = false;
    int colorStyle = 0;
    std::optional<QString> color;
    std::optional<double> opacity;
    double flag1 = 0.0, flag2 = 0.0; // a text that is not a number gives 0
};
// Stores each row into the record of its ID; rows of IDs the table lacks are ignored.
void applyGraphicsRows(std::map<std::string, ImageInfo *> &table, const QList<GraphicsRowInput> &rows);

// What the region graphics dialog read from the row of one region.
struct RegionRowInput {
    std::string id;
    bool show = false;
    int style = 0;
    std::optional<QString> color;
    std::optional<double> diameter;
    std::optional<int> npoints;
    std::optional<double> opacity;
};
void applyRegionRows(std::map<std::string, RegionInfo *> &table, const QList<RegionRowInput> &rows);
