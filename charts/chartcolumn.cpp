/*
 * Keeps one chart column's data and the plot series that show it: the raw series, optional
 * companion point series, a smoothed series, a fit curve, overlays and reference lines, each owned
 * through a unique_ptr while the PlotWidget is given only its raw pointer. Live rows enter through
 * appendLivePoint, which grows the raw points and the column's bounds. refreshColumn then resolves
 * colors, applies display modes and brings the smoothed tail up to date through smoothCache.
 * columnMinMax combines the bounds with the smoothed extremes, a visible fit and visible overlays,
 * and resetColumnZoom sets the plot ranges from it and stretches the reference lines across them.
 */
#include "charts/chartcolumn.h"

#include "core/constants.h"
#include "core/settingdecls.h"
#include "core/settings.h"

#include <algorithm>
#include <QSettings>

namespace {

// Color of the fit curve, applied once when the fit series is first created.
const QColor FIT_COLOR(220, 30, 30);

// Below this many points a list is copied in microseconds.
constexpr qsizetype STAGGER_FROM = 4096;

// The caller owns the returned series; a plot given its pointer must be told to drop it before the
// unique_ptr goes.
std::unique_ptr<PlotSeries> newSeries(const QString &name = QString())
{
    auto series = std::make_unique<PlotSeries>();
    series->name = name;
    return series;
}

void hide(PlotSeries *series)
{
    // Accepts null, so companions that were never created can be passed as they are.
    if (series) series->visible = false;
}

void setErrorStyle(PlotSeries *series, const QColor &color, double width)
{
    if (!series) return;
    series->errorColor = color;
    series->errorWidth = width;
}

// The error-bar ends are taken only when as long as the points (see PlotSeries).
void setSeriesPoints(PlotSeries &series, const QList<QPointF> &points, const QList<double> &upper,
                     const QList<double> &lower)
{
    series.points = points;
    series.upper.clear();
    series.lower.clear();
    // Lower ends count only when upper ends match too: with 3 points, 3 upper and 2 lower values,
    // only the upper ends are kept; with 2 upper values, neither is.
    if (upper.size() == points.size()) {
        series.upper = upper;
        if (lower.size() == points.size()) series.lower = lower;
    }
}

// An invalid QColor means no color chosen for this column, so the chart setting behind `brush` is
// read instead.
QColor orConfigured(const QColor &color, const IntSetting &brush)
{
    return color.isValid() ? color : configuredChartColor(brush);
}

} // namespace

ChartColumn::ChartColumn(int id, const QString &name)
    : id(id), raw(newSeries(name)), label(name)
{
    redrawTimer.start();
}

ChartColumn::~ChartColumn() = default;

// Takes only x strictly greater than the last accepted step; an equal, smaller or NaN x returns
// false and leaves points and bounds untouched.
bool appendLivePoint(ChartColumn &column, double x, double y)
{
    if (!(x > column.lastStep)) return false;
    column.lastStep = x;
    QList<QPointF> &points = column.raw->points;
    // The charts of a run grow together, one row per tick: lists of equal length would
    // all double their buffers in the same tick, and copying 50 of them takes hundreds
    // of milliseconds at a million rows. Each chart grows at a fill level of its own
    // between half and full instead, so that a tick copies one list or two.
    const qsizetype capacity = points.capacity();
    if (points.size() >= STAGGER_FROM) {
        // Worked example: id 3 gives slot 111 & 63 = 47; at capacity 8192 the threshold is 8192 -
        // 4096*47/64 = 5184, so the buffer is doubled to 16384 when 5184 points are held. Slot 0
        // leaves the threshold at full capacity.
        const qsizetype slot = (qsizetype(column.id) * 37) & 63;
        if (points.size() >= capacity - capacity / 2 * slot / 64) points.reserve(2 * capacity);
    }
    points.append(QPointF(x, y));
    column.bounds.includeX(x);
    column.bounds.includeY(y);
    return true;
}

// Only modes, widths and point sizes come from the charts group; colors stay unresolved here and
// are looked up on each refresh.
void applyColumnStyleDefaults(ChartColumn &column)
{
    QSettings settings;
    settings.beginGroup(Keys::GROUP_CHARTS);
    column.rawMode = ChartDisplayMode(readSetting(settings, Decl::RAWMODE));
    column.smoothMode = ChartDisplayMode(readSetting(settings, Decl::SMOOTHMODE));
    column.rawWidth = readSetting(settings, Decl::RAWWIDTH);
    column.smoothWidth = readSetting(settings, Decl::SMOOTHWIDTH);
    column.errorWidth = readSetting(settings, Decl::ERRWIDTH);
    column.rawPointSize = readSetting(settings, Decl::RAWPOINTSIZE);
    column.smoothPointSize = readSetting(settings, Decl::SMOOTHPOINTSIZE);
}

