/*
 * Implements the chart logic that needs no window. DataBounds grows only with finite values, and
 * paddedDataRect turns those bounds into edges that stay finite. The file also covers slider
 * spans, the thermo-row check, Savitzky-Golay smoothing through sg_smooth, series taken from a
 * column table, and the export table. calc_sgsmooth gives the reference result:
 * SmoothCache::update either returns at once, smooths only the tail again with the same sg_smooth,
 * or falls back to calc_sgsmooth. chartExportTable lines every column up with the first chart's x
 * values, using calc_sgsmooth, curveValueAt and exportColumnName.
 */
#include "charts/chartdata.h"

#include "numerics/sgsmooth.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Compares bit patterns, not values, so an identical NaN matches and -0.0 does not match 0.0; the
// cache relies on this to count a prefix as unchanged.
bool sameBits(const QPointF &a, const QPointF &b)
{
    const double av[2] = {a.x(), a.y()};
    const double bv[2] = {b.x(), b.y()};
    return std::memcmp(av, bv, sizeof av) == 0;
}

// The half-width calc_sgsmooth uses for n points; 1 or less means no smoothing.
std::int64_t effectiveHalfWidth(qsizetype n, std::uint64_t w)
{
    // For example n = 15 and w = 10: 15 < 22, so the half-width becomes 15/2 - 1 = 6; for n = 3 it
    // is 0, so there is no smoothing.
    if (std::uint64_t(n) < 2 * w + 2) return std::int64_t(n / 2) - 1;
    return std::int64_t(w);
}

std::vector<double> yValues(const QList<QPointF> &points, qsizetype from)
{
    std::vector<double> ys;
    ys.reserve(std::size_t(points.size() - from));
    for (qsizetype i = from; i < points.size(); ++i) ys.push_back(points[i].y());
    return ys;
}

// Same x values in the same order; only exact equality counts, NaN never matches.
bool sameX(const QList<QPointF> &a, const QList<QPointF> &b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!(a[i].x() == b[i].x())) return false;
    return true;
}

std::vector<double> ysOf(const QList<QPointF> &points)
{
    return yValues(points, 0);
}

// Values past the largest double (a margin added to a value near it) become it.
double keepFinite(double v)
{
    constexpr double LARGEST = std::numeric_limits<double>::max();
    return std::clamp(v, -LARGEST, LARGEST);
}

std::vector<double> magnitudes(const QList<double> &values)
{
    std::vector<double> out;
    out.reserve(std::size_t(values.size()));
    for (double v : values) out.push_back(std::fabs(v));
    return out;
}

} // namespace

int maxSmoothOrder(int window)
{
    // The window's half-width minus one, doubled; window 5 gives 8, while window 15 gives 28,
    // which is clamped to 20.
    return std::clamp(2 * (window - 1), SMOOTH_ORDER_MIN, SMOOTH_ORDER_MAX);
}

void DataBounds::includeX(double x)
{
    if (!std::isfinite(x)) return;
    xMin = std::min(xMin, x);
    xMax = std::max(xMax, x);
}

void DataBounds::includeY(double y)
{
    if (!std::isfinite(y)) return;
    yMin = std::min(yMin, y);
    yMax = std::max(yMax, y);
}

void DataBounds::include(const QList<QPointF> &points)
{
    for (const QPointF &p : points) include(p);
}

void DataBounds::includeWithErrors(const QList<QPointF> &points, const QList<double> &upper,
                                   const QList<double> &lower)
{
    // An upper list of another length makes both error lists count for nothing, even a lower list
    // that matches.
    if (upper.size() != points.size()) {
        include(points);
        return;
    }
    const bool separate = lower.size() == points.size();
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double y = points[i].y();
        const double up = std::fabs(upper[i]);
        // Without a matching lower list the bar is symmetric, |upper| on both sides.
        const double down = separate ? std::fabs(lower[i]) : up;
        includeX(points[i].x());
        includeY(y - down);
        includeY(y + up);
    }
}

