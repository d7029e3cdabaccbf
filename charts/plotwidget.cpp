/*
 * Paints a two-axis chart of the series it is given, on the widget itself or through doRender on
 * any painter. Each render derives the ticks and labels of both axes, sizes the margins from label
 * and title metrics, and maps data coordinates onto the remaining plot area. It then draws in a
 * fixed order: grid and frame, tick marks and labels, titles, and, clipped to the plot area, error
 * bars, series, reference-line labels and the legend. The widget keeps only pointers to series,
 * and each setter stores its value and schedules a repaint. Series with more than four points per
 * pixel column are drawn from their reduced form, using drawing buffers reused per thread.
 */
#include "charts/plotwidget.h"

#include "charts/plotaxismath.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

const QColor MAJOR_GRID(160, 160, 160);
const QColor MINOR_GRID(208, 208, 208);
const QColor FRAME_COLOR(80, 80, 80);

// line selects a short stroke as the legend swatch; otherwise a dot is drawn.
struct LegendEntry {
    QString name;
    QColor color;
    bool line;
};

// Above this many points per pixel column a series is reduced before drawing.
constexpr double REDUCE_PER_COLUMN = 4.0;

void usedRange(const PlotWidget::Axis &axis, double &lo, double &hi)
{
    lo = axis.min;
    hi = axis.max;
    // An empty or inverted range, such as min = max = 3, becomes a unit span around the centre:
    // 2.5 .. 3.5.
    if (!(hi > lo)) {
        // Near the largest double, lo + hi overflows, so the halves are summed instead.
        const double centre = std::isinf(lo + hi) ? lo / 2 + hi / 2 : (lo + hi) / 2;
        lo = centre - 0.5;
        hi = centre + 0.5;
    }
}

// Tick positions without repeats: far from zero, neighbouring multiples of a tiny step
// can round to the same double.
std::vector<double> distinctTicks(double lo, double hi, double step)
{
    // Origin 0 keeps ticks on multiples of the step. tickValues returns them ascending, so
    // std::unique, which removes only adjacent repeats, catches every duplicate.
    std::vector<double> ticks = PlotAxisMath::tickValues(lo, hi, step, 0);
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    return ticks;
}

double largestMagnitude(const std::vector<double> &ticks)
{
    double largest = 0;
    for (double v : ticks) largest = std::max(largest, std::fabs(v));
    return largest;
}

QPen hairline(const QColor &color, Qt::PenStyle style = Qt::SolidLine)
{
    // Width 0 is Qt's cosmetic pen: one device pixel wide under any scaling.
    QPen pen(color, 0, style);
    return pen;
}

void drawRuns(QPainter &p, const QPen &pen, const Polylines &runs)
{
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    std::size_t begin = 0;
    // ends holds the end index of each run in points, so each run [begin, end) is stroked as its
    // own polyline.
    for (std::size_t end : runs.ends) {
        p.drawPolyline(runs.points.data() + begin, int(end - begin));
        begin = end;
    }
}

// Short polyline pieces (see wideLineStrokes).
constexpr std::size_t WIDE_PIECE_SEGMENTS = 8;

// A line wider than a pixel as bars and short pieces: stroked as one polyline, a dense
// line costs the rasterizer hundreds of milliseconds.
void drawWideLine(QPainter &p, const QPen &pen, const Polylines &runs, WideLineStrokes &wide)
{
    // wideLineStrokes fills wide.bars and wide.pieces from the runs, reusing the buffers kept in
    // wide.
    wideLineStrokes(runs, WIDE_PIECE_SEGMENTS, wide);
    const double half = pen.widthF() / 2;
    std::vector<QRectF> rects;
    rects.reserve(wide.bars.size());
    for (const QLineF &bar : wide.bars)
        rects.emplace_back(bar.x1() - half, bar.y1() - half, 2 * half, bar.y2() - bar.y1() + 2 * half);
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawRects(rects.data(), int(rects.size()));
    drawRuns(p, pen, wide.pieces);
}

