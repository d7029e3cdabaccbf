/*
 * Wraps one PlotWidget and forwards axis, title and legend calls to it. Column-level calls act on
 * the ChartColumn given to setColumn, through helpers such as refreshColumn and resetColumnZoom.
 * The viewer does not own the column, and the column's series stay registered in the plot until
 * the next setColumn, so owners detach it with setColumn(nullptr) before destroying columns. Live
 * points are stored on every call but drawn only once the column's redraw timer passes
 * updateInterval.
 */
#include "charts/chartviewer.h"

#include "core/constants.h"
#include "core/settingdecls.h"
#include "core/settings.h"

#include <QSettings>
#include <QVBoxLayout>

ChartViewer::ChartViewer(QWidget *parent) : QWidget(parent)
{
    plot = new PlotWidget(this);
    plot->setXTitle(QStringLiteral("Time step"));
    plot->setXLabelFormat(QStringLiteral("%d"));
    QSettings settings;
    // The update interval is read at top level, while the grid flags are read inside the charts
    // group.
    updateInterval = readSetting(settings, Decl::UPDCHART);
    settings.beginGroup(Keys::GROUP_CHARTS);
    const bool minorGrid = readSetting(settings, Decl::MINORGRID);
    const bool grid = readSetting(settings, Decl::GRID);
    settings.endGroup();
    plot->setGrid(grid, minorGrid);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot);
}

ChartViewer::~ChartViewer() = default;

void ChartViewer::setColumn(ChartColumn *newColumn)
{
    // The previous column's series are removed first, so the plot never keeps pointers into a
    // column that is no longer shown.
    plot->clearSeries();
    column = newColumn;
    if (!column) {
        // With no column, the plot is only repainted, now empty.
        plot->update();
        return;
    }
    // An empty fit pointer is skipped, and every overlay of the column is added.
    if (column->fit) plot->addSeries(column->fit.get());
    for (const auto &overlay : column->overlays) plot->addSeries(overlay.get());
    refreshColumn(plot, *column);
    plot->setYTitle(column->label);
    resetColumnZoom(plot, *column);
}

void ChartViewer::addPoint(double x, double y)
{
    // Nothing happens without a column, or when appendLivePoint rejects the point.
    if (!column || !appendLivePoint(*column, x, y)) return;
    // With an interval of 500 ms and a point every 100 ms after a restart, the sixth point (600
    // ms) is the first to redraw. The points before it are stored but not drawn.
    if (column->redrawTimer.elapsed() > updateInterval) {
        column->redrawTimer.restart();
        refreshColumn(plot, *column);
        resetColumnZoom(plot, *column);
    }
}

void ChartViewer::setXAxisRange(double min, double max)
{
    plot->setXRange(min, max);
}

void ChartViewer::setYAxisRange(double min, double max)
{
    plot->setYRange(min, max);
}

void ChartViewer::setTLabel(const QString &text)
{
    plot->setTitle(text);
}

void ChartViewer::setXLabel(const QString &text)
{
    plot->setXTitle(text);
}

void ChartViewer::setYLabel(const QString &text)
{
    plot->setYTitle(text);
}

void ChartViewer::setXLabelFormat(const QString &format)
{
    plot->setXLabelFormat(format);
}

void ChartViewer::setLegendPos(LegendPos pos)
{
    plot->setLegendPos(pos);
}

void ChartViewer::setRefLabelStyle(double size, double gap, bool boxed)
{
    plot->setRefLabelStyle(size, gap, boxed);
}

QString ChartViewer::getXLabel() const
{
    return plot->xTitle();
}

QString ChartViewer::getYLabel() const
{
    return plot->yTitle();
}

void ChartViewer::setDisplayStyle(ChartDisplayMode mode, const QColor &color, double width,
                                  double pointSize)
{
    if (!column) return;
    column->rawMode = mode;
    column->rawColor = color;
    column->rawWidth = width;
    column->rawPointSize = pointSize;
    refreshColumn(plot, *column);
    resetColumnZoom(plot, *column);
}

void ChartViewer::setSmoothStyle(ChartDisplayMode mode, const QColor &color, double width,
                                 double pointSize)
{
    if (!column) return;
    column->smoothMode = mode;
    column->smoothColor = color;
    column->smoothWidth = width;
    column->smoothPointSize = pointSize;
    refreshColumn(plot, *column);
    resetColumnZoom(plot, *column);
}

void ChartViewer::setErrorStyle(const QColor &color, double width)
{
    if (!column) return;
    column->errorColor = color;
    column->errorWidth = width;
    // Error styling refreshes the plot but keeps the current zoom, unlike the raw and smooth
    // setters.
    refreshColumn(plot, *column);
}

void ChartViewer::setFitCurve(const QList<QPointF> &points, const QString &name)
{
    if (column) setColumnFitCurve(plot, *column, points, name);
}

void ChartViewer::clearFitCurve()
{
    if (column) clearColumnFitCurve(plot, *column);
}

void ChartViewer::addOverlaySeries(const QList<QPointF> &points, const QString &name,
                                   const QColor &color, const QList<double> &upper,
                                   const QList<double> &lower)
{
    if (column) addColumnOverlay(plot, *column, points, name, color, upper, lower);
}

void ChartViewer::setReferenceLines(const QList<RefLine> &lines)
{
    if (column) setColumnReferenceLines(plot, *column, lines);
}

void ChartViewer::updateSmooth()
{
    if (column) refreshColumn(plot, *column);
}

void ChartViewer::resetZoom()
{
    if (column) resetColumnZoom(plot, *column);
}

DataRect ChartViewer::getMinMax() const
{
    // An empty DataRect stands for no shown column.
    return column ? columnMinMax(*column) : DataRect();
}

QString ChartViewer::getName() const
{
    // Returns the name of the shown column's raw series.
    return column ? column->raw->name : QString();
}
