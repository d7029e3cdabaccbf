// Chart logic that needs no window: data bounds and the padded rectangle every user
// of a chart shares, the slider windows inside it, the rule when live charts start
// anew, Savitzky-Golay smoothing of a
// series (with a cache that smooths only the changed tail of a growing live series),
// series taken from a column table, and the table of a data export.
#pragma once

#include "plotdata/plotdata.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

// Ranges of the smoothing controls. The order is further limited by the window (see
// maxSmoothOrder), so that no offered combination asks for more polynomial terms than
// a shortened window has points.
constexpr int SMOOTH_WINDOW_MIN = 5;
constexpr int SMOOTH_WINDOW_MAX = 999;
constexpr int SMOOTH_ORDER_MIN = 1;
constexpr int SMOOTH_ORDER_MAX = 20;
// A series of 2w + 1 points is smoothed with half-width w - 1, whose fit holds at most
// 2(w - 1) + 1 terms.
int maxSmoothOrder(int window);

// Bounds of a chart's data. Starts inverted (1e100 .. -1e100), which the padded
// rectangle turns into a drawable box. Values that are not finite never widen it, so
// a blown-up run keeps a usable zoom.
struct DataBounds {
    double xMin = 1e100;
    double xMax = -1e100;
    double yMin = 1e100;
    double yMax = -1e100;

    void includeX(double x);
    void includeY(double y);
    void include(const QPointF &p)
    {
        includeX(p.x());
        includeY(p.y());
    }
    void include(const QList<QPointF> &points);
    // With bars (upper as long as points): y - |lower| (|upper| when lower is of
    // another length) .. y + |upper|; otherwise the points alone.
    void includeWithErrors(const QList<QPointF> &points, const QList<double> &upper,
                           const QList<double> &lower);
};

// A data rectangle by its edges. Finite data can span more than the largest double
// (values from -1e308 to 1e308), which a QRectF, holding a width, cannot represent.
struct DataRect {
    double xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
    double left() const { return xLow; }
    double right() const { return xHigh; }
    double bottom() const { return yLow; }
    double top() const { return yHigh; }
};

// The padded data rectangle. A degenerate span is widened (2.5 % of the value, or to
// +-0.025 around 0) and y gets a margin of 5 % of its span on both ends; the edges stay
// finite (at most the largest double) however wide the data.
DataRect paddedDataRect(const DataBounds &bounds);
// The part of [from, to] that slider handles lower and upper (0 .. 1000) select; finite
// for finite ends, however far apart.
std::pair<double, double> sliderSpan(double from, double to, int lower, int upper);

// Whether live charts (their names in order) still fit a thermo row: its keywords in
// column order, the step column "Step" among them, and a step that did not go back
// from the charts' last one. A row that does not fit starts the charts anew.
bool chartsFitThermo(const QStringList &chartNames, qint64 lastChartStep, qint64 step,
                     const QStringList &keywords);

// The series smoothed with half-width w and the given order, x values kept. Fewer than
// 2w + 2 points shorten the half-width to n/2 - 1; a half-width of 1 or less returns
// the points unchanged.
QList<QPointF> calc_sgsmooth(const QList<QPointF> &points, std::uint64_t w, int order);

// Keeps a smoothed series in step with a raw series that only grows: values of an
// unchanged prefix stay, only the tail that the end fit reached and the new points are
// smoothed again. Any other change (parameters, a replaced or shortened series, an
// edited output) smooths everything. The results equal calc_sgsmooth bit for bit.
class SmoothCache
{
public:
    // Brings `out` up to date with `raw`; returns the index of the first point of `out`
    // that may have changed (its size when nothing did, 0 after a full smoothing).
    qsizetype update(const QList<QPointF> &raw, std::uint64_t w, int order, QList<QPointF> &out);
    void clear() { valid = false; }

private:
    bool valid = false;
    std::uint64_t window = 0;
    int order = 0;
    qsizetype count = 0;
    QPointF first, last;
};

// Points (x column, y column) of every row and the y column's error lists, each taken
// only when it has one value per row (the lower list only beside an upper one).
void columnSeries(const PlotData &data, const PlotErrors &errors, int xColumn, int yColumn,
                  QList<QPointF> &points, QList<double> &upper, QList<double> &lower);

// A curve given by points in ascending x, at x: the first or last y outside its range,
// linear interpolation inside.
double curveValueAt(const QList<QPointF> &curve, double x);

// An export column name: every run of blanks and commas becomes one "_".
QString exportColumnName(const QString &name);

// What an export takes of one chart.
struct ChartExportColumn {
    struct Overlay {
        QString name;
        QList<QPointF> points;
    };
    QString name; // the raw series' name
    QList<QPointF> points;
    QList<double> upper;
    QList<double> lower;
    // Processed data shown and no fit in its place: the smoothed values are exported
    // when the series is long enough.
    bool smooth = false;
    int smoothWindow = 10;
    int smoothOrder = 4;
    // A visible fit curve; exported when it has more than one point.
    QList<QPointF> fit;
    QString fitName;
    QList<Overlay> overlays; // the visible ones
};

// The export table: "Step" with the x values of the first chart, then for every chart
// whose x values equal those exactly its values, error columns, smoothed values, fit
// curve and overlays of the same x values. Empty without points.
PlotData chartExportTable(const std::vector<ChartExportColumn> &charts);
// Leading columns of that table that the writers write exactly: the steps, which the
// 8-digit format would collapse once a run passes 10^8 steps.
constexpr int EXPORT_EXACT_COLUMNS = 1;