// For any mode but Lines, a companion series in Points mode carries a copy of the points; it is
// created on first need and added to the plot only once, later calls just update the plot.
void renderColumnSeries(PlotWidget *plot, PlotSeries &series, std::unique_ptr<PlotSeries> &companion,
                        ChartDisplayMode mode, const QColor &color, double width, double pointSize)
{
    series.color = color;
    if (series.mode == ChartDisplayMode::Lines) series.lineWidth = width;
    if (plot->hasSeries(&series))
        plot->update();
    else
        plot->addSeries(&series);
    // In Points mode the main series is hidden and only the companion draws.
    series.visible = mode != ChartDisplayMode::Points;
    if (mode == ChartDisplayMode::Lines) {
        hide(companion.get());
        return;
    }
    if (!companion) {
        companion = newSeries();
        companion->mode = ChartDisplayMode::Points;
    }
    companion->name = series.name;
    companion->points = series.points;
    companion->upper.clear();
    companion->lower.clear();
    // The companion takes the error ends only in Points mode; otherwise they are cleared.
    if (mode == ChartDisplayMode::Points) {
        companion->upper = series.upper;
        companion->lower = series.lower;
    }
    companion->color = color;
    if (companion->mode == ChartDisplayMode::Lines) companion->lineWidth = width;
    if (plot->hasSeries(companion.get()))
        plot->update();
    else
        plot->addSeries(companion.get());
    companion->visible = true;
    companion->pointSize = pointSize;
}

void refreshColumn(PlotWidget *plot, ChartColumn &column)
{
    const QColor rawColor = orConfigured(column.rawColor, Decl::RAWBRUSH);
    const QColor smoothColor = orConfigured(column.smoothColor, Decl::SMOOTHBRUSH);
    const QColor errorColor = orConfigured(column.errorColor, Decl::ERRBRUSH);

    if (column.showRaw)
        renderColumnSeries(plot, *column.raw, column.rawPoints, column.rawMode, rawColor,
                           column.rawWidth, column.rawPointSize);

    // Smoothing needs more than twice the window: a window of 50 needs at least 101 raw points,
    // and below that the smoothed series is left as it was.
    const qsizetype n = column.raw->points.size();
    // An active fit replaces smoothing, but only once the fit has points; an empty fit leaves the
    // smoothed series shown.
    if (!column.showSmooth) {
        if (column.fitActive) hide(column.fit.get());
    } else if (column.fitActive) {
        if (column.fit && !column.fit->points.isEmpty()) {
            column.fit->visible = true;
            hide(column.smooth.get());
            hide(column.smoothPoints.get());
        }
    } else if (2 * qsizetype(column.smoothWindow) < n) {
        hide(column.fit.get());
        if (!column.smooth) column.smooth = newSeries(QStringLiteral("Smooth"));
        // The cache rewrites smooth->points and returns the first index that changed.
        const qsizetype changedFrom =
            column.smoothCache.update(column.raw->points, std::uint64_t(column.smoothWindow),
                                      column.smoothOrder, column.smooth->points);
        // Only the tail changed: the summaries of the rest stay.
        column.smooth->summary.invalidateFrom(changedFrom);
        // The smoothed curve never carries error ends.
        column.smooth->upper.clear();
        column.smooth->lower.clear();
        renderColumnSeries(plot, *column.smooth, column.smoothPoints, column.smoothMode,
                           smoothColor, column.smoothWidth, column.smoothPointSize);
    }

    // Null series are skipped; the fit and the reference lines keep their own styles.
    for (PlotSeries *series : {column.raw.get(), column.rawPoints.get(), column.smooth.get(),
                               column.smoothPoints.get()})
        setErrorStyle(series, errorColor, column.errorWidth);
    for (const auto &overlay : column.overlays) setErrorStyle(overlay.get(), errorColor, column.errorWidth);
    plot->update();
}

