// Chart window. Stand-in until the charts arrive: it keeps one list of points per
// chart and the chart selector, and draws nothing.
#pragma once

#include "plotdata/plotdata.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

class QComboBox;
class ViewHost;

// One chart: the thermo column it is bound to, its name and its points.
struct ChartColumn {
    int index = -1;
    QString name;
    std::vector<std::pair<qint64, double>> points;
};

class ChartWindow : public QWidget
{
    Q_OBJECT

public:
    ChartWindow(const QString &fileName, ViewHost *mainWindow, QWidget *parent = nullptr);
    ~ChartWindow() override;

    void reset(const QString &fileName);
    void setUnits(const QString &units);
    void setNorm(bool norm);
    void setRangeEnabled(bool enabled);
    // Step of the last point of the first chart; -1 without one.
    qint64 getStep() const;
    void resetCharts();
    void addChart(const QString &name, int index);
    // Ignored for an unknown column index or a step not after the chart's last one.
    void addData(qint64 step, double value, int index);
    void resetZoom();
    void loadData(const PlotData &data, int xColumn, const QList<int> &yColumns,
                  const PlotErrors &errors);

    QString unitsText() const { return units; }
    bool normChecked() const { return norm; }

    // Read directly by the main window: the charts in creation order and the chart
    // selector, whose item j names chart j.
    std::vector<std::unique_ptr<ChartColumn>> columns;
    QComboBox *columnsCombo = nullptr;

Q_SIGNALS:
    void resultWindowCreated(ChartWindow *window, const QString &title);

private:
    ViewHost *mainWindow;
    QString fileName;
    QString units = QStringLiteral("[lj]");
    bool norm = false;
    bool rangeEnabled = true;
};
