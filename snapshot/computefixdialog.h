// The compute and fix graphics dialog of the snapshot viewer: one row per compute or
// fix whose style draws graphics, with whether and how it is drawn. Built from the
// viewer's records; after Apply, computeRows() and fixRows() are the records
// applyGraphicsRows takes.
#pragma once

#include "snapshot/graphicstables.h"
#include "snapshot/snapshotdialog.h"

#include <QList>
#include <QMap>

class QCheckBox;
class QComboBox;
class QLineEdit;

class ComputeFixDialog : public SnapshotDialog
{
    Q_OBJECT

public:
    // The help pages map a style to its documentation page.
    ComputeFixDialog(const std::map<std::string, ImageInfo *> &computes, const std::map<std::string, ImageInfo *> &fixes,
                     const QMap<QString, QString> &computeHelp, const QMap<QString, QString> &fixHelp,
                     QWidget *parent = nullptr);

    QList<GraphicsRowInput> computeRows() const { return read(computeFields); }
    QList<GraphicsRowInput> fixRows() const { return read(fixFields); }

private:
    struct Fields {
        std::string id;
        QCheckBox *show = nullptr;
        QComboBox *colorStyle = nullptr;
        QLineEdit *color = nullptr, *opacity = nullptr, *flag1 = nullptr, *flag2 = nullptr;
    };
    // The heading, the rows of `table` and a closing line, from `row` on; `row` ends after them.
    void addTable(int &row, const QString &idHeader, const QString &styleHeader,
                  const std::map<std::string, ImageInfo *> &table, const QMap<QString, QString> &help,
                  QList<Fields> &fields);
    static QList<GraphicsRowInput> read(const QList<Fields> &fields);

    QGridLayout *grid = nullptr;
    QList<Fields> computeFields, fixFields;
};
