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
    if (!(hi > lo)) {
        const double centre = std::isinf(lo + hi) ? lo / 2 + hi / 2 : (lo + hi) / 2;
        lo = centre - 0.5;
        hi = centre + 0.5;
    }
}

// Tick positions without repeats: far from zero, neighbouring multiples of a tiny step
// can round to the same double.
std::vector<double> distinctTicks(double lo, double hi, double step)
{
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
    QPen pen(color, 0, style);
    return pen;
}

void drawRuns(QPainter &p, const QPen &pen, const Polylines &runs)
{
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    std::size_t begin = 0;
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
    static thread_local DrawScratch scratch;
    return scratch;
}

} // namespace

PlotWidget::PlotWidget(QWidget *parent) : QWidget(parent)
{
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
    if (!s || series.contains(s)) return;
    series.append(s);
    update();
}

void PlotWidget::removeSeries(const PlotSeries *s)
{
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
    doRender(painter, QRectF(0, 0, width(), height()));
}

void PlotWidget::doRender(QPainter &p, const QRectF &rect) const
{
    using namespace PlotAxisMath;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(rect, Qt::white);

    const QFont baseFont = p.font();
    QFont boldFont = baseFont;
    boldFont.setWeight(QFont::Weight(700));
    QFont titleFont = boldFont;
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    else if (titleFont.pixelSize() > 0)
        titleFont.setPixelSize(int(titleFont.pixelSize() * 1.25));
    const QFontMetricsF fm(baseFont, p.device());
    const QFontMetricsF boldFm(boldFont, p.device());
    const QFontMetricsF titleFm(titleFont, p.device());
    const double H = fm.height();
    const double BH = boldFm.height();
    const double TH = titleFm.height();

    double xlo, xhi, ylo, yhi;
    usedRange(xAxis, xlo, xhi);
    usedRange(yAxis, ylo, yhi);
    const double xstep = niceTickInterval(xlo, xhi, 4);
    const double ystep = niceTickInterval(ylo, yhi, 4);
    const std::vector<double> xticks = distinctTicks(xlo, xhi, xstep);
    const std::vector<double> yticks = distinctTicks(ylo, yhi, ystep);
    const QString xfmt = effectiveFormat(xAxis.labelFormat, xstep, largestMagnitude(xticks));
    const QString yfmt = effectiveFormat(yAxis.labelFormat, ystep, largestMagnitude(yticks));
    QStringList xlabels, ylabels;
    for (double v : xticks) xlabels << labelText(v, xfmt);
    double widestY = 0;
    for (double v : yticks) {
        ylabels << labelText(v, yfmt);
        widestY = std::max(widestY, fm.horizontalAdvance(ylabels.back()));
    }

    const double left = widestY + 5 + 5 + (yAxis.title.isEmpty() ? 10 : BH + 8 + 10);
    const double bottom = H + 5 + 5 + (xAxis.title.isEmpty() ? 10 : BH + 8 + 10);
    const double top = title.isEmpty() ? 0.5 * H + 10 : TH + 12 + 12;
    const double right = 10 + (xlabels.isEmpty() ? 0 : fm.horizontalAdvance(xlabels.back()) / 2);
    const QRectF area = rect.adjusted(left, top, -right, -bottom);
    if (area.width() <= 1 || area.height() <= 1) return;

    PlotMapping map;
    map.area = area;
    map.xmin = xlo;
    map.xmax = xhi;
    map.ymin = ylo;
    map.ymax = yhi;
    map.fitSpans();
    auto insideX = [&](double px) { return px >= area.left() - 0.5 && px <= area.right() + 0.5; };
    auto insideY = [&](double py) { return py >= area.top() - 0.5 && py <= area.bottom() + 0.5; };

    // Grid: minor lines first, the major ones over them.
    auto verticals = [&](const std::vector<double> &at) {
        for (double v : at) {
            const double x = map.px(v);
            if (insideX(x)) p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        }
    };
    auto horizontals = [&](const std::vector<double> &at) {
        for (double v : at) {
            const double y = map.py(v);
            if (insideY(y)) p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        }
    };
    p.setBrush(Qt::NoBrush);
    p.setPen(hairline(MINOR_GRID, Qt::DotLine));
    if (xAxis.minorGrid && xAxis.minorTicks > 0)
        verticals(distinctTicks(xlo, xhi, xstep / (xAxis.minorTicks + 1)));
    if (yAxis.minorGrid && yAxis.minorTicks > 0)
        horizontals(distinctTicks(ylo, yhi, ystep / (yAxis.minorTicks + 1)));
    p.setPen(hairline(MAJOR_GRID));
    if (xAxis.grid) verticals(xticks);
    if (yAxis.grid) horizontals(yticks);

    p.setPen(hairline(FRAME_COLOR));
    p.drawRect(area);

    p.setPen(Qt::black);
    p.setFont(baseFont);
    for (std::size_t i = 0; i < xticks.size(); ++i) {
        const double x = map.px(xticks[i]);
        if (!insideX(x)) continue;
        p.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 5));
        const double w = fm.horizontalAdvance(xlabels[int(i)]);
        p.drawText(QPointF(x - w / 2, area.bottom() + 5 + 5 + fm.ascent()), xlabels[int(i)]);
    }
    for (std::size_t i = 0; i < yticks.size(); ++i) {
        const double y = map.py(yticks[i]);
        if (!insideY(y)) continue;
        p.drawLine(QPointF(area.left() - 5, y), QPointF(area.left(), y));
        const double w = fm.horizontalAdvance(ylabels[int(i)]);
        p.drawText(QPointF(area.left() - 5 - 5 - w, y + fm.ascent() / 2 - fm.descent() / 2),
                   ylabels[int(i)]);
    }

    p.setFont(boldFont);
    if (!xAxis.title.isEmpty()) {
        const double w = boldFm.horizontalAdvance(xAxis.title);
        p.drawText(QPointF(area.center().x() - w / 2, rect.bottom() - 10 - boldFm.descent()),
                   xAxis.title);
    }
    if (!yAxis.title.isEmpty()) {
        const double w = boldFm.horizontalAdvance(yAxis.title);
        p.save();
        p.translate(rect.left() + 10 + boldFm.ascent(), area.center().y());
        p.rotate(-90);
        p.drawText(QPointF(-w / 2, 0), yAxis.title);
        p.restore();
    }
    if (!title.isEmpty()) {
        p.setFont(titleFont);
        const double w = titleFm.horizontalAdvance(title);
        p.drawText(QPointF(area.center().x() - w / 2, rect.top() + 12 + titleFm.ascent()), title);
    }

    p.save();
    p.setClipRect(area);
    const double reduceAbove = REDUCE_PER_COLUMN * area.width();
    auto drawn = [](const PlotSeries *s) { return s && s->visible; };
    for (const PlotSeries *s : series)
        if (drawn(s)) s->summary.sync(s->points);

    // Every bar lies below every line and dot.
    for (const PlotSeries *s : series) {
        if (!drawn(s) || s->upper.size() != s->points.size() || s->points.isEmpty()) continue;
        const QColor color = s->errorColor.isValid() ? s->errorColor : s->color;
        const QPen pen(color, std::max(s->errorWidth, 0.5), Qt::SolidLine, Qt::FlatCap,
                       Qt::BevelJoin);
        const double capHalf = std::max(2 * pen.widthF(), 3.0);
        if (s->points.size() > reduceAbove) s->summary.syncBars(s->points, s->upper, s->lower);
        std::vector<QLineF> &lines = drawScratch().barLines;
        errorBarLines(s->points, s->upper, s->lower, map, capHalf, qsizetype(reduceAbove),
                      &s->summary, lines);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawLines(lines.data(), int(lines.size()));
    }

    Polylines &runs = drawScratch().runs;
    WideLineStrokes &wide = drawScratch().wide;
    for (const PlotSeries *s : series) {
        if (!drawn(s) || s->points.isEmpty()) continue;
        if (s->mode == ChartDisplayMode::Lines) {
            const double pad = std::max(s->lineWidth, 1.0) / 2 + 2;
            const QRectF clip = area.adjusted(-pad, -pad, pad, pad);
            if (s->points.size() > reduceAbove)
                reduceLines(s->points, map, clip, &s->summary, runs);
            else
                rawLines(s->points, map, clip, runs);
            const QPen pen(s->color, s->lineWidth, s->penStyle, Qt::RoundCap, Qt::RoundJoin);
            if (s->lineWidth > 1 && s->penStyle == Qt::SolidLine)
                drawWideLine(p, pen, runs, wide);
            else
                drawRuns(p, pen, runs);
        } else {
            const double r = s->pointSize / 2;
            if (s->points.size() > reduceAbove) s->summary.syncSteps(s->points);
            std::vector<QPointF> &dots = drawScratch().dots;
            reduceDots(s->points, map, r, qsizetype(reduceAbove), &s->summary, dots);
            drawDots(p, s->color, r, dots, runs);
        }
    }

    QFont refFont = baseFont;
    if (refLabelSize > 0) refFont.setPointSizeF(refLabelSize);
    const QFontMetricsF rfm(refFont, p.device());
    p.setFont(refFont);
    for (const PlotSeries *s : series) {
        if (!drawn(s) || !s->isRefLine || s->label.isEmpty() || s->points.size() < 2) continue;
        const QPointF first = s->points.first();
        const QPointF last = s->points.last();
        const double w = rfm.horizontalAdvance(s->label);
        const double a = rfm.ascent();
        const double d = rfm.descent();
        double lx, baseline;
        if (first.x() != last.x()) {
            const double y = map.py(first.y());
            if (!insideY(y)) continue;
            if (s->labelAnchor == RefAnchor::TopLeft)
                lx = area.left() + 2;
            else if (s->labelAnchor == RefAnchor::BottomRight)
                lx = area.right() - w - 2;
            else
                lx = area.left() + area.width() / 2 - w / 2;
            baseline = y - refLabelGap;
            if (baseline - a < area.top()) baseline = y + a + refLabelGap;
        } else {
            const double x0 = map.px(first.x());
            if (!insideX(x0)) continue;
            lx = x0 + refLabelGap;
            if (x0 + refLabelGap + w > area.right()) lx = x0 - refLabelGap - w;
            if (s->labelAnchor == RefAnchor::TopLeft)
                baseline = area.top() + a + 2;
            else if (s->labelAnchor == RefAnchor::BottomRight)
                baseline = area.bottom() - d - 2;
            else
                baseline = area.top() + area.height() / 2 + (a - d) / 2;
        }
        if (refLabelBoxed) {
            p.setPen(hairline(s->color));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(lx - 2, baseline - a - 1, w + 4, rfm.height() + 2));
        }
        p.setPen(s->color);
        p.drawText(QPointF(lx, baseline), s->label);
    }

    if (legendPos != LegendPos::Off) {
        QList<LegendEntry> entries;
        double widest = 0;
        for (const PlotSeries *s : series) {
            if (!drawn(s) || s->isRefLine || s->name.isEmpty()) continue;
            if (std::any_of(entries.cbegin(), entries.cend(),
                            [s](const LegendEntry &e) { return e.name == s->name; }))
                continue;
            entries.append({s->name, s->color, s->mode == ChartDisplayMode::Lines});
            widest = std::max(widest, fm.horizontalAdvance(s->name));
        }
        if (!entries.isEmpty()) {
            p.setFont(baseFont);
            const double boxW = widest + 31 + 5;
            const double boxH = entries.size() * H + 5 + 5;
            const bool atRight = legendPos == LegendPos::TopRight || legendPos == LegendPos::BottomRight;
            const bool atBottom =
                legendPos == LegendPos::BottomLeft || legendPos == LegendPos::BottomRight;
            const double bx = atRight ? area.right() - 8 - boxW : area.left() + 8;
            const double by = atBottom ? area.bottom() - 8 - boxH : area.top() + 8;
            p.setPen(hairline(FRAME_COLOR));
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
    }
    p.restore();
}
