/*
 * These tests cover sg_smooth(v, w, order), which smooths v with a polynomial of the given order
 * fitted over a window of 2w+1 samples and returns a vector of the same length. A table of cases
 * fixes the edge rules: the order is clamped to [0, 2w], input shorter than the window gives
 * zeros, and polynomials up to the order come back unchanged. The other tests compare with
 * reference output read through numericsReference, check that parallel and sequential sums give
 * identical bits, and check that a NaN spreads only through the windows that hold it.
 */
#include "numerics/sgsmooth.h"
#include "numerics_refdata.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

using Vec = std::vector<double>;

class TstSgSmooth : public QObject
{
    Q_OBJECT
private slots:
    void rules_data()
    {
        QTest::addColumn<Vec>("v");
        QTest::addColumn<quint64>("w");
        QTest::addColumn<int>("deg");
        QTest::addColumn<Vec>("expected");
        // With w = 2 the window has 5 samples, more than the 4 given, so each output is 0 and the
        // size is kept.
        QTest::newRow("shorter than window") << Vec{1, 2, 3, 4} << quint64(2) << 2 << Vec{0, 0, 0, 0};
        QTest::newRow("empty") << Vec{} << quint64(2) << 2 << Vec{};
        // Half-widths too large to form a window must also give zeros, not a wrapped or huge
        // window size.
        QTest::newRow("huge half-width") << Vec{1, 2, 3} << std::numeric_limits<quint64>::max() << 2
                                         << Vec{0, 0, 0};
        QTest::newRow("w 0 copies") << Vec{3, 1, 4, 1, 5} << quint64(0) << 0 << Vec{3, 1, 4, 1, 5};
        // An order above 2w is limited to 2w, which interpolates the window.
        QTest::newRow("w 0 order 3") << Vec{3, 1, 4} << quint64(0) << 3 << Vec{3, 1, 4};
        // With order 0 each interior value is a window mean, e.g. out[2] = (1+2+3+4+5)/5 = 3. The
        // two values at each end follow the function's own edge rule, which is fixed here as 1,
        // 1.5 and 5.5, 6.
        QTest::newRow("moving average") << Vec{1, 2, 3, 4, 5, 6} << quint64(2) << 0
                                        << Vec{1, 1.5, 3, 4, 5.5, 6};
        QTest::newRow("negative order is 0") << Vec{1, 2, 3, 4, 5, 6} << quint64(2) << -4
                                             << Vec{1, 1.5, 3, 4, 5.5, 6};
        // w = 1 gives 3-sample windows. Order 5 is clamped to 2, and a parabola through 3 points
        // reproduces each of them.
        QTest::newRow("order 2w interpolates") << Vec{3, -1, 4, 1, -5, 9, 2} << quint64(1) << 5
                                               << Vec{3, -1, 4, 1, -5, 9, 2};
        // A fit of order 1 or 2 reproduces a line or parabola exactly, including at both ends.
        QTest::newRow("line, order 1")
            << Vec{1, 3, 5, 7, 9, 11, 13} << quint64(2) << 1 << Vec{1, 3, 5, 7, 9, 11, 13};
        QTest::newRow("parabola, order 2")
            << Vec{0, 1, 4, 9, 16, 25, 36, 49} << quint64(3) << 2 << Vec{0, 1, 4, 9, 16, 25, 36, 49};
    }
    void rules()
    {
        QFETCH(Vec, v);
        QFETCH(quint64, w);
        QFETCH(int, deg);
        QFETCH(Vec, expected);
        const Vec out = sg_smooth(v, w, deg);
        QCOMPARE(out.size(), expected.size());
        // The tolerance is mixed: 1e-12 absolute near zero and relative for larger values.
        for (std::size_t i = 0; i < out.size(); ++i)
            QVERIFY2(std::abs(out[i] - expected[i]) < 1e-12 * (1 + std::abs(expected[i])),
                     qPrintable(QString("[%1] %2 vs %3").arg(i).arg(out[i]).arg(expected[i])));
    }

    // High orders stay accurate: within 1e-8 of the signal's amplitude. The
    // signal sits on an offset of 50, which ruins normal equations in raw
    // positions. "y" is the exact projection; scipy is checked too where its own
    // weights are accurate enough for the comparison to mean something.
    void matchesReference()
    {
        const QJsonObject ref = numericsReference().value("savgol").toObject();
        const Vec signal = toVec(ref.value("signal"));
        QVERIFY(!signal.empty());
        const double amp = maxAbs(signal);
        const QJsonArray cases = ref.value("cases").toArray();
        QVERIFY(!cases.isEmpty());
        for (const QJsonValue &c : cases) {
            const QJsonObject o = c.toObject();
            const int w = o.value("w").toInt();
            const int order = o.value("order").toInt();
            // Each reference case gives w and order as JSON numbers. The worst absolute deviation
            // over the whole output is bounded by 1e-8 times amp, the value that maxAbs returns
            // for the signal.
            const Vec out = sg_smooth(signal, quint64(w), order);
            QStringList refs{"y"};
            if (o.value("scipy_accurate").toBool())
                refs << "scipy";
            for (const QString &name : refs) {
                const Vec expected = toVec(o.value(name));
                QCOMPARE(out.size(), expected.size());
                double worst = 0.0;
                for (std::size_t i = 0; i < out.size(); ++i)
                    worst = std::max(worst, std::abs(out[i] - expected[i]));
                QVERIFY2(worst <= 1e-8 * amp, qPrintable(QString("w %1 order %2 vs %3: deviation %4")
                                                             .arg(w).arg(order).arg(name).arg(worst)));
            }
        }
    }

    void parallelEqualsSequential()
    {
        // 20000 samples of a slow sine plus a fast cosine, smoothed with w = 7 at orders 0 and 3.
        Vec v(20000);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = std::sin(i * 0.013) + 0.2 * std::cos(i * 1.1);
        for (int order : {0, 3}) {
            const Vec par = sg_smooth(v, 7, order, SumExecution::Parallel);
            const Vec seq = sg_smooth(v, 7, order, SumExecution::Sequential);
            // memcmp requires identical bits, not just agreement within a tolerance.
            QVERIFY(par.size() == seq.size()
                    && std::memcmp(par.data(), seq.data(), par.size() * sizeof(double)) == 0);
        }
    }

    void nanStaysLocal()
    {
        // A NaN sample spoils only the windows that contain it.
        Vec v(40, 1.0);
        // w = 3 gives 7-sample windows, so the NaN at index 20 can reach outputs 17 to 23 only.
        // All other samples are 1, which any order reproduces exactly.
        v[20] = std::nan("");
        const Vec out = sg_smooth(v, 3, 2);
        QVERIFY(std::isnan(out[20]));
        QVERIFY(std::abs(out[10] - 1.0) < 1e-12);
        QVERIFY(std::abs(out[39] - 1.0) < 1e-12);
    }
};

VG_TEST_MAIN_CORE(TstSgSmooth)
#include "tst_sgsmooth.moc"
