/*
 * Checks the series reduction that turns long point lists into a few points, lines and bars per
 * pixel. SeriesSummary is synced with a point list, told with invalidateFrom where a replaced tail
 * starts before the next sync, answers min/max index queries over half-open index ranges, lists
 * gap indices and reports whether x ascends; syncSteps and syncBars add the summaries used for
 * dots and error bars. Each reducer is held to a full version of its own output: reduceLines to
 * rawLines, and reduceDots and errorBarLines with a limit of 100 to the same call with 1 << 30,
 * compared by rendered pixels or by pixel cells.
 */
#include "charts/seriesreduction.h"

#include "testsupport.h"

#include <QImage>
#include <QPainter>
#include <QMultiMap>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// Quiet NaN marks a gap in y; the tests use it to break lines and to check gap lists.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A noisy trace with single-point spikes up and down, `n` points over x in [0, 1).
QList<QPointF> spikyTrace(int n, bool descending, bool gaps)
{
    // Fixed seed, so every run draws the same trace and failures reproduce.
    QRandomGenerator rng(1234);
    QList<QPointF> pts;
    pts.reserve(n);
    for (int i = 0; i < n; ++i) {
        // Descending traces run from x = (n - 1) / n down to 0, which makes the summary report a
        // series that does not ascend.
        const double x = double(descending ? n - 1 - i : i) / n;
        double y = 0.5 + 0.15 * std::sin(12 * x) + 0.02 * rng.generateDouble();
        // Spikes at every 997th and every 1231st point; at i = 0 both match and the later low
        // spike wins, so the trace starts at 0.03.
        if (i % 997 == 0) y = 0.95;
        if (i % 1231 == 0) y = 0.03;
        // Gaps at i = 700, 2200, 3700 and so on; 40000 points give 27 of them.
        if (gaps && i % 1500 == 700) y = NaN;
        pts.append({x, y});
    }
    return pts;
}

PlotMapping mapping(QSize size)
{
    PlotMapping m;
    // For 320 by 200 the area spans x 10.5 to 309.5 and y 10.25 to 189.75, its edges off the pixel
    // grid, with room around it for the clip margin.
    m.area = QRectF(10.5, 10.25, size.width() - 21, size.height() - 20.5);
    return m;
}

QImage draw(const Polylines &runs, QSize size, const QRectF &area)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Clipped to the area, so strokes outside it show in neither image.
    p.setClipRect(area);
    p.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // ends holds one exclusive end index into points per run; each run is drawn as its own
    // polyline, so no stroke bridges a gap.
    std::size_t begin = 0;
    for (std::size_t end : runs.ends) {
        p.drawPolyline(runs.points.data() + begin, int(end - begin));
        begin = end;
    }
    return img;
}

// Per pixel column, the first and last row with at least `minInk` ink; -1 for an
// empty column.
QList<QPair<int, int>> envelope(const QImage &img, int minInk = 1)
{
    QList<QPair<int, int>> env;
    for (int x = 0; x < img.width(); ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < img.height(); ++y) {
            // Ink is 255 minus the grey level: white has 0, black 255.
            if (255 - qGray(img.pixel(x, y)) < minInk) continue;
            if (top < 0) top = y;
            bottom = y;
        }
        env.append({top, bottom});
    }
    return env;
}

// Whether two per-column envelopes agree. The full line has many more strokes
// overlapping each pixel, so the faint antialiasing ink at the edge of the band may
// reach one row further; beyond that every column must match. A lost spike or a wrong
// extreme is tens of rows off.
bool sameEnvelope(const QList<QPair<int, int>> &got, const QList<QPair<int, int>> &want)
{
    // got and want come from images of the same width, so indexing want by got's size stays in
    // bounds. A column must be empty in both or inked in both; empty columns hold -1 on both sides
    // and pass.
    for (int i = 0; i < got.size(); ++i) {
        const bool close = (got[i].first < 0) == (want[i].first < 0)
                           && std::abs(got[i].first - want[i].first) <= 1
                           && std::abs(got[i].second - want[i].second) <= 1;
        if (!close) {
            qWarning() << "column" << i << got[i] << want[i];
            return false;
        }
    }
    return true;
}

} // namespace

