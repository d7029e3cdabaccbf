#include "plotdata/plotdatadialog.h"

PlotDataDialog *PlotDataDialog::fromFile(const QString &path, QWidget *, QString *error)
{
    // No loader yet: report the file like a loader without its own message would.
    if (error) *error = path;
    return nullptr;
}

PlotDataDialog::PlotDataDialog(QWidget *parent) : QDialog(parent) {}

PlotDataDialog::~PlotDataDialog() = default;

int PlotDataDialog::xColumn() const
{
    return 0;
}

QList<int> PlotDataDialog::yColumns() const
{
    return {};
}

PlotData PlotDataDialog::buildData() const
{
    return data;
}

PlotErrors PlotDataDialog::buildErrors() const
{
    PlotErrors errors;
    errors.errUpper.resize(data.columns.size());
    errors.errLower.resize(data.columns.size());
    return errors;
}