// Dots of radius r; a run of dots straight below each other one pixel apart (thinned
// dots of neighbouring cells) is one round-capped stroke, which covers what its discs
// cover to within a few hundredths of a pixel at a fraction of the cost.
void drawDots(QPainter &p, const QColor &color, double r, const std::vector<QPointF> &dots,
              Polylines &strokes)
{
    // The buffer is reused across calls, so leftovers from the previous series are dropped first.
    strokes.clear();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (std::size_t i = 0; i < dots.size();) {
        std::size_t j = i + 1;
        while (j < dots.size() && dots[j].x() == dots[i].x() && dots[j].y() == dots[j - 1].y() + 1) ++j;
        if (j == i + 1) {
            p.drawEllipse(dots[i], r, r);
        } else {
            strokes.points.push_back(dots[i]);
            strokes.points.push_back(dots[j - 1]);
            strokes.close();
        }
        i = j;
    }
    // All grouped runs go out in one call. The round caps of width 2r make each stroke's ends
    // match the end discs.
    drawRuns(p, QPen(color, 2 * r, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin), strokes);
}

// Buffers of the drawing kept from one paint to the next: filling fresh ones costs the
// memory system more than the reduction itself after a zoom.
struct DrawScratch {
    std::vector<QLineF> barLines;
    std::vector<QPointF> dots;
    Polylines runs;
    WideLineStrokes wide;
};

DrawScratch &drawScratch()
{
    // Static per thread, so each painting thread gets its own buffers, and their capacity survives
    // from one paint to the next.
    static thread_local DrawScratch scratch;
    return scratch;
}

bool drawn(const PlotSeries *s)
{
    return s && s->visible;
}

bool insideX(const QRectF &area, double px)
{
    // The half-pixel slack keeps a tick that maps exactly onto the frame edge, up to rounding,
    // from being dropped.
    return px >= area.left() - 0.5 && px <= area.right() + 0.5;
}

bool insideY(const QRectF &area, double py)
{
    return py >= area.top() - 0.5 && py <= area.bottom() + 0.5;
}

// The painter's font for tick labels and legend, bold for the axis titles, and bold a
// quarter larger for the title, with their metrics on the painter's device.
struct ChartFonts {
    explicit ChartFonts(const QPainter &p)
        : base(p.font()), bold(boldOf(base)), title(largerOf(bold)), fm(base, p.device()),
          boldFm(bold, p.device()), titleFm(title, p.device())
    {}

    static QFont boldOf(QFont font)
    {
        font.setWeight(QFont::Weight(700));
        return font;
    }

    static QFont largerOf(QFont font)
    {
        // Scales whichever size the font was given in; a font with neither size positive stays as
        // it is.
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * 1.25);
        else if (font.pixelSize() > 0)
            font.setPixelSize(int(font.pixelSize() * 1.25));
        return font;
    }

    QFont base;
    QFont bold;
    QFont title;
    QFontMetricsF fm;
    QFontMetricsF boldFm;
    QFontMetricsF titleFm;
};

// The range an axis shows, its major ticks and their labels.
struct AxisTicks {
    double lo = 0;
    double hi = 1;
    double step = 1;
    std::vector<double> ticks;
    QStringList labels;
};

AxisTicks axisTicks(const PlotWidget::Axis &axis)
{
    using namespace PlotAxisMath;
    AxisTicks t;
    usedRange(axis, t.lo, t.hi);
    // Aims at about four intervals: range 0 .. 10 gives raw 2.5, step 2, ticks 0, 2, ... 10
    // labelled with "%.0f".
    t.step = niceTickInterval(t.lo, t.hi, 4);
    t.ticks = distinctTicks(t.lo, t.hi, t.step);
    const QString format = effectiveFormat(axis.labelFormat, t.step, largestMagnitude(t.ticks));
    for (double v : t.ticks) t.labels << labelText(v, format);
    return t;
}