class TstSeriesReduction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Checks minMax against a brute-force scan over random index ranges after each growth step.
    void summaryMatchesScan()
    {
        QRandomGenerator rng(7);
        QList<QPointF> pts;
        SeriesSummary summary;
        // Grown in uneven steps, with gaps, so every level sees partial and full blocks.
        for (int round = 0; round < 6; ++round) {
            // Each round adds 1 to 900 points.
            const int add = 1 + int(rng.bounded(900));
            for (int i = 0; i < add; ++i) {
                // Points whose index leaves 5 mod 53 are gaps: 5, 58, 111 and so on.
                const double y = (pts.size() % 53 == 5) ? NaN : rng.generateDouble() * 100 - 50;
                pts.append({double(pts.size()), y});
            }
            summary.sync(pts);
            QVERIFY(summary.ascending());
            QCOMPARE(summary.size(), pts.size());
            for (int q = 0; q < 200; ++q) {
                qsizetype a = rng.bounded(int(pts.size()));
                // b lies in [a + 1, size], so every range holds at least one index: with size 10
                // and a = 9, b is 10.
                qsizetype b = a + 1 + rng.bounded(int(pts.size() - a));
                qsizetype lo = -1, hi = -1, wantLo = -1, wantHi = -1;
                for (qsizetype i = a; i < b; ++i) {
                    const double y = pts[i].y();
                    if (std::isnan(y)) continue;
                    // Strict comparisons keep the first index of equal values; the checks below
                    // compare y values, not indices, since the summary may return another index of
                    // a tie.
                    if (wantLo < 0 || y < pts[wantLo].y()) wantLo = i;
                    if (wantHi < 0 || y > pts[wantHi].y()) wantHi = i;
                }
                summary.minMax(pts.constData(), a, b, lo, hi);
                // A range of gaps only gives -1 for both, from the summary as from the scan.
                QCOMPARE(lo < 0, wantLo < 0);
                if (lo >= 0) {
                    QCOMPARE(pts[lo].y(), pts[wantLo].y());
                    QCOMPARE(pts[hi].y(), pts[wantHi].y());
                    QVERIFY(lo >= a && lo < b && hi >= a && hi < b);
                }
            }
        }
        qsizetype gapCount = 0;
        for (const QPointF &p : pts) gapCount += std::isnan(p.y()) ? 1 : 0;
        // gaps() must list every NaN point, one entry each.
        QCOMPARE(qsizetype(summary.gaps().size()), gapCount);
    }

    // A smoothed live series replaces its tail on every refresh: the summaries keep the
    // unchanged prefix and describe the new tail, wherever the change starts.
    void summaryKeepsAVouchedPrefix()
    {
        QRandomGenerator rng(11);
        QList<QPointF> pts;
        // 5000 points with y in [0, 1).
        for (int i = 0; i < 5000; ++i) pts.append({double(i), rng.generateDouble()});
        SeriesSummary summary;
        // The change points reach from near the end down to 0, which replaces everything, and
        // finally 5000; after the first round the list has 5200 points, so every round replaces a
        // tail.
        for (qsizetype from : {qsizetype(4990), qsizetype(4096), qsizetype(1000), qsizetype(17),
                               qsizetype(3), qsizetype(0), qsizetype(5000)}) {
            // Syncing first brings the summary up to date with the old list before the tail is
            // replaced.
            summary.sync(pts);
            // The new tail holds the extremes, a gap and, moved to a new buffer, the list.
            QList<QPointF> next = pts.first(from);
            // The new tail values lie in [0.25, 0.75) and the point two after the change is a gap,
            // so every round moves the gap.
            for (qsizetype i = from; i < 5200; ++i)
                next.append({double(i), i == from + 2 ? NaN : rng.generateDouble() * 0.5 + 0.25});
            // 7 and -7 lie far outside every other value, so the whole list's max must be at 5100
            // and its min at 5150.
            next[5100] = {5100.0, 7.0};
            next[5150] = {5150.0, -7.0};
            pts = next;
            // The change point is declared before the next sync; the result is then held to a
            // summary built from scratch.
            summary.invalidateFrom(from);
            summary.sync(pts);
            QCOMPARE(summary.size(), pts.size());
            QVERIFY(summary.ascending());
            qsizetype lo, hi;
            summary.minMax(pts.constData(), 0, pts.size(), lo, hi);
            QCOMPARE(lo, qsizetype(5150));
            QCOMPARE(hi, qsizetype(5100));
            SeriesSummary fresh;
            fresh.sync(pts);
            QCOMPARE(summary.gaps(), fresh.gaps());
            // Ranges end at 5100, leaving that spike out; from the start, the middle of the prefix
            // and the change point the answers must match the fresh summary. With from at 0 all
            // three starts are 0.
            for (qsizetype a : {qsizetype(0), qsizetype(from / 2), qsizetype(from)}) {
                qsizetype wantLo, wantHi;
                fresh.minMax(pts.constData(), a, 5100, wantLo, wantHi);
                summary.minMax(pts.constData(), a, 5100, lo, hi);
                QCOMPARE(lo, wantLo);
                QCOMPARE(hi, wantHi);
            }
        }
    }

    void summaryNoticesReplacedPoints()
    {
        QList<QPointF> pts;
        // y equals x, so the max is at index 99.
        for (int i = 0; i < 100; ++i) pts.append({double(i), double(i)});
        SeriesSummary summary;
        summary.sync(pts);
        qsizetype lo, hi;
        summary.minMax(pts.constData(), 0, 100, lo, hi);
        QCOMPARE(pts[hi].y(), 99.0);

        // A new list of the same length: the summaries must not describe the old one.
        QList<QPointF> other;
        // Same length, but y = -x: max 0 at index 0, min -99 at index 99.
        for (int i = 0; i < 100; ++i) other.append({double(i), double(-i)});
        pts = other;
        summary.sync(pts);
        summary.minMax(pts.constData(), 0, 100, lo, hi);
        QCOMPARE(pts[hi].y(), 0.0);
        QCOMPARE(pts[lo].y(), -99.0);

        // Shrinking and an x that goes back are noticed too.
        pts.resize(40);
        // The list keeps 40 points with x up to 39 and then gets a point at x = 5, so x no longer
        // ascends; its y of 1000 is the new max.
        pts.append({5.0, 1000.0});
        summary.sync(pts);
        QVERIFY(!summary.ascending());
        summary.minMax(pts.constData(), 0, pts.size(), lo, hi);
        QCOMPARE(pts[hi].y(), 1000.0);
    }

    // The reduced line has the envelope of the line through every point (see
    // sameEnvelope), and every single-point spike survives.
    void reducedEnvelopeEqualsRaw_data()
    {
        // The rows cover both x orders, gaps, and a zoom to x in [0.31, 0.52], which leaves most
        // points outside the area.
        QTest::addColumn<bool>("descending");
        QTest::addColumn<bool>("gaps");
        QTest::addColumn<bool>("zoomed");
        QTest::newRow("ascending, summaries") << false << false << false;
        QTest::newRow("ascending with gaps") << false << true << false;
        QTest::newRow("ascending, zoomed") << false << true << true;
        QTest::newRow("descending, scan") << true << false << false;
        QTest::newRow("descending with gaps, zoomed") << true << true << true;
    }
    void reducedEnvelopeEqualsRaw()
    {
        QFETCH(bool, descending);
        QFETCH(bool, gaps);
        QFETCH(bool, zoomed);
        const QSize size(320, 200);
        const QList<QPointF> pts = spikyTrace(40000, descending, gaps);
        PlotMapping map = mapping(size);
        if (zoomed) {
            map.xmin = 0.31;
            map.xmax = 0.52;
        }
        // The clip reaches 3 pixels beyond the area on each side.
        const QRectF clip = map.area.adjusted(-3, -3, 3, 3);
        SeriesSummary summary;
        summary.sync(pts);
        QCOMPARE(summary.ascending(), !descending);

        Polylines raw, reduced;
        rawLines(pts, map, clip, raw);
        reduceLines(pts, map, clip, &summary, reduced);
        // The reduced line must have fewer than a third of the full line's points.
        QVERIFY(reduced.points.size() * 3 < raw.points.size());
        // At most 8 points per pixel column plus 8 per run: with the area 299 pixels wide and one
        // run that is 8 * 307 + 8 = 2464 points.
        QVERIFY(reduced.points.size() <= 8 * std::size_t(map.area.width() + 8) + 8 * reduced.runCount());
        // Gaps must split the reduced line into separate runs.
        if (gaps) QVERIFY(reduced.runCount() > 1);

        const QImage rawImg = draw(raw, size, map.area);
        const QImage reducedImg = draw(reduced, size, map.area);
        // Both images are drawn alike and clipped to the area, so only the point lists differ.
        QVERIFY(sameEnvelope(envelope(reducedImg), envelope(rawImg)));
    }

    // A wide line is drawn as column bars and short pieces: every step of the line lies
    // on a bar of the column it ends in or is a segment of a piece, and a dense line
    // needs about one bar per pixel column.
    void wideStrokesCoverTheLine_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<bool>("gaps");
        QTest::newRow("dense") << 40000 << false << false;
        QTest::newRow("dense with gaps") << 40000 << false << true;
        QTest::newRow("sparse") << 300 << true << false;
        QTest::newRow("mixed with gaps") << 2000 << true << true;
    }
    void wideStrokesCoverTheLine()
    {
        QFETCH(int, points);
        QFETCH(bool, zoomed);
        QFETCH(bool, gaps);
        const QSize size(320, 200);
        const QList<QPointF> pts = spikyTrace(points, false, gaps);
        PlotMapping map = mapping(size);
        if (zoomed) {
            map.xmin = 0.31;
            map.xmax = 0.52;
        }
        SeriesSummary summary;
        summary.sync(pts);
        Polylines line;
        // The wide strokes are built from the reduced line, not the full one.
        reduceLines(pts, map, map.area.adjusted(-3, -3, 3, 3), &summary, line);
        if (gaps) QVERIFY(line.runCount() > 1);

        WideLineStrokes wide;
        wideLineStrokes(line, 8, wide);
        QMultiMap<double, QLineF> barsAt;
        for (const QLineF &bar : wide.bars) {
            // Every bar is vertical with its top first, so its y interval is y1 to y2.
            QCOMPARE(bar.x1(), bar.x2());
            QVERIFY(bar.y1() <= bar.y2());
            // Bars are keyed by their x, which for pixel column c is c + 0.5, the pixel centre.
            barsAt.insert(bar.x1(), bar);
        }
        // A step lies on a bar when one bar of its column spans both of its y values.
        auto onBar = [&](double column, double y0, double y1) {
            const auto bars = barsAt.values(column + 0.5);
            return std::any_of(bars.begin(), bars.end(), [&](const QLineF &bar) {
                return bar.y1() <= std::min(y0, y1) && bar.y2() >= std::max(y0, y1);
            });
        };
        QSet<QPair<double, double>> pieceSteps;
        std::size_t begin = 0;
        for (std::size_t end : wide.pieces.ends) {
            // Each piece holds 2 to 9 points.
            QVERIFY(end - begin >= 2 && end - begin <= 9);
            // Piece segments are recorded by the x values of their two ends, which the check below
            // matches exactly.
            for (std::size_t j = begin; j + 1 < end; ++j)
                pieceSteps.insert({wide.pieces.points[j].x(), wide.pieces.points[j + 1].x()});
            begin = end;
        }
        int longSteps = 0;
        begin = 0;
        for (std::size_t end : line.ends) {
            // A run of a single point has no segment, so its point must lie on a bar of its own
            // column.
            if (end - begin == 1) {
                const QPointF &p = line.points[begin];
                QVERIFY(onBar(std::floor(p.x()), p.y(), p.y()));
            }
            for (std::size_t j = begin; j + 1 < end; ++j) {
                const QPointF &a = line.points[j];
                const QPointF &b = line.points[j + 1];
                // A step within one column or into the next must lie on a bar of the column it
                // ends in; a longer step must be one of the pieces' segments.
                if (std::fabs(std::floor(b.x()) - std::floor(a.x())) <= 1) {
                    QVERIFY2(onBar(std::floor(b.x()), a.y(), b.y()), qPrintable(QString("step at x %1").arg(b.x())));
                } else {
                    ++longSteps;
                    QVERIFY(pieceSteps.contains({a.x(), b.x()}));
                }
            }
            begin = end;
        }
        // With 300 points and the zoom the points lie several columns apart, so some steps must be
        // long.
        if (points < 1000) QVERIFY(longSteps > 0); // the sparse line steps across columns
        // Without zoom, bars stay near one per column: at most 299 + 8 plus 2 per run.
        if (!zoomed) QVERIFY(wide.bars.size() <= std::size_t(map.area.width()) + 8 + 2 * line.runCount());
    }

    void gapsSplitTheLine()
    {
        // NaN at index 2 and infinity at index 5 both break the line.
        const QList<QPointF> pts = {{0, 0}, {1, 1}, {2, NaN}, {3, 1}, {4, 0}, {5, std::numeric_limits<double>::infinity()}, {6, 0}};
        PlotMapping map;
        map.area = QRectF(0, 0, 600, 100);
        // xmax of 6 spreads the 7 points over the full 600 pixel width.
        map.xmax = 6;
        SeriesSummary summary;
        summary.sync(pts);
        // The same runs are expected with and without a summary.
        for (const SeriesSummary *s : {static_cast<const SeriesSummary *>(nullptr), static_cast<const SeriesSummary *>(&summary)}) {
            Polylines out;
            reduceLines(pts, map, map.area.adjusted(-2, -2, 2, 2), s, out);
            QCOMPARE(out.runCount(), std::size_t(3));
            // ends are cumulative exclusive counts: runs {0, 1}, {3, 4} and {6} hold 2, 2 and 1
            // points, giving 2, 4 and 5.
            QCOMPARE(out.ends, (std::vector<std::size_t>{2, 4, 5}));
        }
    }

    void farPointsAreClippedNotDistorted()
    {
        // A segment to a point 1e300 away keeps its direction inside the area.
        const QList<QPointF> pts = {{0, 0}, {1e300, 1e300}};
        PlotMapping map;
        map.area = QRectF(0, 0, 100, 100);
        Polylines out;
        rawLines(pts, map, map.area, out);
        QCOMPARE(out.runCount(), std::size_t(1));
        QCOMPARE(out.points.size(), std::size_t(2));
        // Screen y grows downward, so the data origin lands at the area's bottom-left corner (0,
        // 100).
        QCOMPARE(out.points[0], QPointF(0, 100));
        // The far point is cut where the 45 degree segment leaves the area, at the top-right
        // corner (100, 0), so the direction survives the huge coordinates.
        QCOMPARE(out.points[1], QPointF(100, 0));

        PlotMapping broken = map;
        // With xmax equal to xmin the x span is zero and no point can be mapped.
        broken.xmax = broken.xmin; // no usable mapping: nothing, no crash
        rawLines(pts, broken, map.area, out);
        // out still held the two points from the call above, so the empty result also shows
        // rawLines clears its output first.
        QCOMPARE(out.points.size(), std::size_t(0));
    }

    void thinnedDotsKeepEverySpike()
    {
        const QSize size(320, 200);
        const QList<QPointF> pts = spikyTrace(40000, false, true);
        const PlotMapping map = mapping(size);
        SeriesSummary summary;
        summary.sync(pts);
        // 1 << 30 lets every point through, giving the full set; 100 gives the thinned one.
        const std::vector<QPointF> all = reduceDots(pts, map, 1.0, 1 << 30, &summary);
        const std::vector<QPointF> thin = reduceDots(pts, map, 1.0, 100, &summary);
        // Thinning must drop over three quarters of the dots.
        QVERIFY(thin.size() * 4 < all.size());
        // Every occupied pixel of the full set is still occupied.
        QSet<QPair<int, int>> cells;
        for (const QPointF &c : thin) cells.insert({int(std::floor(c.x())), int(std::floor(c.y()))});
        for (const QPointF &c : all)
            QVERIFY(cells.contains({int(std::floor(c.x())), int(std::floor(c.y()))}));
    }

    // With the step summaries the thinned dots are the occupied cells themselves, for a
    // smooth trace, noise, gaps and a zoom into part of the series.
    void summarisedDotsOccupyTheSameCells_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<double>("xFrom");
        QTest::newRow("smooth walk") << 0 << 0.0;
        QTest::newRow("noise") << 1 << 0.0;
        QTest::newRow("walk with gaps and spikes") << 2 << 0.0;
        QTest::newRow("walk, zoomed") << 0 << 0.37;
    }
    void summarisedDotsOccupyTheSameCells()
    {
        QFETCH(int, shape);
        QFETCH(double, xFrom);
        QRandomGenerator rng(5);
        QList<QPointF> pts;
        double y = 0.5;
        // 200003 points over the 279-pixel-wide area, about 717 per pixel column.
        const int n = 200003;
        for (int i = 0; i < n; ++i) {
            // A random walk in steps of at most 0.001, clamped to [0, 1], so neighbouring points
            // stay close.
            y = std::clamp(y + (rng.generateDouble() - 0.5) * 0.002, 0.0, 1.0);
            double v = shape == 1 ? rng.generateDouble() : y;
            // Gaps at every 9001st point and spikes to 0.95 at every 7919th.
            if (shape == 2 && i % 9001 == 5) v = std::numeric_limits<double>::quiet_NaN();
            if (shape == 2 && i % 7919 == 3) v = 0.95;
            pts.append({double(i) / n, v});
        }
        PlotMapping map = mapping(QSize(300, 200));
        map.xmin = xFrom;
        SeriesSummary summary;
        summary.sync(pts);
        summary.syncSteps(pts);
        QVERIFY(summary.hasSteps());
        const std::vector<QPointF> all = reduceDots(pts, map, 2.0, 1 << 30, &summary);
        const std::vector<QPointF> thin = reduceDots(pts, map, 2.0, 100, &summary);
        QSet<QPair<int, int>> want, got;
        for (const QPointF &c : all) want.insert({int(std::floor(c.x())), int(std::floor(c.y()))});
        for (const QPointF &c : thin) got.insert({int(std::floor(c.x())), int(std::floor(c.y()))});
        // Equal sizes mean no two thinned dots share a cell.
        QCOMPARE(got.size(), qsizetype(thin.size())); // one dot per cell
        // The thinned dots must occupy exactly the cells of the full set, none more and none
        // fewer.
        QCOMPARE(got, want);
    }

    // With the bar summaries the thinned bars ink the pixels the bars of every point
    // ink, to within a pixel: dense smooth bars, noisy ones, bars of no length and a
    // zoom into part of the series.
    void summarisedErrorBarsInkTheSamePixels_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<double>("xFrom");
        QTest::newRow("smooth") << 0 << 0.0;
        QTest::newRow("noise") << 1 << 0.0;
        QTest::newRow("smooth with empty bars") << 2 << 0.0;
        QTest::newRow("smooth, zoomed") << 0 << 0.61;
    }
    void summarisedErrorBarsInkTheSamePixels()
    {
        QFETCH(int, shape);
        QFETCH(double, xFrom);
        QRandomGenerator rng(17);
        QList<QPointF> pts;
        QList<double> up, lo;
        const int n = 100007;
        double y = 0.5;
        for (int i = 0; i < n; ++i) {
            y = std::clamp(y + (rng.generateDouble() - 0.5) * 0.002, 0.2, 0.8);
            pts.append({double(i) / n, shape == 1 ? 0.2 + 0.6 * rng.generateDouble() : y});
            // up runs from 0.05 to 0.06998 with the index mod 1000 and lo stays at -0.03; shape 2
            // zeroes both at every 5003rd point.
            up.append(shape == 2 && i % 5003 == 7 ? 0.0 : 0.05 + 0.00002 * (i % 1000));
            lo.append(shape == 2 && i % 5003 == 7 ? 0.0 : -0.03);
        }
        PlotMapping map;
        map.area = QRectF(0, 0, 200, 300);
        map.xmin = xFrom;
        SeriesSummary summary;
        summary.sync(pts);
        summary.syncBars(pts, up, lo);
        QVERIFY(summary.hasBars(up, lo));
        auto inked = [&](const std::vector<QLineF> &lines) {
            QImage img(200, 300, QImage::Format_ARGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            // No antialiasing is set and caps are flat, so each line inks whole pixels without
            // faint edges.
            p.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::FlatCap));
            p.drawLines(lines.data(), int(lines.size()));
            p.end();
            return img;
        };
        const QImage all = inked(errorBarLines(pts, up, lo, map, 3, 1 << 30, &summary));
        const QImage thin = inked(errorBarLines(pts, up, lo, map, 3, 100, &summary));
        // near accepts a dark pixel anywhere in the 3 by 3 block around the position.
        auto near = [](const QImage &img, int x, int y) {
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (img.rect().contains(x + dx, y + dy) && qGray(img.pixel(x + dx, y + dy)) < 128)
                        return true;
            return false;
        };
        // Checked both ways: no dark pixel of the full drawing is lost and none is added by the
        // thinned one, each to within one pixel.
        for (int x = 0; x < all.width(); ++x)
            for (int yy = 0; yy < all.height(); ++yy) {
                if (qGray(all.pixel(x, yy)) < 128)
                    QVERIFY2(near(thin, x, yy), qPrintable(QString("lost %1,%2").arg(x).arg(yy)));
                if (qGray(thin.pixel(x, yy)) < 128)
                    QVERIFY2(near(all, x, yy), qPrintable(QString("added %1,%2").arg(x).arg(yy)));
            }
    }

    // Per pixel column the thinned bars put a cap in exactly the rows where some bar's
    // top or bottom end lies, and their stems cover the rows the stems of every bar
    // cover (merged across less than a pixel): for ends that jitter by many rows
    // between neighbours, hidden bars among them, short bars far apart, and zooms
    // whose columns start and end inside the summaries' blocks.
    void thinnedErrorBarsCapExactlyTheEndRows_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<double>("xFrom");
        QTest::addColumn<double>("xTo");
        QTest::newRow("smooth") << 0 << 0.0 << 1.0;
        QTest::newRow("jittering ends") << 1 << 0.0 << 1.0;
        QTest::newRow("jittering ends, zoomed") << 1 << 0.3137 << 0.6071;
        QTest::newRow("jittering ends, hidden bars") << 2 << 0.0 << 1.0;
        QTest::newRow("jittering ends, hidden bars, zoomed") << 2 << 0.0519 << 0.2;
        QTest::newRow("short bars far apart") << 3 << 0.0 << 1.0;
    }
    void thinnedErrorBarsCapExactlyTheEndRows()
    {
        QFETCH(int, shape);
        QFETCH(double, xFrom);
        QFETCH(double, xTo);
        QRandomGenerator rng(23);
        QList<QPointF> pts;
        QList<double> up, lo;
        const int n = 100007;
        double y = 0.5;
        for (int i = 0; i < n; ++i) {
            y = std::clamp(y + (rng.generateDouble() - 0.5) * 0.002, 0.2, 0.8);
            double v = shape == 3 ? 0.2 + 0.6 * rng.generateDouble() : y;
            // Per point, u is drawn from [0.02, 0.05) and l from [0.01, 0.05), so neighbouring bar
            // ends jump apart.
            double u = shape == 0 ? 0.05 : 0.02 + 0.03 * rng.generateDouble();
            double l = shape == 0 ? 0.03 : 0.01 + 0.04 * rng.generateDouble();
            // Shape 3 puts tiny bars of 0.001 on points scattered over the height.
            if (shape == 3) u = l = 0.001;
            // Shape 2 gives every 997th point a bar of zero size and makes every 4999th a gap.
            if (shape == 2 && i % 997 == 5) u = l = 0;
            if (shape == 2 && i % 4999 == 7) v = std::numeric_limits<double>::quiet_NaN();
            pts.append({double(i) / n, v});
            up.append(u);
            // lo is stored negative, so the lower end lies below the point.
            lo.append(-l);
        }
        PlotMapping map;
        map.area = QRectF(0, 0, 200, 300);
        map.xmin = xFrom;
        map.xmax = xTo;
        SeriesSummary summary;
        summary.sync(pts);
        summary.syncBars(pts, up, lo);
        QVERIFY(summary.hasBars(up, lo));
        using Cells = QSet<QPair<int, int>>;
        // Lines with different x ends are caps, filed by their centre column and their row;
        // vertical lines are stems and file every row they cover.
        auto cells = [](const std::vector<QLineF> &lines, Cells &caps, Cells &stems) {
            for (const QLineF &line : lines) {
                if (line.x1() != line.x2()) {
                    caps.insert(
                        {int(std::floor((line.x1() + line.x2()) / 2)), int(std::floor(line.y1()))});
                    continue;
                }
                const int top = int(std::floor(std::min(line.y1(), line.y2())));
                const int bottom = int(std::floor(std::max(line.y1(), line.y2())));
                for (int r = top; r <= bottom; ++r) stems.insert({int(std::floor(line.x1())), r});
            }
        };
        const std::vector<QLineF> all = errorBarLines(pts, up, lo, map, 3, 1 << 30, &summary);
        const std::vector<QLineF> thin = errorBarLines(pts, up, lo, map, 3, 100, &summary);
        QVERIFY(thin.size() * 4 < all.size());
        Cells wantCaps, wantStems, gotCaps, gotStems;
        cells(all, wantCaps, wantStems);
        cells(thin, gotCaps, gotStems);
        // The cap cells must match exactly.
        QCOMPARE(gotCaps, wantCaps);
        // Every stem cell of the full set must be covered, and any extra stem cell must lie within
        // one row of a wanted one.
        for (const auto &cell : wantStems) QVERIFY(gotStems.contains(cell));
        for (const auto &cell : gotStems)
            QVERIFY2(wantStems.contains(cell) || wantStems.contains({cell.first, cell.second - 1})
                         || wantStems.contains({cell.first, cell.second + 1}),
                     qPrintable(QString("stem added at %1,%2").arg(cell.first).arg(cell.second)));
    }

    void thinnedErrorBarsCoverTheSameRows_data()
    {
        QTest::addColumn<bool>("descending");
        QTest::newRow("ascending, streamed per column") << false;
        QTest::newRow("descending, sorted by column") << true;
    }
    void thinnedErrorBarsCoverTheSameRows()
    {
        QFETCH(bool, descending);
        QRandomGenerator rng(99);
        QList<QPointF> pts;
        QList<double> up, lo;
        for (int i = 0; i < 5000; ++i) {
            // Descending x makes the summary report a series that does not ascend, the case the
            // row name calls sorted by column.
            const double x = (descending ? 4999 - i : i) / 5000.0;
            pts.append({x, 0.5 + 0.2 * std::sin(i / 300.0)});
            // Every 400th point gets a long upper bar of 0.3 among short random ones.
            up.append(i % 400 == 0 ? 0.3 : 0.01 * rng.generateDouble());
            lo.append(-0.01 * rng.generateDouble()); // magnitudes are drawn
        }
        PlotMapping map;
        map.area = QRectF(0, 0, 200, 300);
        SeriesSummary summary;
        summary.sync(pts);
        QCOMPARE(summary.ascending(), !descending);
        // Renders the lines and returns the first and last inked row of each pixel column.
        auto rowsPerColumn = [&](const std::vector<QLineF> &lines) {
            QImage img(200, 300, QImage::Format_ARGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            p.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::FlatCap));
            p.drawLines(lines.data(), int(lines.size()));
            p.end();
            return envelope(img);
        };
        const std::vector<QLineF> all = errorBarLines(pts, up, lo, map, 3, 1 << 30, &summary);
        const std::vector<QLineF> thin = errorBarLines(pts, up, lo, map, 3, 100, &summary);
        // Thinning must at least halve the line count.
        QVERIFY(thin.size() * 2 < all.size());
        QVERIFY(sameEnvelope(rowsPerColumn(thin), rowsPerColumn(all)));

        // Bars need an upper list of the right length; zero errors draw nothing.
        QVERIFY(errorBarLines(pts, up.mid(1), lo, map, 3, 100, &summary).empty());
        QVERIFY(errorBarLines(pts, QList<double>(pts.size(), 0.0), {}, map, 3, 100, &summary).empty());
    }
};

VG_TEST_MAIN(TstSeriesReduction)
#include "tst_seriesreduction.moc"
