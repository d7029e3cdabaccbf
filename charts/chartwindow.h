// The chart window: columns of numbers charted against a common x axis, one chart at a
// time. Used for the live thermodynamic charts of a run (with a host), for plots of
// data files and for result windows (without one). Every chart keeps collecting data
// while another is shown; only the shown chart redraws, at most once per update
// interval of the viewer.
#pragma once

#include "charts/chartcolumn.h"
#include "engine/thermogaps.h"
#include "plotdata/plotdata.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

class ChartViewer;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QSpinBox;
class RangeSlider;
class ViewHost;

class ChartWindow : public QWidget
{
    Q_OBJECT

public:
    ChartWindow(const QString &fileName, ViewHost *mainWindow, QWidget *parent = nullptr);
    ~ChartWindow() override;

    // A new run: file name, no charts, no reference lines, settings applied anew.
    void reset(const QString &fileName);
    void setUnits(const QString &units);
    void setNorm(bool norm);
    // The range sliders and the "Plot:" selector; the smoothing spins follow.
    void setRangeEnabled(bool enabled);
    // The run's side. The live charts' names, in order (chart j is selector item j).
    QStringList chartNames() const;
    // One thermo row (keywords in column order, "Step" among them, values alike): the
    // charts start anew when they no longer fit it (chartsFitThermo), are made one per
    // column but "Step" when there are none, and each gets the row's point.
    void takeThermoRow(qint64 step, const QStringList &keywords, const QList<double> &values);
    // The end of a run: its last row added as above but without the fit test (charts
    // only where there are none), then zoom and controls made ready for inspection.
    void finishRun(qint64 step, const QStringList &keywords, const QList<double> &values);
    // Thermo rows the run's charts miss (the engine let them go before they were taken):
    // the data exports name them in a warning. Charts started anew have none.
    void noteMissingRows(const ThermoGap &gap);
    QList<ThermoGap> missingRows() const;
    // x of the last raw point of the first chart (steps stay 64-bit); -1 without one.
    qint64 getStep() const;
    void resetCharts();
    void addChart(const QString &name, int id);
    // A live point for the chart of that id; ignored for an unknown id or a step not
    // after the chart's last one.
    void addData(qint64 step, double value, int id);
    void resetZoom();
    // Index of the column the chart selector shows: 0 when its id matches none, -1
    // without columns.
    int activeIndex() const;
    ChartViewer *currentChart() const;
    void setProcessedLabel(const QString &label);
    // Hands a finished result window to whoever listens to resultWindowCreated, or
    // shows it as a window of its own.
    void presentResultWindow(ChartWindow *window, const QString &title);
    void installCustomCurve(ChartViewer *viewer, const QList<QPointF> &points,
                            const QString &curveName, const QString &processedLabel);
    void resetRangeSliders();
    void applySliderWindow();
    void syncSmoothControls(bool on);
    // Replaces the charts by one per valid y column against the x column.
    void loadData(const PlotData &data, int xColumn, const QList<int> &yColumns,
                  const PlotErrors &errors);
    void applyChartSettings();
    // The charts as one table for the data exports (see chartExportTable).
    PlotData chartsToPlotData() const;

    QString unitsText() const;
    bool normChecked() const;

    // The charts in creation order and the chart selector, whose item j names chart j.
    std::vector<std::unique_ptr<ChartColumn>> columns;
    QComboBox *columnsCombo = nullptr;

Q_SIGNALS:
    void resultWindowCreated(ChartWindow *window, const QString &title);

public Q_SLOTS:
    void quit();
    void stopRun();
    void changeStyle();
    void postProcess();
    void addDataFile();
    void referenceLines();
    void selectSmooth(int index);
    void updateSmooth();
    void updateTLabel();
    void updateYLabel();
    void updateXLabel();
    void updateXRange(int lower, int upper);
    void updateYRange(int lower, int upper);
    void copy();
    void saveAs();
    void exportDat();
    void exportCsv();
    void exportYaml();
    void changeChart(int index);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    friend class ChartWindowTest;
    class PostProcessCommand; // the stages of postProcess
    // Parts of the constructor, in the order it calls them: the edits, selectors and
    // smoothing spins with the top row; the sliders and tool buttons with the bottom row.
    void buildTopRow(QHBoxLayout *top);
    void buildBottomRow(QHBoxLayout *bottom);
    void populateFileMenu();
    ChartColumn *shownColumn() const;
    ChartColumn *columnById(int id) const;
    void addThermoRow(qint64 step, const QStringList &keywords, const QList<double> &values);
    void writeExport(const QString &title, const QString &defaultName, const QString &filter,
                     const QString &suffix, const QString &text);
    void warnMissingRows(const QString &title, const QString &path);
    void limitSmoothOrder();

    ViewHost *mainWindow;
    bool showRaw = true;
    bool showSmooth = false;
    QMenuBar *menuBar = nullptr;
    QMenu *fileMenu = nullptr;
    QComboBox *smoothCombo = nullptr;
    QSpinBox *smoothWindowSpin = nullptr;
    QSpinBox *smoothOrderSpin = nullptr;
    QLineEdit *titleEdit = nullptr;
    QLineEdit *yLabelEdit = nullptr;
    QLineEdit *xLabelEdit = nullptr;
    QLabel *unitsLabel = nullptr;
    QCheckBox *normBox = nullptr;
    RangeSlider *xRangeSlider = nullptr;
    RangeSlider *yRangeSlider = nullptr;
    QString fileName;
    ChartViewer *viewer = nullptr;
    int activeColumn = -1;
    QList<RefLine> refLines;
    QList<ThermoGap> rowGaps;
    LegendPos legendPos = LegendPos::Off;
    double refLabelSize = 9.0;
    double refLabelGap = 4.0;
    bool refLabelBoxed = false;
};
