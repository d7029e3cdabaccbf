// The region graphics dialog of the snapshot viewer: one row per region of the engine
// with whether and how it is drawn. Built from the viewer's records; after Apply,
// rows() are the records applyRegionRows takes.
#pragma once

#include "snapshot/graphicstables.h"
#include "snapshot/snapshotdialog.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QLineEdit;

class RegionsDialog : public SnapshotDialog
{
    Q_OBJECT

public:
    explicit RegionsDialog(const std::map<std::string, RegionInfo *> &regions, QWidget *parent = nullptr);

    QList<RegionRowInput> rows() const;

private:
    struct Fields {
        std::string id;
        QCheckBox *show = nullptr;
        QComboBox *style = nullptr;
        QLineEdit *color = nullptr, *diameter = nullptr, *npoints = nullptr, *opacity = nullptr;
    };
    QList<Fields> fields;
};