DataRect paddedDataRect(const DataBounds &b)
{
    double lowX = b.xMin;
    double highX = b.xMax;
    double width = highX - lowX;
    // At highX == 0 only an almost empty span is widened; data from -5 to 0 keeps its edges.
    if (highX == 0) {
        if (width < 1e-10) {
            lowX = -0.025;
            width = 0.05;
        }
    } else if (width / std::fabs(highX) < 1e-10) {
        if (lowX == 0) {
            lowX = -0.025;
            width = 0.05;
        } else {
            lowX = keepFinite(lowX - 0.025 * std::fabs(lowX));
            highX = keepFinite(highX + 0.025 * std::fabs(highX));
            width = highX - lowX;
        }
    }

    double lowY = b.yMin;
    double highY = b.yMax;
    double height = highY - lowY;
    // The y axis follows the same rule as x. For example y = 50..50 becomes 48.75..51.25; the 5 %
    // margin of 0.125 then gives the edges 48.625..51.375.
    const bool flat = highY != 0 && height / std::fabs(highY) < 1e-10;
    if ((highY == 0 && height < 1e-10) || (flat && lowY == 0)) {
        lowY = -0.025;
        highY = 0.025;
        height = 0.05;
    } else if (flat) {
        highY = keepFinite(highY + 0.025 * std::fabs(highY));
        lowY = keepFinite(lowY - 0.025 * std::fabs(lowY));
        height = highY - lowY;
    }
    // A span beyond the largest double: its margin from the halves, which cannot overflow.
    const double margin = std::isinf(height) ? 0.1 * (0.5 * highY - 0.5 * lowY) : 0.05 * height;
    DataRect r;
    r.xLow = lowX;
    // With xMin -1e308 and xMax 1e308 the width is infinite, so lowX + width would be inf; the
    // data's top edge is used unchanged instead.
    r.xHigh = std::isinf(width) ? highX : lowX + width;
    r.yHigh = keepFinite(highY + margin);
    r.yLow = keepFinite(lowY - margin);
    return r;
}

std::pair<double, double> sliderSpan(double from, double to, int lower, int upper)
{
    // Handles count in thousandths: from 0 to 200 with handles 250 and 750 gives 50..150.
    const double span = to - from;
    if (std::isinf(span) && std::isfinite(from) && std::isfinite(to)) {
        // Weighted ends stay between them; the span itself does not fit a double.
        auto at = [&](int handle) {
            // With from -1e308 and to 1e308, handle 500 gives t = 0.5 and -0.5e308 + 0.5e308 = 0,
            // without forming the span.
            const double t = handle * 0.001;
            return keepFinite(from * (1 - t) + to * t);
        };
        return {at(lower), at(upper)};
    }
    return {from + lower * 0.001 * span, from + upper * 0.001 * span};
}

bool chartsFitThermo(const QStringList &chartNames, qint64 lastChartStep, qint64 step,
                     const QStringList &keywords)
{
    if (lastChartStep > step) return false;
    int j = 0;
    int matches = 0;
    // Every keyword except "Step" must equal the next chart name in order. Chart names [Temp,
    // Press] with keywords [Step, Temp, Press, Vol] fail at Vol, because no chart name is left for
    // it.
    for (const QString &keyword : keywords) {
        if (keyword == QLatin1String("Step")) continue;
        if (j < chartNames.size() && chartNames[j] == keyword)
            ++matches;
        else
            return false;
        ++j;
    }
    // Catches the other case, a row with fewer keywords than there are charts.
    return matches == chartNames.size();
}

QList<QPointF> calc_sgsmooth(const QList<QPointF> &points, std::uint64_t w, int order)
{
    const std::int64_t half = effectiveHalfWidth(points.size(), w);
    // A series too short to smooth comes back as a copy of the input.
    if (half <= 1) return points;
    const std::vector<double> ys = sg_smooth(ysOf(points), std::uint64_t(half), order);
    QList<QPointF> out;
    out.reserve(points.size());
    for (qsizetype i = 0; i < points.size(); ++i) out.append(QPointF(points[i].x(), ys[std::size_t(i)]));
    return out;
}

qsizetype SmoothCache::update(const QList<QPointF> &raw, std::uint64_t w, int newOrder,
                              QList<QPointF> &out)
{
    const qsizetype n = raw.size();
    // The prefix stays valid only while the half-width is the full one before and after.
    const bool grows = valid && w == window && newOrder == order && out.size() == count
                       && n >= count && count >= qsizetype(2 * w + 2) && sameBits(raw.first(), first)
                       && sameBits(raw[count - 1], last);
    if (grows && n == count) return n;
    qsizetype changedFrom = 0;
    if (grows) {
        // Values before `keep` came from full windows or the first window: unchanged.
        const qsizetype keep = count - qsizetype(w);
        const qsizetype start = keep - qsizetype(w);
        const std::vector<double> ys =
            sg_smooth(yValues(raw, start), w, order, SumExecution::Sequential);
        out.resize(keep);
        // Geometric growth: reserving exactly n would copy the whole list on every refresh.
        if (out.capacity() < n) out.reserve(std::max(n, 2 * out.capacity()));
        for (qsizetype i = keep; i < n; ++i)
            out.append(QPointF(raw[i].x(), ys[std::size_t(i - start)]));
        changedFrom = keep;
    } else {
        out = calc_sgsmooth(raw, w, newOrder);
    }
    // An empty raw series invalidates the cache, so the next call smooths in full.
    valid = n > 0;
    window = w;
    order = newOrder;
    count = n;
    if (n > 0) {
        // Kept for the next call's prefix check.
        first = raw.first();
        last = raw.last();
    }
    return changedFrom;
}

