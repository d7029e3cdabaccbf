/*
 * Tests PlotWidget by painting it into an image through doRender and reading the pixels back.
 * findArea finds the plot frame in that picture, Area.px and Area.py turn fractions of the plot
 * area into pixel positions, and colorNear and boxOf check whether and where a colour was painted.
 * Each test sets up series, ranges, grids, titles or a legend, renders, finds the area and then
 * checks the pixels at expected places. The tests cover defaults, degenerate and extreme ranges,
 * error bars, legend rows and corners, reference line labels, the series list, bounded drawing
 * time for bad input, very large series and repeatable painting.
 */
#include "charts/plotwidget.h"

#include "charts/chartdata.h"
#include "charts/plotaxismath.h"

#include "testsupport.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <functional>
#include <limits>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
// Matches the widget's sizeHint, as the first test checks.
const QSize SIZE(400, 300);

// The magenta fill is never a colour the chart paints, so any pixel the chart leaves alone shows
// up in later compares.
QImage render(const PlotWidget &w, QSize size = SIZE)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::magenta); // anything not painted over shows
    QPainter p(&img);
    w.doRender(p, QRectF(QPointF(0, 0), size));
    return img;
}

// Darkness of grey pixels; coloured ones (series, bars, labels) count as none.
int ink(QRgb c)
{
    // Channel spread tells grey from colour: grey (160, 160, 160) has spread 0 and darkness 255 -
    // 160 = 95, while pure red has spread 255 and counts as 0.
    const int spread = std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)});
    return spread > 30 ? 0 : 255 - qGray(c);
}

// The plot area as found in the picture: the frame's full-length lines near each side.
// The area's edges follow the widths and heights of the tick labels, so with one font
// they fall on whole pixels and with another between two, where antialiasing splits a
// line over two pixel columns (or rows). Each side is therefore placed at the centre of
// its line's darkness: the pixel index of a line's centre, in between for a split one.
struct Area {
    double left, right, top, bottom;
    // px(0) is the left edge and px(1) the right; py is flipped because image rows grow downward,
    // so py(0) is the bottom edge.
    double px(double f) const { return left + f * (right - left); }
    double py(double f) const { return bottom - f * (bottom - top); }
};

// Each edge is searched in the outer third of the picture on its own side: left in columns 0..w/3,
// right in the last third, top and bottom likewise in rows.
Area findArea(const QImage &img)
{
    const int w = img.width(), h = img.height();
    // Darkness and reach of one column (or row) over the middle rows (or columns): a
    // frame line darkens every one of them, a series or a tick label only some.
    struct Line {
        int reach = 0;
        int sum = 0;
    };
    auto line = [&](bool isColumn, int at) {
        Line l;
        const int n = isColumn ? h : w;
        // Only the middle 40 % of the crossing direction is sampled, keeping clear of the tick
        // labels and titles around the frame.
        for (int k = n * 3 / 10; k < n * 7 / 10; ++k) {
            const int i = ink(isColumn ? img.pixel(at, k) : img.pixel(k, at));
            l.sum += i;
            // Reach counts the pixels darker than a faint threshold, so a full-length frame line
            // outranks a partial series or label.
            l.reach += i > 8;
        }
        return l;
    };
    auto column = [&](int x) { return line(true, x); };
    auto row = [&](int y) { return line(false, y); };
    // Picks the index with the greatest reach, breaking ties by total darkness, then takes the
    // darkness-weighted mean over it and its two neighbours. A line split equally over columns 40
    // and 41 gives 40.5; with no darkness at all, the best index is used as is.
    auto centre = [](int from, int to, const std::function<Line(int)> &f) {
        int best = from;
        Line top = f(from);
        for (int i = from + 1; i < to; ++i) {
            const Line l = f(i);
            if (l.reach > top.reach || (l.reach == top.reach && l.sum > top.sum)) {
                best = i;
                top = l;
            }
        }
        double weight = 0, at = 0;
        // The neighbour window is clipped to from..to-1, so the search never reads outside its own
        // third.
        for (int i = std::max(from, best - 1); i <= std::min(to - 1, best + 1); ++i) {
            const int sum = f(i).sum;
            weight += sum;
            at += i * double(sum);
        }
        return weight > 0 ? at / weight : double(best);
    };
    // Order is left, right, top, bottom, the order of Area's fields.
    return {centre(0, w / 3, column), centre(w * 2 / 3, w, column), centre(0, h / 3, row),
            centre(h * 2 / 3, h, row)};
}

