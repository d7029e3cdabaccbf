/*
 * Tests the axis helpers in PlotAxisMath: the tick step chosen for a range, the tick values laid
 * on that step, the decimals a step needs, the printf format picked for the labels, and the label
 * text made from a value and a format. Most checks are Qt data-driven pairs: a slot ending in
 * _data adds named rows, and the slot of the same name without it fetches each row and checks one
 * call. NaN and infinity rows pin the fallback each helper gives for non-finite input, and rows
 * near the largest double check that nothing overflows into infinity.
 */
#include "charts/plotaxismath.h"

#include "testsupport.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace PlotAxisMath;

namespace {
// Shared by the data rows to feed non-finite values to every helper.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
}

class TstPlotAxisMath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Expected steps are 1, 2 or 5 times a power of ten: range 45 over 4 ticks is 11.25 raw and
    // expects 10, 1500 over 4 is 375 and expects 500, 1 over 4 is 0.25 and expects 0.2. Zero,
    // negative, NaN and infinite ranges, and counts of 0 or -2, all expect 1.0.
    void niceInterval_data()
    {
        QTest::addColumn<double>("range");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("step");
        QTest::newRow("1") << 1.0 << 4 << 0.2;
        QTest::newRow("3") << 3.0 << 4 << 1.0;
        QTest::newRow("7") << 7.0 << 4 << 2.0;
        QTest::newRow("10") << 10.0 << 4 << 2.0;
        QTest::newRow("45") << 45.0 << 4 << 10.0;
        QTest::newRow("1500") << 1500.0 << 4 << 500.0;
        QTest::newRow("tiny") << 4e-300 << 4 << 1e-300;
        QTest::newRow("huge") << 2e300 << 4 << 5e299;
        QTest::newRow("zero") << 0.0 << 4 << 1.0;
        QTest::newRow("negative") << -3.0 << 4 << 1.0;
        QTest::newRow("nan") << NaN << 4 << 1.0;
        QTest::newRow("infinite") << Inf << 4 << 1.0;
        QTest::newRow("count 0 is 1") << 1.0 << 0 << 1.0;
        QTest::newRow("count -2 is 1") << 1.0 << -2 << 1.0;
    }
    void niceInterval()
    {
        QFETCH(double, range);
        QFETCH(int, count);
        QFETCH(double, step);
        // qFuzzyCompare compares by relative error, so the 1e-300 and 5e299 rows are held to the
        // same precision as the ordinary ones; no row expects zero, where it could not match.
        QVERIFY(qFuzzyCompare(niceTickInterval(range, count), step));
    }

    // Ranges wider than the largest double get the step of their true span.
    void niceIntervalOfWideRanges()
    {
        // The two-bound overload works from the ends: -1e308..1e308 spans 2e308, which is past the
        // largest double, yet expects 2e308 / 4 = 5e307. With count 1 the 3.4e308 span expects the
        // largest double.
        QCOMPARE(niceTickInterval(-1e308, 1e308, 4), 5e307);
        QCOMPARE(niceTickInterval(-1.7e308, 1.7e308, 1), std::numeric_limits<double>::max());
        // For an ordinary range the two overloads must agree.
        QCOMPARE(niceTickInterval(0.0, 1.0, 4), niceTickInterval(1.0, 4));
        // Every multiple of 5e307 from -1e308 to 1e308 is a tick, both ends included.
        QCOMPARE(tickValues(-1e308, 1e308, 5e307, 0),
                 (std::vector<double>{-1e308, -5e307, 0, 5e307, 1e308}));
        // An end at the largest double: the multiple past it overflows and is no tick.
        const double top = std::numeric_limits<double>::max();
        // 1.5e308 + 5e307 = 2e308 would be infinite, so the list stops at 1.5e308 even though the
        // end is near 1.797e308.
        QCOMPARE(tickValues(0, top, 5e307, 0), (std::vector<double>{0, 5e307, 1e308, 1.5e308}));
        QCOMPARE(tickValues(-top, 0, 5e307, 0), (std::vector<double>{-1.5e308, -1e308, -5e307, 0}));
    }

    // Expected ticks are the multiples of step inside the closed range, ascending. An end reached
    // only within rounding (0.2 added five times) is still kept, reversed bounds give the same
    // list, and a zero, negative or non-finite step or bound gives no ticks.
    void ticks_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("step");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("end kept by tolerance") << 0.0 << 1.0 << 0.2
                                               << QList<double>{0, 0.2, 0.4, 0.6, 0.8, 1};
        QTest::newRow("inner") << 0.05 << 0.95 << 0.2 << QList<double>{0.2, 0.4, 0.6, 0.8};
        QTest::newRow("reversed") << 10.0 << 0.0 << 2.5 << QList<double>{0, 2.5, 5, 7.5, 10};
        QTest::newRow("zero exact") << -0.3 << 0.3 << 0.1
                                    << QList<double>{-0.3, -0.2, -0.1, 0, 0.1, 0.2, 0.3};
        QTest::newRow("zero step") << 0.0 << 1.0 << 0.0 << QList<double>{};
        QTest::newRow("negative step") << 0.0 << 1.0 << -0.5 << QList<double>{};
        QTest::newRow("infinite bound") << 0.0 << Inf << 1.0 << QList<double>{};
        QTest::newRow("nan bound") << NaN << 1.0 << 1.0 << QList<double>{};
        QTest::newRow("nan step") << 0.0 << 1.0 << NaN << QList<double>{};
    }
    void ticks()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, step);
        QFETCH(QList<double>, expected);
        const std::vector<double> got = tickValues(a, b, step, 0);
        // Sizes are compared first so that the loop below never indexes past the end of expected.
        QCOMPARE(qsizetype(got.size()), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // qFuzzyCompare can never match an expected 0, so zero ticks are checked with an exact
            // compare instead.
            if (expected[qsizetype(i)] == 0)
                QCOMPARE(got[i], 0.0); // exactly zero, not -1e-17
            else
                QVERIFY2(qFuzzyCompare(got[i], expected[qsizetype(i)]), qPrintable(QString::number(got[i])));
        }
    }

    // 0..1e6 by 1 would give 1000001 ticks; the list is cut to MAX_TICKS, taken from the low end,
    // so it runs 0 to 99999.
    void tickCountIsCapped()
    {
        const std::vector<double> got = tickValues(0, 1e6, 1, 0);
        QCOMPARE(got.size(), std::size_t(MAX_TICKS));
        QCOMPARE(got.front(), 0.0);
        QCOMPARE(got.back(), 99999.0);
        // Values past what a double can step through still end.
        QCOMPARE(tickValues(1e300, 2e300, 1, 0).size(), std::size_t(MAX_TICKS));
    }

    // Decimals are the fraction digits the step needs: 0.05 needs 2 and 0.002 needs 3. Whole steps
    // need 0, 1e-13 is clamped to 12, and zero, negative or non-finite steps give 0.
    void decimals_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("decimals");
        QTest::newRow("1") << 1.0 << 0;
        QTest::newRow("2") << 2.0 << 0;
        QTest::newRow("5000") << 5000.0 << 0;
        QTest::newRow("0.5") << 0.5 << 1;
        QTest::newRow("0.2") << 0.2 << 1;
        QTest::newRow("0.1") << 0.1 << 1;
        QTest::newRow("0.05") << 0.05 << 2;
        QTest::newRow("0.01") << 0.01 << 2;
        QTest::newRow("0.002") << 0.002 << 3;
        QTest::newRow("0.001") << 0.001 << 3;
        QTest::newRow("1e-13 clamped") << 1e-13 << 12;
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("negative") << -0.1 << 0;
        QTest::newRow("nan") << NaN << 0;
        QTest::newRow("inf") << Inf << 0;
    }
    void decimals()
    {
        QFETCH(double, step);
        QFETCH(int, decimals);
        QCOMPARE(tickDecimals(step), decimals);
    }

    // Rows give a user format, the tick step and the largest tick, and the format effectiveFormat
    // returns. %d or %i is kept for a whole step and becomes %.Nf for a fractional one, with N as
    // tickDecimals gives it (0.5 gives %.1f). Bare %g and an empty format become fixed. A format
    // with text around %g is kept for a whole step only.
    void effective_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("largest");
        QTest::addColumn<QString>("expected");
        QTest::newRow("int, fractional step") << "%d" << 0.5 << 0.0 << "%.1f";
        QTest::newRow("int, whole step") << "%d" << 2.0 << 0.0 << "%d";
        QTest::newRow("%i, whole step") << "%i" << 1.0 << 0.0 << "%i";
        QTest::newRow("%g, big step") << "%g" << 1000.0 << 0.0 << "%.0f";
        QTest::newRow("%.6g, small step") << "%.6g" << 0.01 << 0.0 << "%.2f";
        QTest::newRow("empty") << "" << 5.0 << 0.0 << "%.0f";
        QTest::newRow("letter i in text") << "min %g" << 1.0 << 0.0 << "min %g";
        QTest::newRow("letter i, small step") << "min %g" << 0.2 << 0.0 << "%.1f";
        // Ticks from 1e15 on: exponent notation with the digits that tell them apart.
        QTest::newRow("ticks to 1e308") << "%g" << 5e307 << 1e308 << "%.2g";
        QTest::newRow("1e300 apart by 1e295") << "%g" << 1e295 << 1e300 << "%.6g";
        // 2e19 is past 2^63 (about 9.22e18), so %d cannot print it and exponent notation is used;
        // 4e18 fits and %d stays.
        QTest::newRow("int past 64 bits") << "%d" << 5e18 << 2e19 << "%.2g";
        QTest::newRow("int below 2^63") << "%d" << 1e18 << 4e18 << "%d";
        QTest::newRow("below 1e15") << "%g" << 1e14 << 9e14 << "%.0f";
    }
    void effective()
    {
        QFETCH(QString, format);
        QFETCH(double, step);
        QFETCH(double, largest);
        QFETCH(QString, expected);
        QCOMPARE(effectiveFormat(format, step, largest), expected);
    }

    // Integer conversions round half away from zero (1234.5 gives 1235, -2.5 gives -3), and a
    // length modifier is dropped (12 as %lx is c). Formats whose conversion takes no double (%s,
    // %p, %*d), that have no conversion, or that hold only literal %% come back unchanged.
    void label_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("round up") << 1234.5 << "%d" << "1235";
        QTest::newRow("half away from zero") << -2.5 << "%d" << "-3";
        QTest::newRow("length modifier dropped") << 12.0 << "%lx" << "c";
        QTest::newRow("flags") << 3.7 << "%+05d" << "+0004";
        QTest::newRow("fixed") << 0.25 << "%.2f" << "0.25";
        QTest::newRow("prefix and suffix") << 3.0 << "x=%5.1f s" << "x=  3.0 s";
        QTest::newRow("char") << 65.0 << "%c" << "A";
        QTest::newRow("literal percent after") << 12.34 << "%.1f%%" << "12.3%";
        QTest::newRow("empty is %g") << 2.5 << "" << "2.5";
        QTest::newRow("string conversion") << 1.5 << "%s" << "%s";
        QTest::newRow("pointer conversion") << 1.5 << "%p" << "%p";
        QTest::newRow("star width") << 1.5 << "%*d" << "%*d";
        QTest::newRow("only literal pairs") << 7.0 << "%%d" << "%%d";
        QTest::newRow("no conversion char") << 7.0 << "%5" << "%5";
        QTest::newRow("plain text") << 7.0 << "100%%" << "100%%";
        // -1 printed as unsigned wraps to 2^64 - 1.
        QTest::newRow("unsigned of negative") << -1.0 << "%u" << "18446744073709551615";
        // A second conversion has no argument: it is printed as text, never read.
        QTest::newRow("second conversion") << 5.0 << "%d of %d" << "5 of %d";
        QTest::newRow("second string conversion") << 5.0 << "%g %s%n" << "5 %s%n";
        // Out-of-range values for integer conversions saturate instead of being undefined.
        QTest::newRow("nan as int") << NaN << "%d" << "0";
        // 1e300 saturates to the largest 64-bit signed integer, and NaN becomes 0.
        QTest::newRow("huge as int") << 1e300 << "%d" << "9223372036854775807";
        QTest::newRow("nan as float") << NaN << "%.1f" << "nan";
        QTest::newRow("utf8 around") << 2.0 << "%g µm" << "2 µm";
        // Widths the label could never show are not handed to the C library.
        QTest::newRow("giant width") << 1.0 << "%99999999999d" << "%99999999999d";
        QTest::newRow("giant precision") << 1.0 << "%.100000f" << "%.100000f";
    }
    void label()
    {
        QFETCH(double, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(labelText(value, format), expected);
    }

    // formatAxisLabel returns a std::string cut to 255 bytes. %300d pads the digit to byte 300, so
    // the kept bytes are all padding; 1e300 as %.0f prints 301 digits and is cut the same way.
    void labelIsCutAt255Bytes()
    {
        const std::string wide = formatAxisLabel(1.0, "%300d");
        QCOMPARE(wide.size(), std::size_t(255));
        QCOMPARE(wide.back(), ' '); // the value would have come at byte 300
        QCOMPARE(formatAxisLabel(1e300, "%.0f").size(), std::size_t(255));
    }
};

VG_TEST_MAIN_CORE(TstPlotAxisMath)
#include "tst_plotaxismath.moc"
