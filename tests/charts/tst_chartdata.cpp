// Chart logic without a window: padded rectangle, slider spans, smoothing and its
// cache for growing series, series from tables, and the export table.
#include "charts/chartdata.h"
#include "numerics/sgsmooth.h"

#include <QtTest>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// x runs x0, x0+1, … and y = sin(0.3 i) + 0.01 i², which is curved enough that smoothing changes
// it. y restarts at i = 0, so a piece appended with x0 = size continues the steps but jumps in
// value.
QList<QPointF> wave(int n, double x0 = 0.0)
{
    QList<QPointF> points;
    for (int i = 0; i < n; ++i) points.append(QPointF(x0 + i, std::sin(0.3 * i) + 0.01 * i * i));
    return points;
}

// The bytes are compared rather than the values, so two NaNs count as equal and -0.0 differs from
// 0.0. This proves the cached result is bit-identical to a full smoothing.
bool sameBits(const QList<QPointF> &a, const QList<QPointF> &b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(QPointF)) != 0) return false;
    return true;
}

} // namespace

class TestChartData : public QObject
{
    Q_OBJECT

private slots:
    void paddedRect_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        // Expected values: a zero y span is widened by 2.5% of its size (5 ± 0.125), and the span
        // of 0.25 then gets a 5% margin of 0.0125, giving 4.8625..5.1375. x only widens when its
        // own span is zero.
        QTest::newRow("all y 5") << QList<QPointF>{{1, 5}, {3, 5}} << 1.0 << 3.0 << 4.8625 << 5.1375;
        // At zero the widening is ±0.025; in y the 5% margin of the 0.05 span adds 0.0025, giving
        // ±0.0275.
        QTest::newRow("all zero") << QList<QPointF>{{0, 0}} << -0.025 << 0.025 << -0.0275 << 0.0275;
        QTest::newRow("normal span gets a 5 % margin in y only")
            << QList<QPointF>{{0, 1}, {100, 3}} << 0.0 << 100.0 << 0.9 << 3.1;
        // x is 200 ± 5 (2.5%) and y is -4 ± 0.1, and y then gets 5% of its 0.2 span.
        QTest::newRow("one point away from zero")
            << QList<QPointF>{{200, -4}} << 195.0 << 205.0 << -4.1 - 0.2 * 0.05 << -3.9 + 0.2 * 0.05;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // The span 2e308 overflows a double, yet the expected 5% margin of 1e307 requires the
        // margin to be computed without that overflow.
        QTest::newRow("span past the largest double")
            << QList<QPointF>{{-1e308, -1e308}, {1e308, 1e308}} << -1e308 << 1e308 << -1.1e308 << 1.1e308;
        // The top would be 1.75e308 + 0.0875e308, which is past the largest double, so it is
        // expected to stop at max().
        QTest::newRow("margin past the largest double")
            << QList<QPointF>{{0, 0}, {1, 1.75e308}} << 0.0 << 1.0 << -0.0875e308
            << std::numeric_limits<double>::max();
        // NaN and ±infinity are ignored, so only y = 1 and y = 3 set the range, giving 0.9..3.1.
        QTest::newRow("blown-up values do not widen")
            << QList<QPointF>{{0, 1}, {1, nan}, {2, inf}, {3, -inf}, {4, 3}} << 0.0 << 4.0 << 0.9 << 3.1;
    }
    void paddedRect()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(double, left);
        QFETCH(double, right);
        QFETCH(double, bottom);
        QFETCH(double, top);
        DataBounds bounds;
        bounds.include(points);
        const DataRect r = paddedDataRect(bounds);
        QVERIFY(r.top() > r.bottom());
        // One is added to both sides because qFuzzyCompare cannot compare values at or near zero.
        QVERIFY(qFuzzyCompare(r.left() + 1, left + 1));
        QVERIFY(qFuzzyCompare(r.right() + 1, right + 1));
        QVERIFY(qFuzzyCompare(r.bottom() + 1, bottom + 1));
        QVERIFY(qFuzzyCompare(r.top() + 1, top + 1));
    }

    void errorBarsWidenByMagnitude()
    {
        DataBounds sym, separate;
        const QList<QPointF> points = {{0, 1}, {1, 2}};
        // Only an upper list is given, so each entry is used as a symmetric bar of its magnitude:
        // -0.5 at y 1 reaches 0.5, and 0.5 at y 2 reaches 2.5.
        sym.includeWithErrors(points, {-0.5, 0.5}, {});
        QCOMPARE(sym.yMin, 0.5);
        QCOMPARE(sym.yMax, 2.5);
        // Lower magnitudes 1 and 1 bring the bottoms to 0 and 1; upper 0.5 and 0.25 bring the tops
        // to 1.5 and 2.25.
        separate.includeWithErrors(points, {0.5, 0.25}, {-1.0, 1.0});
        QCOMPARE(separate.yMin, 0.0);
        QCOMPARE(separate.yMax, 2.25);
        DataBounds wrongLength;
        // An error list whose length differs from the points is ignored entirely.
        wrongLength.includeWithErrors(points, {5.0}, {});
        QCOMPARE(wrongLength.yMin, 1.0);
        QCOMPARE(wrongLength.yMax, 2.0);
    }

    void sliderSpans()
    {
        // The expected values show 0..1000 as the whole range. Positions 250..500 of the span
        // -2..6 (width 8) give -2 + 2 = 0 and -2 + 4 = 2.
        QCOMPARE(sliderSpan(-2.0, 6.0, 0, 1000), std::make_pair(-2.0, 6.0));
        QCOMPARE(sliderSpan(-2.0, 6.0, 250, 500), std::make_pair(0.0, 2.0));
        // The width 3e308 overflows, but -1.5e308 plus a quarter of it is still expected to give
        // -0.75e308.
        QCOMPARE(sliderSpan(-1.5e308, 1.5e308, 0, 1000), std::make_pair(-1.5e308, 1.5e308));
        QCOMPARE(sliderSpan(-1.5e308, 1.5e308, 250, 500), std::make_pair(-0.75e308, 0.0));
    }

    void smoothingHalfWidth()
    {
        // 2w + 1 points are smoothed with w - 1, 2w + 2 with w; tiny series stay raw.
        const int w = 5;
        for (int n : {2 * w + 1, 2 * w + 2, 40}) {
            const QList<QPointF> points = wave(n);
            // With w = 5, 11 points use 11/2 - 1 = 4, while 12 and 40 points use 5.
            const std::uint64_t used = n < 2 * w + 2 ? std::uint64_t(n / 2 - 1) : std::uint64_t(w);
            std::vector<double> ys;
            for (const QPointF &p : points) ys.push_back(p.y());
            const std::vector<double> expect = sg_smooth(ys, used, 4);
            const QList<QPointF> got = calc_sgsmooth(points, w, 4);
            QCOMPARE(got.size(), points.size());
            for (int i = 0; i < n; ++i) {
                QCOMPARE(got[i].x(), points[i].x());
                QCOMPARE(got[i].y(), expect[std::size_t(i)]);
            }
        }
        const QList<QPointF> three = wave(3);
        QCOMPARE(calc_sgsmooth(three, 5, 4), three);
    }

    void smoothingOrderLimit()
    {
        // The expected orders grow with the argument and stop at 20.
        QCOMPARE(maxSmoothOrder(5), 8);
        QCOMPARE(maxSmoothOrder(11), 20);
        QCOMPARE(maxSmoothOrder(999), 20);
    }

    // A live series that grows is smoothed only at its tail, with the same result as a
    // full smoothing; anything else starts over.
    void smoothCacheFollowsGrowth_data()
    {
        QTest::addColumn<int>("order");
        QTest::newRow("moving average") << 0;
        QTest::newRow("order 4") << 4;
        QTest::newRow("order beyond the window") << 20;
    }
    void smoothCacheFollowsGrowth()
    {
        QFETCH(int, order);
        const int w = 6;
        SmoothCache cache;
        QList<QPointF> out;
        QList<QPointF> raw = wave(5);
        // The sizes pass through 6, 15, 16, 46, 48 and 148. With w = 6 this crosses 2w + 2 = 14,
        // so the cache must cope with the half width used changing as the series grows.
        for (int step : {1, 9, 1, 30, 2, 100}) {
            raw.append(wave(step, double(raw.size())));
            const QList<QPointF> full = calc_sgsmooth(raw, w, order);
            const QList<QPointF> before = out;
            const qsizetype changedFrom = cache.update(raw, w, order, out);
            QVERIFY2(sameBits(out, full), qPrintable(QString("after %1 points").arg(raw.size())));
            // What it reports as unchanged is: a plot keeps its summaries of that part.
            QVERIFY(changedFrom >= 0 && changedFrom <= before.size());
            QVERIFY(sameBits(out.first(changedFrom), before.first(changedFrom)));
        }
        // Other parameters, a replaced series and an edited output start over.
        cache.update(raw, w + 1, order, out);
        QVERIFY(sameBits(out, calc_sgsmooth(raw, w + 1, order)));
        QList<QPointF> other = wave(raw.size() + 3, 0.5);
        cache.update(other, w + 1, order, out);
        QVERIFY(sameBits(out, calc_sgsmooth(other, w + 1, order)));
        out.removeLast();
        other.append(QPointF(1e6, 1));
        cache.update(other, w + 1, order, out);
        QVERIFY(sameBits(out, calc_sgsmooth(other, w + 1, order)));
    }

    void seriesFromTable()
    {
        PlotData data;
        data.addColumn("x", {1, 2, 3});
        data.addColumn("a", {4, 5, 6});
        data.addColumn("b", {7, 8, 9});
        PlotErrors errors;
        errors.errUpper = {{}, {0.1, 0.2, 0.3}, {0.1, 0.2}};
        errors.errLower = {{}, {0.5}, {}};
        QList<QPointF> points;
        QList<double> upper, lower;
        // The error lists are indexed by column. Column 1 has three upper values matching the
        // three rows, so they are used, while its single lower value does not match and is
        // dropped.
        columnSeries(data, errors, 0, 1, points, upper, lower);
        QCOMPARE(points, (QList<QPointF>{{1, 4}, {2, 5}, {3, 6}}));
        QCOMPARE(upper, (QList<double>{0.1, 0.2, 0.3}));
        QVERIFY(lower.isEmpty()); // of another length: symmetric bars
        // Column 2's upper list has two entries for three rows, so no bars are produced.
        columnSeries(data, errors, 0, 2, points, upper, lower);
        QVERIFY(upper.isEmpty());
        columnSeries(PlotData(), errors, 0, 0, points, upper, lower);
        QVERIFY(points.isEmpty());
    }

    void curveValues()
    {
        const QList<QPointF> curve = {{10, 1}, {20, 3}, {20, 7}, {30, 5}};
        QCOMPARE(curveValueAt(curve, 0), 1.0);
        // Values are interpolated linearly between neighbours, so 15 lies halfway from 1 to 3.
        QCOMPARE(curveValueAt(curve, 15), 2.0);
        // At the repeated x = 20 the later point applies past it, so 25 is interpolated from 7 to
        // 5, giving 6. Outside the range the end values are held.
        QCOMPARE(curveValueAt(curve, 25), 6.0);
        QCOMPARE(curveValueAt(curve, 99), 5.0);
    }

    // Temp and Press shown with smoothing; a chart of another length, error bars of
    // both kinds, a fit over a shorter range and overlays, with names sanitised.
    void exportTable()
    {
        // Column order: Step 0, Temp 1, Temp-err 2, Temp-smooth 3, fit_linear 4, ref_data-added 5,
        // then the three c_msd columns at 6..8. "Other" (24 points) and "Shifted" (x at .5) do not
        // appear, and neither does the 3-point overlay.
        const int n = 25;
        ChartExportColumn temp;
        temp.name = "Temp";
        temp.points = wave(n);
        temp.smooth = true;
        temp.smoothWindow = 5;
        temp.upper = QList<double>(n, -0.5);
        temp.fit = {{5, 1.0}, {15, 2.0}};
        temp.fitName = "fit, linear";
        temp.overlays = {{"ref data", wave(n)}, {"short", wave(3)}};
        ChartExportColumn press;
        press.name = "c_msd[4] total";
        press.points = wave(n);
        press.upper = QList<double>(n, 2.0);
        press.lower = QList<double>(n, -1.0);
        press.smooth = true;
        press.smoothWindow = 20; // too long for 25 points: no smoothed column
        ChartExportColumn shorter;
        shorter.name = "Other";
        shorter.points = wave(n - 1);
        ChartExportColumn shifted;
        shifted.name = "Shifted";
        shifted.points = wave(n, 0.5);

        const PlotData table = chartExportTable({temp, press, shorter, shifted});
        QCOMPARE(table.names, (QStringList{"Step", "Temp", "Temp-err", "Temp-smooth", "fit_linear",
                                          "ref_data-added", "c_msd[4]_total", "c_msd[4]_total-errlo",
                                          "c_msd[4]_total-errhi"}));
        // The error columns hold magnitudes: the upper -0.5 is written as 0.5 and the lower -1.0
        // as 1.0.
        QCOMPARE(table.columns[2].front(), 0.5);
        QCOMPARE(table.columns[7].front(), 1.0);
        QCOMPARE(table.columns[8].front(), 2.0);
        const QList<QPointF> smooth = calc_sgsmooth(temp.points, 5, 4);
        QCOMPARE(table.columns[3][10], smooth[10].y());
        QCOMPARE(table.columns[4][0], 1.0);  // before the fit's range
        // Step 10 lies halfway between the fit points (5, 1.0) and (15, 2.0).
        QCOMPARE(table.columns[4][10], 1.5); // inside
        QCOMPARE(table.columns[4][24], 2.0); // after

        // The text through the writers: a golden of a small table.
        ChartExportColumn small;
        small.name = "Temp";
        small.points = {{0, 1.5}, {100, 2.25}};
        const PlotData two = chartExportTable({small});
        // The CSV has a header row of column names, then one comma-separated row per step.
        QCOMPARE(writePlotCsv(two), QString("Step,Temp\n0,1.5\n100,2.25\n"));
        QVERIFY(writePlotDat(two, "in.melt").startsWith("# data from in.melt\n"));

        QVERIFY(chartExportTable({}).names.isEmpty());
        // Neither no charts nor a chart with no points gives any columns.
        QVERIFY(chartExportTable({ChartExportColumn()}).names.isEmpty());
    }

    void chartsFit_data()
    {
        QTest::addColumn<QStringList>("charts");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<bool>("fit");
        const QStringList cols{"Step", "Temp", "E_pair"};
        // The expected results: charts fit when the columns after Step match them and the step did
        // not go back; an equal step still fits.
        QTest::newRow("same columns") << QStringList{"Temp", "E_pair"} << qint64(100) << qint64(200) << cols << true;
        QTest::newRow("same step") << QStringList{"Temp", "E_pair"} << qint64(200) << qint64(200) << cols << true;
        QTest::newRow("step went back") << QStringList{"Temp", "E_pair"} << qint64(200) << qint64(0) << cols << false;
        QTest::newRow("column added") << QStringList{"Temp"} << qint64(1) << qint64(2)
                                      << QStringList{"Step", "Temp", "Press"} << false;
        QTest::newRow("column removed") << QStringList{"Temp", "E_pair"} << qint64(1) << qint64(2)
                                        << QStringList{"Step", "Temp"} << false;
        // The steps are above 2^31, so they must be handled as 64-bit values.
        QTest::newRow("beyond 32 bits") << QStringList{"Temp"} << qint64(3000000000LL)
                                        << qint64(3000000100LL) << QStringList{"Step", "Temp"} << true;
    }

    void chartsFit()
    {
        QFETCH(QStringList, charts);
        QFETCH(qint64, last);
        QFETCH(qint64, step);
        QFETCH(QStringList, keywords);
        QFETCH(bool, fit);
        QCOMPARE(chartsFitThermo(charts, last, step, keywords), fit);
    }
};

QTEST_GUILESS_MAIN(TestChartData)
#include "tst_chartdata.moc"
