// One chart of a chart window: its raw series and the series derived from it, bounds,
// smoothing parameters and style, and the functions that render it into a plot widget,
// zoom it, and manage its fit curve, overlays and reference lines. They act on the
// record and the plot only; the window connects them to its controls.
#pragma once

#include "charts/chartdata.h"
#include "charts/plotwidget.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QString>
#include <memory>
#include <vector>

enum class RefOrient { Vertical = 0, Horizontal = 1 };

// A dashed line across the whole chart at an x value (vertical) or a y value.
struct RefLine {
    RefOrient orientation = RefOrient::Vertical;
    double value = 0.0;
    QString label; // trimmed; empty: no label and no legend row
    QColor color;  // invalid: drawn in rgb(80,80,80)
    RefAnchor anchor = RefAnchor::TopLeft;
};
// The colour a reference line is drawn in.
QColor refLineColor(const RefLine &line);

// A window's reference lines with the look of their labels.
struct ReferenceLines {
    QList<RefLine> lines;
    double labelSize = 9.0; // point size
    double labelGap = 4.0;  // pixels between line and label
    bool labelBoxed = false;
};

// How one series of a chart is drawn.
struct SeriesStyle {
    ChartDisplayMode mode = ChartDisplayMode::Lines;
    QColor color;
    double width = 3.0;
    double pointSize = 8.0;
};

// The looks of one chart and the window's legend placement.
struct ChartStyle {
    SeriesStyle raw;
    SeriesStyle smooth;
    QColor errorColor;
    double errorWidth = 1.5;
    LegendPos legend = LegendPos::Off;
};

struct ChartColumn {
    ChartColumn(int id, const QString &name);
    ~ChartColumn();
    ChartColumn(const ChartColumn &) = delete;
    ChartColumn &operator=(const ChartColumn &) = delete;

    int id;              // thermo column index, or ordinal of a plotted data column
    double lastStep = -1.0; // x of the last accepted live point
    DataBounds bounds;   // of the raw data (data files: with the error bars)
    int smoothWindow = 10;
    int smoothOrder = 4;
    std::unique_ptr<PlotSeries> raw;
    std::unique_ptr<PlotSeries> smooth;
    std::unique_ptr<PlotSeries> rawPoints;
    std::unique_ptr<PlotSeries> smoothPoints;
    std::unique_ptr<PlotSeries> fit;
    SmoothCache smoothCache;
    QElapsedTimer redrawTimer; // since the last throttled refresh of live data
    bool showRaw = true;
    bool showSmooth = false;
    bool fitActive = false; // the fit curve takes the place of the smoothed series
    ChartDisplayMode rawMode = ChartDisplayMode::Lines;
    QColor rawColor; // invalid: the configured colour, looked up at every refresh
    double rawWidth = 3.0;
    double rawPointSize = 8.0;
    ChartDisplayMode smoothMode = ChartDisplayMode::Lines;
    QColor smoothColor;
    double smoothWidth = 3.0;
    double smoothPointSize = 8.0;
    QColor errorColor;
    double errorWidth = 1.5;
    std::vector<std::unique_ptr<PlotSeries>> overlays;
    std::vector<std::unique_ptr<PlotSeries>> refSeries; // entry i drawn for refLines[i]
    QList<RefLine> refLines;
    QString label; // y-axis title
    QString processedLabel = QStringLiteral("Smooth");
};

// Appends a live point when x is after the last accepted one; amortised O(1).
bool appendLivePoint(ChartColumn &column, double x, double y);

// The modes, widths and point sizes of the "charts" settings, kept in range.
void applyColumnStyleDefaults(ChartColumn &column);

void renderColumnSeries(PlotWidget *plot, PlotSeries &series, std::unique_ptr<PlotSeries> &companion,
                        ChartDisplayMode mode, const QColor &color, double width, double pointSize);
// Brings the column's series on the plot up to date with its data and flags, then
// repaints. Smoothing of a growing series only redoes its tail.
void refreshColumn(PlotWidget *plot, ChartColumn &column);
// The padded data rectangle of the column, including what it shows besides the raw
// data (smoothed values, fit, overlays); see paddedDataRect.
DataRect columnMinMax(const ChartColumn &column);
// Zooms the plot to the column's rectangle and stretches its reference lines across it.
void resetColumnZoom(PlotWidget *plot, ChartColumn &column);
void setColumnFitCurve(PlotWidget *plot, ChartColumn &column, const QList<QPointF> &points,
                       const QString &name);
void clearColumnFitCurve(PlotWidget *plot, ChartColumn &column);
void addColumnOverlay(PlotWidget *plot, ChartColumn &column, const QList<QPointF> &points,
                      const QString &name, const QColor &color, const QList<double> &upper,
                      const QList<double> &lower);
// Replaces the column's reference-line series by ones built from `lines`.
void setColumnReferenceLines(PlotWidget *plot, ChartColumn &column, const QList<RefLine> &lines);

// What the windows ask of a column, so that they never reach into its series.
// The x of the last raw point as a step, -1 without points.
qint64 columnLastStep(const ChartColumn &column);
// Hides the raw and/or the smoothed series (with their point companions and, for the
// smoothed side, an active fit curve) until the next refresh shows them again.
void hideColumnSeries(ChartColumn &column, bool raw, bool smoothed);
// The fit curve takes the smoothed series' place and has points.
bool columnFitShown(const ChartColumn &column);
// The y-axis title, which also names the raw series in the legend.
void setColumnLabel(ChartColumn &column, const QString &text);
// A copy of the raw points and their error-bar ends.
struct ColumnPoints {
    QList<QPointF> points;
    QList<double> upper, lower;
};
ColumnPoints columnPoints(const ChartColumn &column);
// The raw points still begin with `points`.
bool columnStartsWith(const ChartColumn &column, const QList<QPointF> &points);
int columnOverlayCount(const ChartColumn &column);

// Replaces the raw points, with their error-bar ends where the lists are as long as the
// points; a non-empty list also sets the last step and the bounds (with the bars).
void setColumnPoints(ChartColumn &column, const QList<QPointF> &points, const QList<double> &upper,
                     const QList<double> &lower);
// The column's style with the configured colours in place of unset ones.
ChartStyle columnStyle(const ChartColumn &column, LegendPos legend);

// What an export takes of the column (see chartExportTable).
ChartExportColumn columnExport(const ChartColumn &column);