// Minor grid lines first, the major ones over them, then the frame.
void drawGrid(QPainter &p, const PlotMapping &map, const PlotWidget::Axis &xAxis,
              const AxisTicks &x, const PlotWidget::Axis &yAxis, const AxisTicks &y)
{
    const QRectF &area = map.area;
    auto verticals = [&](const std::vector<double> &at) {
        for (double v : at) {
            const double px = map.px(v);
            if (insideX(area, px)) p.drawLine(QPointF(px, area.top()), QPointF(px, area.bottom()));
        }
    };
    auto horizontals = [&](const std::vector<double> &at) {
        for (double v : at) {
            const double py = map.py(v);
            if (insideY(area, py)) p.drawLine(QPointF(area.left(), py), QPointF(area.right(), py));
        }
    };
    p.setBrush(Qt::NoBrush);
    p.setPen(hairline(MINOR_GRID, Qt::DotLine));
    // A minor step divides the major one: step 2 with 3 minor ticks gives lines every 0.5,
    // including the major positions.
    if (xAxis.minorGrid && xAxis.minorTicks > 0)
        verticals(distinctTicks(x.lo, x.hi, x.step / (xAxis.minorTicks + 1)));
    if (yAxis.minorGrid && yAxis.minorTicks > 0)
        horizontals(distinctTicks(y.lo, y.hi, y.step / (yAxis.minorTicks + 1)));
    // Drawn after the minor lines so a solid major line covers the dotted minor one at the same
    // place.
    p.setPen(hairline(MAJOR_GRID));
    if (xAxis.grid) verticals(x.ticks);
    if (yAxis.grid) horizontals(y.ticks);

    p.setPen(hairline(FRAME_COLOR));
    p.drawRect(area);
}

void drawTickLabels(QPainter &p, const PlotMapping &map, const AxisTicks &x, const AxisTicks &y,
                    const ChartFonts &fonts)
{
    const QRectF &area = map.area;
    const QFontMetricsF &fm = fonts.fm;
    p.setPen(Qt::black);
    p.setFont(fonts.base);
    for (std::size_t i = 0; i < x.ticks.size(); ++i) {
        const double px = map.px(x.ticks[i]);
        if (!insideX(area, px)) continue;
        // Tick marks are 5 px long, with labels 5 px beyond them. x labels are centred on the
        // tick.
        p.drawLine(QPointF(px, area.bottom()), QPointF(px, area.bottom() + 5));
        const double w = fm.horizontalAdvance(x.labels[int(i)]);
        p.drawText(QPointF(px - w / 2, area.bottom() + 5 + 5 + fm.ascent()), x.labels[int(i)]);
    }
    for (std::size_t i = 0; i < y.ticks.size(); ++i) {
        const double py = map.py(y.ticks[i]);
        if (!insideY(area, py)) continue;
        p.drawLine(QPointF(area.left() - 5, py), QPointF(area.left(), py));
        const double w = fm.horizontalAdvance(y.labels[int(i)]);
        // y labels end 10 px left of the area, and the baseline shift by (ascent - descent) / 2
        // centres the text on the tick.
        p.drawText(QPointF(area.left() - 5 - 5 - w, py + fm.ascent() / 2 - fm.descent() / 2),
                   y.labels[int(i)]);
    }
}

struct ChartTitles {
    QString x;
    QString y;
    QString chart;
};

// The axis titles centred on the plot area's sides, the y one turned upwards, and the
// chart's title above.
void drawTitles(QPainter &p, const QRectF &rect, const QRectF &area, const ChartTitles &titles,
                const ChartFonts &fonts)
{
    const QFontMetricsF &boldFm = fonts.boldFm;
    p.setFont(fonts.bold);
    if (!titles.x.isEmpty()) {
        const double w = boldFm.horizontalAdvance(titles.x);
        p.drawText(QPointF(area.center().x() - w / 2, rect.bottom() - 10 - boldFm.descent()),
                   titles.x);
    }
    if (!titles.y.isEmpty()) {
        const double w = boldFm.horizontalAdvance(titles.y);
        p.save();
        // After the translation and a -90 degree turn the text reads upwards. Drawing from -w/2
        // centres it on the plot area's middle.
        p.translate(rect.left() + 10 + boldFm.ascent(), area.center().y());
        p.rotate(-90);
        p.drawText(QPointF(-w / 2, 0), titles.y);
        p.restore();
    }
    if (!titles.chart.isEmpty()) {
        p.setFont(fonts.title);
        const double w = fonts.titleFm.horizontalAdvance(titles.chart);
        p.drawText(QPointF(area.center().x() - w / 2, rect.top() + 12 + fonts.titleFm.ascent()),
                   titles.chart);
    }
}