DataRect columnMinMax(const ChartColumn &column)
{
    // A copy, so the extremes added below do not widen the column's own bounds.
    DataBounds bounds = column.bounds;
    if (column.showSmooth && column.smooth) {
        // The smoothed y extremes from the series' summaries, not a scan of every point
        // per refresh; its x values are the raw ones, already in the bounds.
        const PlotSeries &smooth = *column.smooth;
        // The summary must be synced with the points before minMax; lo and hi come back negative
        // when there is nothing to report, as with no points.
        smooth.summary.sync(smooth.points);
        qsizetype lo, hi;
        smooth.summary.minMax(smooth.points.constData(), 0, smooth.points.size(), lo, hi);
        if (lo >= 0) bounds.includeY(smooth.points[lo].y());
        if (hi >= 0) bounds.includeY(smooth.points[hi].y());
    }
    // Hidden fits and overlays do not stretch the range.
    if (column.fit && column.fit->visible) bounds.include(column.fit->points);
    for (const auto &overlay : column.overlays)
        if (overlay->visible) bounds.includeWithErrors(overlay->points, overlay->upper, overlay->lower);
    return paddedDataRect(bounds);
}

void resetColumnZoom(PlotWidget *plot, ChartColumn &column)
{
    const DataRect r = columnMinMax(column);
    plot->setXRange(r.left(), r.right());
    plot->setYRange(r.bottom(), r.top());
    // Reference series and lines are paired by index, up to the shorter of the two lists, and
    // rebuilt to span the new ranges.
    for (std::size_t i = 0; i < column.refSeries.size() && qsizetype(i) < column.refLines.size(); ++i) {
        const RefLine &line = column.refLines[qsizetype(i)];
        PlotSeries &series = *column.refSeries[i];
        if (line.orientation == RefOrient::Horizontal)
            series.points = {QPointF(r.left(), line.value), QPointF(r.right(), line.value)};
        else
            series.points = {QPointF(line.value, r.bottom()), QPointF(line.value, r.top())};
        series.upper.clear();
        series.lower.clear();
    }
    plot->update();
}

void setColumnFitCurve(PlotWidget *plot, ChartColumn &column, const QList<QPointF> &points,
                       const QString &name)
{
    // Refresh comes before zoom because columnMinMax includes the fit only when visible, and
    // refreshColumn is what marks it visible when smoothing is shown.
    column.fitActive = true;
    if (!column.fit) {
        column.fit = newSeries();
        column.fit->color = FIT_COLOR;
        column.fit->lineWidth = 2.0;
        plot->addSeries(column.fit.get());
    }
    // An empty name keeps the fit's earlier name.
    if (!name.isEmpty()) column.fit->name = name;
    column.fit->points = points;
    column.fit->upper.clear();
    column.fit->lower.clear();
    refreshColumn(plot, column);
    resetColumnZoom(plot, column);
}

void clearColumnFitCurve(PlotWidget *plot, ChartColumn &column)
{
    // The fit series stays owned and registered with the plot; it is only emptied and hidden.
    column.fitActive = false;
    if (column.fit) {
        column.fit->points.clear();
        column.fit->upper.clear();
        column.fit->lower.clear();
        column.fit->visible = false;
    }
    refreshColumn(plot, column);
    resetColumnZoom(plot, column);
}

void addColumnOverlay(PlotWidget *plot, ChartColumn &column, const QList<QPointF> &points,
                      const QString &name, const QColor &color, const QList<double> &upper,
                      const QList<double> &lower)
{
    auto series = newSeries(name);
    setSeriesPoints(*series, points, upper, lower);
    series->color = color;
    // The overlay takes the column's raw line width as it is at this moment.
    series->lineWidth = column.rawWidth;
    plot->addSeries(series.get());
    column.overlays.push_back(std::move(series));
    refreshColumn(plot, column);
    resetColumnZoom(plot, column);
}

void setColumnReferenceLines(PlotWidget *plot, ChartColumn &column, const QList<RefLine> &lines)
{
    // Each old line is removed from the plot before the clear below destroys its series, so the
    // plot keeps no pointer to freed memory.
    for (const auto &series : column.refSeries) plot->removeSeries(series.get());
    column.refSeries.clear();
    column.refLines.clear();
    // An empty list just removes every reference line.
    if (lines.isEmpty()) return;
    // New lines span the current data range; resetColumnZoom stretches them again later.
    const DataRect r = columnMinMax(column);
    for (const RefLine &line : lines) {
        auto series = newSeries(line.label);
        if (line.orientation == RefOrient::Horizontal)
            series->points = {QPointF(r.left(), line.value), QPointF(r.right(), line.value)};
        else
            series->points = {QPointF(line.value, r.bottom()), QPointF(line.value, r.top())};
        series->color = refLineColor(line);
        series->penStyle = Qt::DashLine;
        series->lineWidth = 1.5;
        // Only labelled lines are marked as reference lines with a label and anchor.
        if (!line.label.isEmpty()) {
            series->isRefLine = true;
            series->label = line.label;
            series->labelAnchor = line.anchor;
        }
        plot->addSeries(series.get());
        column.refSeries.push_back(std::move(series));
        column.refLines.append(line);
    }
}