void columnSeries(const PlotData &data, const PlotErrors &errors, int xColumn, int yColumn,
                  QList<QPointF> &points, QList<double> &upper, QList<double> &lower)
{
    points.clear();
    upper.clear();
    lower.clear();
    // A table without columns leaves all three lists empty.
    if (data.columns.empty()) return;
    const std::size_t n = data.columns.front().size();
    const auto &xs = data.columns[std::size_t(xColumn)];
    const auto &ys = data.columns[std::size_t(yColumn)];
    // A damaged table with short columns gives as many points as all columns hold.
    const std::size_t rows = std::min({n, xs.size(), ys.size()});
    points.reserve(qsizetype(rows));
    for (std::size_t i = 0; i < rows; ++i) points.append(QPointF(xs[i], ys[i]));

    const std::size_t y = std::size_t(yColumn);
    // Error lists are taken only when they hold exactly one value per row; the lower list is taken
    // only beside an upper one.
    if (y < errors.errUpper.size() && errors.errUpper[y].size() == rows && rows > 0) {
        upper = QList<double>(errors.errUpper[y].begin(), errors.errUpper[y].end());
        if (y < errors.errLower.size() && errors.errLower[y].size() == rows)
            lower = QList<double>(errors.errLower[y].begin(), errors.errLower[y].end());
    }
}

double curveValueAt(const QList<QPointF> &curve, double x)
{
    if (curve.isEmpty()) return 0.0;
    // Outside the curve's range the nearest end's y is held, not extrapolated.
    if (x <= curve.first().x()) return curve.first().y();
    if (x >= curve.last().x()) return curve.last().y();
    // x lies strictly inside the range here, so the first point with x >= target is never the
    // first element and it - 1 is valid.
    const auto it = std::lower_bound(curve.begin(), curve.end(), x,
                                     [](const QPointF &p, double v) { return p.x() < v; });
    const QPointF &p1 = *it;
    const QPointF &p0 = *(it - 1);
    const double dx = p1.x() - p0.x();
    // Equal or NaN neighbouring x values give p0's y instead of a division by zero. Between (0,0)
    // and (10,20), x = 2.5 gives 5.
    if (!(dx > 0)) return p0.y();
    return p0.y() + (x - p0.x()) * (p1.y() - p0.y()) / dx;
}

QString exportColumnName(const QString &name)
{
    // "Total Energy, eV" becomes "Total_Energy_eV".
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    return QString(name).replace(separators, QStringLiteral("_"));
}

PlotData chartExportTable(const std::vector<ChartExportColumn> &charts)
{
    PlotData table;
    if (charts.empty() || charts.front().points.isEmpty()) return table;
    const QList<QPointF> &base = charts.front().points;
    const qsizetype n = base.size();
    std::vector<double> xs;
    xs.reserve(std::size_t(n));
    for (const QPointF &p : base) xs.push_back(p.x());
    table.addColumn(QStringLiteral("Step"), xs);

    for (const ChartExportColumn &chart : charts) {
        // The check compares x values exactly, so a chart with a NaN x is skipped, even the first
        // chart, whose x values still fill "Step".
        if (!sameX(chart.points, base)) continue;
        const QString name = exportColumnName(chart.name);
        table.addColumn(name, ysOf(chart.points));
        // Magnitudes are written, matching how bounds read the bars; lower comes before upper.
        if (chart.upper.size() == n) {
            if (chart.lower.size() == n) {
                table.addColumn(name + QStringLiteral("-errlo"), magnitudes(chart.lower));
                table.addColumn(name + QStringLiteral("-errhi"), magnitudes(chart.upper));
            } else {
                table.addColumn(name + QStringLiteral("-err"), magnitudes(chart.upper));
            }
        }
        // Needs more than 2w points: window 10 needs at least 21.
        if (chart.smooth && 2 * qsizetype(chart.smoothWindow) < n)
            table.addColumn(name + QStringLiteral("-smooth"),
                            ysOf(calc_sgsmooth(chart.points, std::uint64_t(chart.smoothWindow),
                                               chart.smoothOrder)));
        if (chart.fit.size() > 1) {
            std::vector<double> values;
            values.reserve(std::size_t(n));
            // The fit is sampled at the base x values, so its own x values need not match them.
            for (double x : xs) values.push_back(curveValueAt(chart.fit, x));
            table.addColumn(chart.fitName.isEmpty() ? name + QStringLiteral("-fit")
                                                    : exportColumnName(chart.fitName),
                            values);
        }
        // An overlay is exported only when its x values equal the base x values exactly.
        for (const auto &overlay : chart.overlays)
            if (sameX(overlay.points, base))
                table.addColumn(exportColumnName(overlay.name) + QStringLiteral("-added"),
                                ysOf(overlay.points));
    }
    return table;
}