void drawErrorBars(QPainter &p, const QList<const PlotSeries *> &series, const PlotMapping &map,
                   double reduceAbove)
{
    for (const PlotSeries *s : series) {
        // Bars are drawn only when upper has one entry per point.
        if (!drawn(s) || s->upper.size() != s->points.size() || s->points.isEmpty()) continue;
        const QColor color = s->errorColor.isValid() ? s->errorColor : s->color;
        const QPen pen(color, std::max(s->errorWidth, 0.5), Qt::SolidLine, Qt::FlatCap,
                       Qt::BevelJoin);
        // Caps are at least 3 px to each side, or twice the pen width for thicker bars.
        const double capHalf = std::max(2 * pen.widthF(), 3.0);
        // The summary's bar data is synced only when the reduced path will read it.
        if (s->points.size() > reduceAbove) s->summary.syncBars(s->points, s->upper, s->lower);
        std::vector<QLineF> &lines = drawScratch().barLines;
        errorBarLines(s->points, s->upper, s->lower, map, capHalf, qsizetype(reduceAbove),
                      &s->summary, lines);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawLines(lines.data(), int(lines.size()));
    }
}

// Polylines or dots, reduced to what the pixels can show above `reduceAbove` points.
void drawSeries(QPainter &p, const QList<const PlotSeries *> &series, const PlotMapping &map,
                double reduceAbove)
{
    Polylines &runs = drawScratch().runs;
    WideLineStrokes &wide = drawScratch().wide;
    for (const PlotSeries *s : series) {
        if (!drawn(s) || s->points.isEmpty()) continue;
        if (s->mode == ChartDisplayMode::Lines) {
            // The clip is grown by half the line width plus 2 px, so segments just outside the
            // area whose stroke still reaches into it are kept. Width 3 gives 3.5 px.
            const double pad = std::max(s->lineWidth, 1.0) / 2 + 2;
            const QRectF clip = map.area.adjusted(-pad, -pad, pad, pad);
            if (s->points.size() > reduceAbove)
                reduceLines(s->points, map, clip, &s->summary, runs);
            else
                rawLines(s->points, map, clip, runs);
            const QPen pen(s->color, s->lineWidth, s->penStyle, Qt::RoundCap, Qt::RoundJoin);
            // Only solid lines wider than one pixel take the bar-and-piece path; dashed or thin
            // lines are stroked whole.
            if (s->lineWidth > 1 && s->penStyle == Qt::SolidLine)
                drawWideLine(p, pen, runs, wide);
            else
                drawRuns(p, pen, runs);
        } else {
            const double r = s->pointSize / 2;
            if (s->points.size() > reduceAbove) s->summary.syncSteps(s->points);
            std::vector<QPointF> &dots = drawScratch().dots;
            reduceDots(s->points, map, r, qsizetype(reduceAbove), &s->summary, dots);
            // runs is not needed again for this series, so drawDots reuses it for its strokes.
            drawDots(p, s->color, r, dots, runs);
        }
    }
}

// The labels of the reference lines at their anchors, `gap` pixels off the line and
// kept inside the plot area.
void drawRefLabels(QPainter &p, const QList<const PlotSeries *> &series, const PlotMapping &map,
                   const QFont &font, double gap, bool boxed)
{
    const QRectF &area = map.area;
    const QFontMetricsF rfm(font, p.device());
    p.setFont(font);
    for (const PlotSeries *s : series) {
        // Needs a label and at least two points; only the first and last points place it.
        if (!drawn(s) || !s->isRefLine || s->label.isEmpty() || s->points.size() < 2) continue;
        const QPointF first = s->points.first();
        const QPointF last = s->points.last();
        const double w = rfm.horizontalAdvance(s->label);
        const double a = rfm.ascent();
        const double d = rfm.descent();
        double lx, baseline;
        // Different x at the ends means a horizontal line at the first point's y; equal x means a
        // vertical line.
        if (first.x() != last.x()) {
            const double y = map.py(first.y());
            if (!insideY(area, y)) continue;
            if (s->labelAnchor == RefAnchor::TopLeft)
                lx = area.left() + 2;
            else if (s->labelAnchor == RefAnchor::BottomRight)
                lx = area.right() - w - 2;
            else
                lx = area.left() + area.width() / 2 - w / 2;
            baseline = y - gap;
            // A label that would cross the area's top moves below the line instead.
            if (baseline - a < area.top()) baseline = y + a + gap;
        } else {
            const double x0 = map.px(first.x());
            if (!insideX(area, x0)) continue;
            lx = x0 + gap;
            // A label that would pass the right edge moves to the left side of the line.
            if (x0 + gap + w > area.right()) lx = x0 - gap - w;
            if (s->labelAnchor == RefAnchor::TopLeft)
                baseline = area.top() + a + 2;
            else if (s->labelAnchor == RefAnchor::BottomRight)
                baseline = area.bottom() - d - 2;
            else
                baseline = area.top() + area.height() / 2 + (a - d) / 2;
        }
        if (boxed) {
            p.setPen(hairline(s->color));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(lx - 2, baseline - a - 1, w + 4, rfm.height() + 2));
        }
        p.setPen(s->color);
        p.drawText(QPointF(lx, baseline), s->label);
    }
}

