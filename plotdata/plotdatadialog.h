// Column-selection dialog for plotting a data file. Stand-in until the data import
// arrives: it reads nothing and offers no columns.
#pragma once

#include "plotdata/plotdata.h"

#include <QDialog>
#include <QList>
#include <QString>

class PlotDataDialog : public QDialog
{
    Q_OBJECT

public:
    // An owned dialog for the file, or null with *error set.
    static PlotDataDialog *fromFile(const QString &path, QWidget *parent, QString *error);
    ~PlotDataDialog() override;

    int xColumn() const;
    QList<int> yColumns() const;
    PlotData buildData() const;
    PlotErrors buildErrors() const;

private:
    explicit PlotDataDialog(QWidget *parent);
    PlotData data;
};
