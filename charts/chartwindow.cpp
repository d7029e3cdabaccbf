#include "charts/chartwindow.h"

#include <QComboBox>
#include <QVBoxLayout>

ChartWindow::ChartWindow(const QString &fileName, ViewHost *mainWindow, QWidget *parent)
    : QWidget(parent), mainWindow(mainWindow), fileName(fileName)
{
    auto *layout = new QVBoxLayout(this);
    columnsCombo = new QComboBox(this);
    layout->addWidget(columnsCombo);
    layout->addStretch(1);
}

ChartWindow::~ChartWindow() = default;

void ChartWindow::reset(const QString &newFileName)
{
    fileName = newFileName;
    resetCharts();
}

void ChartWindow::setUnits(const QString &text)
{
    units = text;
}

void ChartWindow::setNorm(bool value)
{
    norm = value;
}

void ChartWindow::setRangeEnabled(bool enabled)
{
    rangeEnabled = enabled;
}

qint64 ChartWindow::getStep() const
{
    if (columns.empty() || columns.front()->points.empty()) return -1;
    return columns.front()->points.back().first;
}

void ChartWindow::resetCharts()
{
    columns.clear();
    columnsCombo->clear();
}

void ChartWindow::addChart(const QString &name, int index)
{
    auto column = std::make_unique<ChartColumn>();
    column->index = index;
    column->name = name;
    columns.push_back(std::move(column));
    columnsCombo->addItem(name);
}

void ChartWindow::addData(qint64 step, double value, int index)
{
    for (auto &column : columns) {
        if (column->index != index) continue;
        if (!column->points.empty() && step <= column->points.back().first) return;
        column->points.emplace_back(step, value);
        return;
    }
}

void ChartWindow::resetZoom() {}

void ChartWindow::loadData(const PlotData &data, int xColumn, const QList<int> &yColumns,
                           const PlotErrors &)
{
    resetCharts();
    // The stand-in lists the charts only; plotting the values comes with the charts.
    if (xColumn < 0 || xColumn >= static_cast<int>(data.columns.size())) return;
    for (int y : yColumns) {
        if (y < 0 || y >= static_cast<int>(data.columns.size())) continue;
        addChart(data.names.value(y), y);
    }
    setRangeEnabled(true);
}