// One row per distinct name of the drawn series but reference lines, in a box in the
// plot area's corner.
void drawLegend(QPainter &p, const QList<const PlotSeries *> &series, const QRectF &area,
                LegendPos legendPos, const ChartFonts &fonts)
{
    const QFontMetricsF &fm = fonts.fm;
    QList<LegendEntry> entries;
    double widest = 0;
    for (const PlotSeries *s : series) {
        // Series sharing a name get one row, coloured by the first of them in list order.
        if (!drawn(s) || s->isRefLine || s->name.isEmpty()) continue;
        if (std::any_of(entries.cbegin(), entries.cend(),
                        [s](const LegendEntry &e) { return e.name == s->name; }))
            continue;
        entries.append({s->name, s->color, s->mode == ChartDisplayMode::Lines});
        widest = std::max(widest, fm.horizontalAdvance(s->name));
    }
    if (entries.isEmpty()) return;
    const double H = fm.height();
    p.setFont(fonts.base);
    // Row layout: 5 px padding, a swatch from 5 to 25 px, text from 31 px, and 5 px on the right.
    const double boxW = widest + 31 + 5;
    const double boxH = entries.size() * H + 5 + 5;
    const bool atRight = legendPos == LegendPos::TopRight || legendPos == LegendPos::BottomRight;
    const bool atBottom = legendPos == LegendPos::BottomLeft || legendPos == LegendPos::BottomRight;
    const double bx = atRight ? area.right() - 8 - boxW : area.left() + 8;
    const double by = atBottom ? area.bottom() - 8 - boxH : area.top() + 8;
    p.setPen(hairline(FRAME_COLOR));
    // Nearly opaque white, so data under the legend stays faintly visible.
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawRect(QRectF(bx, by, boxW, boxH));
    double r = by + 5;
    for (const LegendEntry &e : entries) {
        const double c = r + H / 2;
        if (e.line) {
            p.setPen(QPen(e.color, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            p.drawLine(QPointF(bx + 5, c), QPointF(bx + 25, c));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(e.color);
            p.drawEllipse(QPointF(bx + 15, c), 3.5, 3.5);
        }
        p.setPen(Qt::black);
        p.drawText(QPointF(bx + 31, r + fm.ascent()), e.name);
        r += H;
    }
}

} // namespace

PlotWidget::PlotWidget(QWidget *parent) : QWidget(parent)
{
    // doRender paints the whole rectangle white itself, so Qt's background fill is not needed.
    setAutoFillBackground(false);
}

QSize PlotWidget::sizeHint() const
{
    return {400, 300};
}

void PlotWidget::setTitle(const QString &text)
{
    title = text;
    update();
}

void PlotWidget::setXTitle(const QString &text)
{
    xAxis.title = text;
    update();
}

void PlotWidget::setYTitle(const QString &text)
{
    yAxis.title = text;
    update();
}

void PlotWidget::setXRange(double min, double max)
{
    xAxis.min = min;
    xAxis.max = max;
    update();
}

void PlotWidget::setYRange(double min, double max)
{
    yAxis.min = min;
    yAxis.max = max;
    update();
}

void PlotWidget::setXLabelFormat(const QString &format)
{
    xAxis.labelFormat = format;
    update();
}

void PlotWidget::setGrid(bool major, bool minor)
{
    xAxis.grid = yAxis.grid = major;
    xAxis.minorGrid = yAxis.minorGrid = minor;
    update();
}

void PlotWidget::setLegendPos(LegendPos pos)
{
    if (pos == legendPos) return;
    legendPos = pos;
    update();
}

void PlotWidget::setRefLabelStyle(double size, double gap, bool boxed)
{
    refLabelSize = size;
    refLabelGap = gap;
    refLabelBoxed = boxed;
    update();
}

void PlotWidget::addSeries(const PlotSeries *s)
{
    // Null pointers and series already shown are ignored.
    if (!s || series.contains(s)) return;
    series.append(s);
    update();
}

void PlotWidget::removeSeries(const PlotSeries *s)
{
    // removeAll reports how many were removed; repaint only if there were any.
    if (series.removeAll(s) > 0) update();
}

void PlotWidget::clearSeries()
{
    if (series.isEmpty()) return;
    series.clear();
    update();
}

void PlotWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // doRender takes any painter and rectangle, so the same drawing can target a printer or an
    // image.
    doRender(painter, QRectF(0, 0, width(), height()));
}