qint64 columnLastStep(const ChartColumn &column)
{
    // -1 when there are no points; the last x is truncated to an integer step.
    if (!column.raw || column.raw->points.isEmpty()) return -1;
    return qint64(column.raw->points.last().x());
}

void hideColumnSeries(ChartColumn &column, bool raw, bool smoothed)
{
    if (smoothed) {
        if (column.smooth) column.smooth->visible = false;
        if (column.smoothPoints) column.smoothPoints->visible = false;
        // The fit is hidden with the smoothed series only while a fit is active.
        if (column.fitActive && column.fit) column.fit->visible = false;
    }
    if (raw) {
        if (column.raw) column.raw->visible = false;
        if (column.rawPoints) column.rawPoints->visible = false;
    }
}

bool columnFitShown(const ChartColumn &column)
{
    return column.fitActive && column.fit && !column.fit->points.isEmpty();
}

void setColumnLabel(ChartColumn &column, const QString &text)
{
    column.label = text;
    if (column.raw) column.raw->name = text;
    if (column.rawPoints) column.rawPoints->name = text;
}

ColumnPoints columnPoints(const ChartColumn &column)
{
    if (!column.raw) return {};
    return {column.raw->points, column.raw->upper, column.raw->lower};
}

// True when `points` is a prefix of the raw points: an empty list matches any column, and a longer
// list never does.
bool columnStartsWith(const ChartColumn &column, const QList<QPointF> &points)
{
    if (!column.raw) return points.isEmpty();
    const QList<QPointF> &now = column.raw->points;
    return now.size() >= points.size() && std::equal(points.begin(), points.end(), now.begin());
}

int columnOverlayCount(const ChartColumn &column)
{
    return int(column.overlays.size());
}

void setColumnPoints(ChartColumn &column, const QList<QPointF> &points, const QList<double> &upper,
                     const QList<double> &lower)
{
    // Expects the raw series to exist.
    PlotSeries &raw = *column.raw;
    setSeriesPoints(raw, points, upper, lower);
    if (points.isEmpty()) return;
    // Later live points must go past this step, and the bounds are rebuilt from scratch, error
    // ends included.
    column.lastStep = points.last().x();
    column.bounds = DataBounds();
    column.bounds.includeWithErrors(raw.points, raw.upper, raw.lower);
}

ChartStyle columnStyle(const ChartColumn &column, LegendPos legend)
{
    ChartStyle style;
    // Colors are resolved through the chart settings here too, so the style records the color
    // actually drawn.
    style.raw = {column.rawMode, orConfigured(column.rawColor, Decl::RAWBRUSH), column.rawWidth,
                 column.rawPointSize};
    style.smooth = {column.smoothMode, orConfigured(column.smoothColor, Decl::SMOOTHBRUSH),
                    column.smoothWidth, column.smoothPointSize};
    style.errorColor = orConfigured(column.errorColor, Decl::ERRBRUSH);
    style.errorWidth = column.errorWidth;
    style.legend = legend;
    return style;
}

ChartExportColumn columnExport(const ChartColumn &column)
{
    ChartExportColumn out;
    out.name = column.raw->name;
    out.points = column.raw->points;
    out.upper = column.raw->upper;
    out.lower = column.raw->lower;
    // Exported as smoothed only when smoothing is shown and no fit replaces it.
    out.smooth = column.showSmooth && !column.fitActive;
    out.smoothWindow = column.smoothWindow;
    out.smoothOrder = column.smoothOrder;
    if (column.fit && column.fit->visible) {
        out.fit = column.fit->points;
        out.fitName = column.fit->name;
    }
    for (const auto &overlay : column.overlays)
        if (overlay->visible) out.overlays.append({overlay->name, overlay->points});
    return out;
}

QColor refLineColor(const RefLine &line)
{
    // Lines without a color of their own are drawn in a fixed gray.
    return line.color.isValid() ? line.color : QColor(80, 80, 80);
}