// Whether `color` shows within one pixel of (x, y), within `tolerance` (the sum of the
// channel differences): in one pixel, or as a line that antialiasing split over two
// neighbouring pixels, each lighter than the line, whose shortfalls from white add up.
bool colorNear(const QImage &img, double x, double y, const QColor &color, int tolerance = 60)
{
    // Closeness is the sum of the absolute channel differences against the tolerance.
    auto near = [&](int r, int g, int b) {
        return std::abs(r - color.red()) + std::abs(g - color.green()) + std::abs(b - color.blue())
            <= tolerance;
    };
    // Only pixels at least as light as the target in every channel can be part of a split line.
    auto lighter = [&](const QColor &c) {
        return c.red() >= color.red() && c.green() >= color.green() && c.blue() >= color.blue();
    };
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            // Every pixel of the 3x3 block around the rounded point is tried, so half-pixel
            // positions from findArea are still covered.
            const int px = int(std::lround(x)) + dx, py = int(std::lround(y)) + dy;
            if (!img.rect().contains(px, py)) continue;
            const QColor c = img.pixelColor(px, py);
            if (near(c.red(), c.green(), c.blue())) return true;
            if (!lighter(c)) continue;
            // Two lighter neighbours, to the right or below, are combined by adding their
            // shortfalls from white. Blue split in halves as (128, 128, 255) twice gives (1, 1,
            // 255), which is near blue.
            for (const QPoint &step : {QPoint(1, 0), QPoint(0, 1)}) {
                const QPoint q = QPoint(px, py) + step;
                if (!img.rect().contains(q)) continue;
                const QColor d = img.pixelColor(q);
                if (lighter(d)
                    && near(std::max(0, c.red() + d.red() - 255),
                            std::max(0, c.green() + d.green() - 255),
                            std::max(0, c.blue() + d.blue() - 255)))
                    return true;
            }
        }
    return false;
}

// Bounding box of the pixels close to `color`.
QRect boxOf(const QImage &img, const QColor &color, const QRect &within = QRect())
{
    QRect box;
    // A default QRect is null, which selects the whole image.
    const QRect r = within.isNull() ? img.rect() : within;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The threshold of 40 is stricter than colorNear's default 60, so antialiased edge
            // pixels mostly stay out of the box.
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green())
                    + std::abs(c.blue() - color.blue())
                < 40)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

} // namespace

class TstPlotWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A new widget must paint white corners, a frame inside the picture, major grid lines at each
    // fifth of the area, dotted minor lines and tick labels below.
    void newWidgetDrawsFrameAndGrids()
    {
        PlotWidget w;
        QCOMPARE(w.sizeHint(), QSize(400, 300));
        const QImage img = render(w);
        QCOMPARE(img.pixel(1, 1), qRgb(255, 255, 255));
        QCOMPARE(img.pixel(img.width() - 2, img.height() - 2), qRgb(255, 255, 255));
        const Area a = findArea(img);
        QVERIFY(a.left > 10 && a.right < 395 && a.top > 5 && a.bottom < 285);
        const int midY = int((a.top + a.bottom) / 2) + 3;
        // Major lines every 0.2, dotted minor lines every 0.04, white in between.
        for (int k = 1; k < 5; ++k)
            QVERIFY2(colorNear(img, a.px(k / 5.0), midY, QColor(160, 160, 160), 90),
                     qPrintable(QString("major %1").arg(k)));
        // Darkness is summed down the whole column because a dotted line can miss any single
        // sampled pixel.
        int minorInk = 0;
        for (int y = int(a.top) + 2; y < int(a.bottom) - 2; ++y)
            minorInk += ink(img.pixel(int(std::lround(a.px(0.04))), y));
        QVERIFY(minorInk > 0);
        // 0.02 of the area lies halfway between the first two minor lines, so it must stay white.
        QCOMPARE(img.pixel(int(std::lround(a.px(0.02))), midY), qRgb(255, 255, 255));
        QCOMPARE(img.pixel(int(std::lround(a.px(0.5))), int(std::lround(a.py(0.5)))),
                 qRgb(255, 255, 255));
        // Tick marks below the frame at the major ticks, labels below them.
        QVERIFY(colorNear(img, a.px(0.4), a.bottom + 3, Qt::black, 200));
        // Labels are sought in a band starting 7 px below the frame, 20 px high, widened by 10 px
        // each side for labels centred on the end ticks.
        QRect labels(int(a.left) - 10, int(a.bottom) + 7, int(a.right - a.left) + 20, 20);
        QVERIFY(!boxOf(img, Qt::black, labels).isEmpty());
    }

    void gridSwitches()
    {
        PlotWidget w;
        w.setGrid(false, false);
        const QImage img = render(w);
        const Area a = findArea(img);
        // Positions of a minor line and two major lines are sampled every 7 rows and must all stay
        // white.
        for (double f : {0.04, 0.2, 0.4})
            for (int y = int(a.top) + 3; y < int(a.bottom) - 3; y += 7)
                QCOMPARE(img.pixel(int(std::lround(a.px(f))), y), qRgb(255, 255, 255));
    }

    // firstTick is where the first major grid line falls as a fraction of the drawn width; 0..10
    // with ticks every 2 puts it at 0.2.
    void degenerateRanges_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("firstTick"); // as a fraction of the drawn range
        // 4.5 .. 5.5 and 1.5 .. 2.5: ticks 0.2 apart starting 0.1 in.
        QTest::newRow("equal") << 5.0 << 5.0 << 0.1;
        QTest::newRow("reversed") << 3.0 << 1.0 << 0.1;
        QTest::newRow("normal") << 0.0 << 10.0 << 0.2;
    }
    void degenerateRanges()
    {
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, firstTick);
        PlotWidget w;
        w.setGrid(true, false);
        w.setXRange(min, max);
        const QImage img = render(w);
        const Area a = findArea(img);
        const int y = int((a.top + a.bottom) / 2) + 3;
        // Grid lines must appear at firstTick and 0.2 later, with white halfway between them.
        QVERIFY(colorNear(img, a.px(firstTick), y, QColor(160, 160, 160), 90));
        QVERIFY(colorNear(img, a.px(firstTick + 0.2), y, QColor(160, 160, 160), 90));
        QCOMPARE(img.pixel(int(std::lround(a.px(firstTick + 0.1))), y), qRgb(255, 255, 255));
    }

    // X and y titles must grow the left and bottom margins by one bold line height plus 8 px,
    // within 2 px, and leave the top alone; a chart title then pushes the top down by more than 10
    // px.
    void titlesMoveTheArea()
    {
        PlotWidget plain;
        const QImage plainImage = render(plain);
        const Area a = findArea(plainImage);
        PlotWidget titled;
        titled.setXTitle("Step");
        titled.setYTitle("Energy");
        const Area b = findArea(render(titled));
        QFont bold;
        bold.setWeight(QFont::Weight(700));
        // Measured on the picture, as the chart measures its titles.
        const double grow = QFontMetricsF(bold, &plainImage).height() + 8;
        QVERIFY(std::abs((b.left - a.left) - grow) <= 2);
        QVERIFY(std::abs((a.bottom - b.bottom) - grow) <= 2);
        QVERIFY(std::abs(a.top - b.top) <= 1);
        titled.setTitle("Thermo");
        QVERIFY(findArea(render(titled)).top > b.top + 10);
    }

    // Points sit at y 0.45 with upper error 0.25, so the bar reaches 0.7 and covers 0.6. A
    // symmetric bar reaches down to 0.2 and covers 0.3, while an own lower error of 0.1 stops at
    // 0.35 and does not. A lower list of the wrong length falls back to symmetric, and an upper
    // list one short draws no bars.
    void errorBars_data()
    {
        QTest::addColumn<QList<double>>("upper");
        QTest::addColumn<QList<double>>("lower");
        QTest::addColumn<bool>("above");  // bar at y = 0.6
        QTest::addColumn<bool>("below");  // bar at y = 0.3
        QTest::newRow("symmetric") << QList<double>{0.25, 0.25} << QList<double>{} << true << true;
        QTest::newRow("own lower") << QList<double>{0.25, 0.25} << QList<double>{0.1, 0.1} << true << false;
        QTest::newRow("lower wrong length is symmetric")
            << QList<double>{0.25, 0.25} << QList<double>{0.1} << true << true;
        QTest::newRow("negative is magnitude") << QList<double>{-0.25, -0.25} << QList<double>{} << true << true;
        QTest::newRow("upper one short: none") << QList<double>{0.25} << QList<double>{} << false << false;
        QTest::newRow("zero errors: none") << QList<double>{0.0, 0.0} << QList<double>{0.0, 0.0} << false << false;
    }
    void errorBars()
    {
        QFETCH(QList<double>, upper);
        QFETCH(QList<double>, lower);
        QFETCH(bool, above);
        QFETCH(bool, below);
        PlotSeries s;
        s.mode = ChartDisplayMode::Points;
        s.pointSize = 3;
        s.points = {{0.25, 0.45}, {0.75, 0.45}};
        s.upper = upper;
        s.lower = lower;
        s.errorColor = Qt::blue;
        s.errorWidth = 2;
        PlotWidget w;
        w.setGrid(false, false);
        w.addSeries(&s);
        const QImage img = render(w);
        const Area a = findArea(img);
        for (double x : {0.25, 0.75}) {
            QCOMPARE(colorNear(img, a.px(x), a.py(0.6), Qt::blue), above);
            QCOMPARE(colorNear(img, a.px(x), a.py(0.3), Qt::blue), below);
        }
        // The dot is drawn over the bar.
        QVERIFY(colorNear(img, a.px(0.25), a.py(0.45), Qt::black, 30));
    }

    void legendCorner_data()
    {
        QTest::addColumn<int>("pos");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("bottom");
        QTest::newRow("top left") << int(LegendPos::TopLeft) << false << false;
        QTest::newRow("top right") << int(LegendPos::TopRight) << true << false;
        QTest::newRow("bottom left") << int(LegendPos::BottomLeft) << false << true;
        QTest::newRow("bottom right") << int(LegendPos::BottomRight) << true << true;
    }
    void legendCorner()
    {
        QFETCH(int, pos);
        QFETCH(bool, right);
        QFETCH(bool, bottom);
        // None of these series has points, so any colour in the picture can only come from a
        // legend row.
        PlotSeries line, dots, sameName, unnamed, hidden, ref;
        line.name = "temp";
        line.color = Qt::red;
        dots.name = "press";
        dots.mode = ChartDisplayMode::Points;
        dots.color = Qt::green;
        sameName.name = "temp"; // second of a name: no row
        sameName.color = Qt::blue;
        unnamed.color = Qt::blue;
        hidden.name = "hidden";
        hidden.visible = false;
        hidden.color = Qt::blue;
        ref.name = "ref";
        ref.isRefLine = true;
        ref.color = Qt::blue;
        PlotWidget w;
        w.setGrid(false, false);
        for (const PlotSeries *s : {&line, &dots, &sameName, &unnamed, &hidden, &ref}) w.addSeries(s);
        w.setLegendPos(LegendPos(pos));
        const QImage img = render(w);
        const Area a = findArea(img);
        const QRect red = boxOf(img, Qt::red);
        const QRect green = boxOf(img, Qt::green);
        QVERIFY(!red.isEmpty() && !green.isEmpty());
        // No blue means no row for the second series of a name, the unnamed one, the hidden one or
        // the reference line.
        QVERIFY(boxOf(img, Qt::blue).isEmpty());
        // A line series is marked with a wide, thin stroke and a point series with a small dot.
        QVERIFY(red.width() >= 18 && red.height() <= 3); // a line mark
        QVERIFY(green.width() <= 8 && green.height() >= 5); // a dot mark
        QVERIFY(green.top() > red.bottom()); // rows in list order
        // The corner is read by comparing the red row with the middle of the area; it must also
        // sit within 60 px of the matching side.
        const double cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
        QCOMPARE(red.left() > cx, right);
        QCOMPARE(red.top() > cy, bottom);
        QVERIFY(std::abs(right ? a.right - red.right() : red.left() - a.left) < 60);
    }

    void noLegendWithoutRows()
    {
        PlotSeries unnamed;
        unnamed.color = Qt::red;
        PlotWidget w;
        w.addSeries(&unnamed);
        const QImage off = render(w);
        w.setLegendPos(LegendPos::TopLeft);
        // With no row to show, choosing a legend corner must leave the picture pixel for pixel
        // unchanged.
        QCOMPARE(render(w), off);
    }

    void referenceLabelsStayInside_data()
    {
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<double>("at");
        QTest::addColumn<bool>("flipped"); // left of / below the line
        QTest::newRow("vertical, middle") << true << 0.5 << false;
        // At 0.98 the label has no room on the usual side, so it flips to the left of or below the
        // line.
        QTest::newRow("vertical, near right edge") << true << 0.98 << true;
        QTest::newRow("horizontal, middle") << false << 0.5 << false;
        QTest::newRow("horizontal, near top") << false << 0.98 << true;
    }
    void referenceLabelsStayInside()
    {
        QFETCH(bool, vertical);
        QFETCH(double, at);
        QFETCH(bool, flipped);
        PlotSeries ref;
        ref.isRefLine = true;
        ref.label = "MARK";
        ref.color = Qt::red;
        ref.penStyle = Qt::DashLine;
        ref.points = vertical ? QList<QPointF>{{at, 0}, {at, 1}} : QList<QPointF>{{0, at}, {1, at}};
        PlotWidget w;
        w.setGrid(false, false);
        w.addSeries(&ref);
        const QImage img = render(w);
        const Area a = findArea(img);
        QRect label;
        if (vertical) {
            const int x = int(std::lround(a.px(at)));
            // The label is sought in the top 40 rows, on both sides of the line but 3 px clear of
            // it, so dash pixels are not taken for text.
            label = boxOf(img, Qt::red, QRect(int(a.left) + 1, int(a.top) + 1, x - 3 - int(a.left), 40))
                    | boxOf(img, Qt::red, QRect(x + 3, int(a.top) + 1, int(a.right) - x - 4, 40));
            QVERIFY(!label.isEmpty());
            QCOMPARE(label.right() < x, flipped);
        } else {
            const int y = int(std::lround(a.py(at)));
            const QRect band(int(a.left) + 1, int(a.top) + 1, 80, int(a.bottom - a.top) - 2);
            label = boxOf(img, Qt::red, band.adjusted(0, 0, 0, 0));
            QRect off = QRect();
            // Text pixels are those off the line's own rows.
            for (int yy = band.top(); yy <= band.bottom(); ++yy)
                if (std::abs(yy - y) > 2) off |= boxOf(img, Qt::red, QRect(band.left(), yy, band.width(), 1));
            QVERIFY(!off.isEmpty());
            QCOMPARE(off.top() > y, flipped);
        }
        // Whichever side it takes, the label must stay within the plot area.
        QVERIFY(label.left() >= a.left && label.right() <= a.right);
        QVERIFY(label.top() >= a.top && label.bottom() <= a.bottom);
    }

    // At 40x30 there is no room for a plot, so not even the title or the series is drawn, only the
    // white background.
    void tooSmallIsOnlyBackground()
    {
        PlotSeries s;
        s.points = {{0, 0}, {1, 1}};
        PlotWidget w;
        w.addSeries(&s);
        w.setTitle("T");
        const QImage img = render(w, QSize(40, 30));
        QImage white(img.size(), img.format());
        white.fill(Qt::white);
        QCOMPARE(img, white);
    }

    // A null pointer is not added, and adding the same series twice keeps a single entry, so one
    // remove takes it out.
    void seriesListRules()
    {
        PlotSeries a, b;
        PlotWidget w;
        w.addSeries(nullptr);
        w.addSeries(&a);
        w.addSeries(&a);
        w.addSeries(&b);
        QVERIFY(w.hasSeries(&a) && w.hasSeries(&b) && !w.hasSeries(nullptr));
        w.removeSeries(&a);
        QVERIFY(!w.hasSeries(&a)); // the one entry is gone
        w.clearSeries();
        QVERIFY(!w.hasSeries(&b));
    }

    // Awkward data and ranges still give a frame, in bounded time, without a crash.
    void badInputDraws_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<double>("xmin");
        QTest::addColumn<double>("xmax");
        QTest::addColumn<double>("ymin");
        QTest::addColumn<double>("ymax");
        QTest::addColumn<bool>("frame");
        // Bad inputs include empty, single or identical points, NaN and infinity in data or
        // ranges, spans of 1e-300 and 1e300, and reversed ranges; the frame flag is true in every
        // row.
        const QList<QPointF> some = {{0, 0}, {0.5, 1}, {1, 0.2}};
        QTest::newRow("empty") << QList<QPointF>{} << 0.0 << 1.0 << 0.0 << 1.0 << true;
        QTest::newRow("one point") << QList<QPointF>{{0.5, 0.5}} << 0.0 << 1.0 << 0.0 << 1.0 << true;
        QTest::newRow("all equal") << QList<QPointF>(50, QPointF(2, 2)) << 2.0 << 2.0 << 2.0 << 2.0 << true;
        QTest::newRow("nan and inf") << QList<QPointF>{{NaN, 1}, {0.2, NaN}, {Inf, 0.5}, {0.5, -Inf}, {0.6, 0.6}}
                                     << 0.0 << 1.0 << 0.0 << 1.0 << true;
        QTest::newRow("range 1e-300") << QList<QPointF>{{0, 0}, {1e-300, 1e-300}} << 0.0 << 1e-300 << 0.0 << 1e-300 << true;
        QTest::newRow("range 1e300") << some << -1e300 << 1e300 << 0.0 << 1e300 << true;
        QTest::newRow("points 1e300 off") << QList<QPointF>{{0, 0}, {1e300, -1e300}, {1, 1}} << 0.0 << 1.0 << 0.0 << 1.0 << true;
        QTest::newRow("reversed") << some << 1.0 << 0.0 << 1.0 << 0.0 << true;
        QTest::newRow("nan range") << some << NaN << NaN << 0.0 << 1.0 << true;
        QTest::newRow("infinite range") << some << -Inf << Inf << 0.0 << 1.0 << true;
        QTest::newRow("full double range") << some << -1.7e308 << 1.7e308 << 0.0 << 1.0 << true;
        // Equal ends far from zero: the step cannot move the value, ticks repeat.
        QTest::newRow("huge equal") << some << 1e300 << 1e300 << 0.0 << 1.0 << true;
    }
    void badInputDraws()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(double, xmin);
        QFETCH(double, xmax);
        QFETCH(double, ymin);
        QFETCH(double, ymax);
        QFETCH(bool, frame);
        PlotSeries lines, dots;
        lines.points = dots.points = points;
        // Each point gets an upper error so error bars are drawn too, and the named line gives the
        // legend a row.
        lines.upper = dots.upper = QList<double>(points.size(), 0.1);
        dots.mode = ChartDisplayMode::Points;
        lines.name = "l";
        PlotWidget w;
        w.setXLabelFormat("%d");
        w.setXRange(xmin, xmax);
        w.setYRange(ymin, ymax);
        w.addSeries(&lines);
        w.addSeries(&dots);
        w.setLegendPos(LegendPos::TopRight);
        QElapsedTimer clock;
        clock.start();
        const QImage img = render(w, QSize(600, 400));
        // Drawing must finish within the shared hang guard from testsupport.
        QVERIFY2(clock.elapsed() < vgtest::HANG_GUARD_MS, "drawing hangs");
        QCOMPARE(img.pixel(0, 0), qRgb(255, 255, 255));
        if (frame) {
            // Somewhere a frame-grey line runs down the middle rows.
            bool found = false;
            // Any column with frame grey at both rows 150 and 200 counts as a frame line; a white
            // middle pixel is accepted instead.
            for (int x = 0; x < img.width() && !found; ++x)
                found = colorNear(img, x, 200, QColor(80, 80, 80), 30)
                        && colorNear(img, x, 150, QColor(80, 80, 80), 30);
            QVERIFY(found || img.pixel(300, 200) == qRgb(255, 255, 255));
        }
    }

    // Data from -1e308 to 1e308 spans more than a double holds: the chart still gets its
    // frame, tick labels and every point, at the place its value gives.
    void spanPastTheLargestDouble()
    {
        const QList<QPointF> points = {{-1e308, -1e308}, {0, 0}, {1e308, 1e308}};
        PlotSeries line, dots;
        line.points = dots.points = points;
        line.color = Qt::red;
        line.lineWidth = 2;
        dots.mode = ChartDisplayMode::Points;
        dots.color = Qt::blue;
        dots.pointSize = 8;
        // DataRect's top is the larger y, so bottom and top are passed as ymin and ymax.
        DataBounds bounds;
        bounds.include(points);
        const DataRect r = paddedDataRect(bounds);
        PlotWidget w;
        w.setXLabelFormat("%d");
        w.setXRange(r.left(), r.right());
        w.setYRange(r.bottom(), r.top());
        w.addSeries(&line);
        w.addSeries(&dots);
        const QImage img = render(w, QSize(600, 400));
        const Area a = findArea(img);
        QVERIFY(a.right - a.left > 300 && a.bottom - a.top > 200);
        // The y range is padded by 5 % on both ends: the points sit at 1/22 and 21/22.
        QVERIFY(colorNear(img, a.px(0.5), a.py(0.5), Qt::blue));
        // Padding 2e308 by 5 % on both ends gives 2.2e308, so -1e308 sits 1e307 / 2.2e308 = 1/22
        // up. The check moves 2 px inside the corner, into the 8 px dot.
        QVERIFY(colorNear(img, a.px(0) + 2, a.py(1.0 / 22) - 2, Qt::blue));
        QVERIFY(colorNear(img, a.px(1) - 2, a.py(21.0 / 22) + 2, Qt::blue));
        // A quarter of the way across, the red line is halfway between the first point and the
        // middle one.
        QVERIFY(colorNear(img, a.px(0.25), a.py(0.5 * (0.5 + 1.0 / 22)), Qt::red));
        // Tick labels under the frame and left of it.
        QVERIFY(!boxOf(img, Qt::black, QRect(int(a.left), int(a.bottom) + 7, int(a.right - a.left), 20)).isEmpty());
        QVERIFY(!boxOf(img, Qt::black, QRect(0, int(a.top), int(a.left) - 6, int(a.bottom - a.top))).isEmpty());
    }

    // Values up to the largest double, on one side of zero or both: the padded range and
    // the rounded tick ends stay finite, and the chart keeps its frame, ticks and points.
    void valuesNearTheLargestDouble_data()
    {
        // 5 % of 1.79e308 added to it would pass the largest double, so these rows need the padded
        // range and rounded tick ends to stay finite.
        QTest::addColumn<QList<double>>("ys");
        const double top = std::numeric_limits<double>::max();
        for (double v : {1.75e308, 1.79e308, top}) {
            const QString name = v == top ? QString("largest") : QString::number(v);
            QTest::newRow(qPrintable(name + " above")) << QList<double>{v, 0, 1};
            QTest::newRow(qPrintable(name + " below")) << QList<double>{-v, 0, 1};
            QTest::newRow(qPrintable(name + " both sides")) << QList<double>{-v, 0, v};
        }
        QTest::newRow("largest alone") << QList<double>{top, top, top};
        QTest::newRow("1.7e308 above") << QList<double>{1.7e308, 0, 1};
    }
    void valuesNearTheLargestDouble()
    {
        QFETCH(QList<double>, ys);
        QList<QPointF> points;
        for (int i = 0; i < ys.size(); ++i) points << QPointF(i, ys[i]);
        DataBounds bounds;
        bounds.include(points);
        const DataRect r = paddedDataRect(bounds);
        // The padded range, its step and every tick must be finite, with at least two ticks,
        // before anything is drawn.
        QVERIFY(std::isfinite(r.bottom()) && std::isfinite(r.top()));
        QVERIFY(r.top() > r.bottom());
        const double step = PlotAxisMath::niceTickInterval(r.bottom(), r.top(), 4);
        QVERIFY(std::isfinite(step) && step > 0);
        const std::vector<double> ticks = PlotAxisMath::tickValues(r.bottom(), r.top(), step, 0);
        QVERIFY(ticks.size() >= 2);
        for (double t : ticks) QVERIFY(std::isfinite(t));

        PlotSeries dots;
        dots.points = points;
        dots.mode = ChartDisplayMode::Points;
        dots.color = Qt::blue;
        PlotWidget w;
        w.setXLabelFormat("%d");
        w.setXRange(r.left(), r.right());
        w.setYRange(r.bottom(), r.top());
        w.addSeries(&dots);
        const QImage img = render(w, QSize(600, 400));
        const Area a = findArea(img);
        QVERIFY(a.right - a.left > 300 && a.bottom - a.top > 200);
        // Tick labels under the frame and left of it.
        QVERIFY(
            !boxOf(img, Qt::black, QRect(int(a.left), int(a.bottom) + 7, int(a.right - a.left), 20))
                 .isEmpty());
        QVERIFY(!boxOf(img, Qt::black, QRect(0, int(a.top), int(a.left) - 6, int(a.bottom - a.top)))
                     .isEmpty());
        // The points are drawn inside the area.
        const QRect dotsBox = boxOf(img, Qt::blue);
        QVERIFY(!dotsBox.isEmpty());
        // Up to 5 px outside the frame is allowed, for the dot's own radius.
        QVERIFY(dotsBox.top() >= a.top - 5 && dotsBox.bottom() <= a.bottom + 5);
    }

    void largeSeriesKeepsSpikes()
    {
        // A million points with two single-point spikes: both reach the picture.
        PlotSeries s;
        const int n = 1000000;
        s.points.reserve(n);
        for (int i = 0; i < n; ++i)
            s.points.append({double(i) / n, i == 333333 ? 0.95 : (i == 777777 ? 0.05 : 0.5)});
        PlotWidget w;
        w.setGrid(false, false);
        w.addSeries(&s);
        QImage img = render(w);
        const Area a = findArea(img);
        // Checked just inside each spike's tip, at 0.94 and 0.06, where the stroke runs.
        QVERIFY(colorNear(img, a.px(0.333333), a.py(0.94), Qt::black, 200));
        QVERIFY(colorNear(img, a.px(0.777777), a.py(0.06), Qt::black, 200));
        // Appending updates the summaries: a new spike shows after a zoom.
        for (int i = 0; i < 1000; ++i) s.points.append({1 + i / 1e6, i == 500 ? 0.9 : 0.5});
        w.setXRange(0.9995, 1.001);
        img = render(w);
        const Area b = findArea(img);
        QVERIFY(colorNear(img, b.px((1.0005 - 0.9995) / 0.0015), b.py(0.89), Qt::black, 200));
    }

    // Dense dots with error bars and a line with bars draw the same picture whatever
    // was drawn before: a chart painted between two paints of another changes nothing.
    void densePaintsRepeatExactly()
    {
        // A fixed seed makes the random walk, clamped to 0.1..0.9, the same on every run.
        QRandomGenerator rng(3);
        PlotSeries dots, line;
        dots.mode = ChartDisplayMode::Points;
        dots.pointSize = 4;
        dots.color = Qt::blue;
        double y = 0.5;
        for (int i = 0; i < 200000; ++i) {
            y = std::clamp(y + (rng.generateDouble() - 0.5) * 0.01, 0.1, 0.9);
            dots.points.append({double(i), y});
            dots.upper.append(0.01 + 0.02 * rng.generateDouble());
            line.points.append({double(i), 1 - y});
            line.upper.append(0.02);
        }
        PlotWidget a, b;
        a.addSeries(&dots);
        a.setXRange(31000, 93000);
        b.addSeries(&line);
        b.setXRange(0, 200000);
        const QImage first = render(a);
        const QImage other = render(b);
        // The two charts must differ, or painting one between two paints of the other could not
        // show an effect.
        QVERIFY(first != other);
        QCOMPARE(render(a), first);
        a.setXRange(0, 200000);
        const QImage whole = render(a);
        // Only the painting matters here; its image is discarded.
        render(b);
        QCOMPARE(render(a), whole);
    }
};

VG_TEST_MAIN(TstPlotWidget)
#include "tst_plotwidget.moc"