void PlotWidget::doRender(QPainter &p, const QRectF &rect) const
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(rect, Qt::white);

    const ChartFonts fonts(p);
    const AxisTicks x = axisTicks(xAxis);
    const AxisTicks y = axisTicks(yAxis);
    double widestY = 0;
    for (const QString &label : y.labels)
        widestY = std::max(widestY, fonts.fm.horizontalAdvance(label));

    const double H = fonts.fm.height();
    const double BH = fonts.boldFm.height();
    // Left margin: widest y label, 5 px tick, 5 px gap, then 10 px, or the bold title height plus
    // 18 px. A 30 px label with no title gives 50.
    const double left = widestY + 5 + 5 + (yAxis.title.isEmpty() ? 10 : BH + 8 + 10);
    const double bottom = H + 5 + 5 + (xAxis.title.isEmpty() ? 10 : BH + 8 + 10);
    const double top = title.isEmpty() ? 0.5 * H + 10 : fonts.titleFm.height() + 12 + 12;
    // Half of the last x label, which is centred on the right-most tick, may sit right of the
    // area, so the margin keeps room for it.
    const double right =
        10 + (x.labels.isEmpty() ? 0 : fonts.fm.horizontalAdvance(x.labels.back()) / 2);
    const QRectF area = rect.adjusted(left, top, -right, -bottom);
    // When the margins leave no usable area, only the white background is drawn.
    if (area.width() <= 1 || area.height() <= 1) return;

    PlotMapping map;
    map.area = area;
    map.xmin = x.lo;
    map.xmax = x.hi;
    map.ymin = y.lo;
    map.ymax = y.hi;
    map.fitSpans();

    drawGrid(p, map, xAxis, x, yAxis, y);
    drawTickLabels(p, map, x, y, fonts);
    drawTitles(p, rect, area, {xAxis.title, yAxis.title, title}, fonts);

    // The clip is scoped so nothing drawn after this render inherits it.
    p.save();
    p.setClipRect(area);
    const double reduceAbove = REDUCE_PER_COLUMN * area.width();
    // The summaries change here through const pointers; each drawn series is synced before the
    // bars and lines read it.
    for (const PlotSeries *s : series)
        if (drawn(s)) s->summary.sync(s->points);
    // Every bar lies below every line and dot.
    drawErrorBars(p, series, map, reduceAbove);
    drawSeries(p, series, map, reduceAbove);
    QFont refFont = fonts.base;
    // A positive size overrides the base font's size in points; otherwise labels use the base
    // font.
    if (refLabelSize > 0) refFont.setPointSizeF(refLabelSize);
    drawRefLabels(p, series, map, refFont, refLabelGap, refLabelBoxed);
    // The legend is drawn last so it lies over the data.
    if (legendPos != LegendPos::Off) drawLegend(p, series, area, legendPos, fonts);
    p.restore();
}
