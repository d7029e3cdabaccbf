/*
 * These tests cover autocorrelation, fourierTransform and structureFactor. The results are checked
 * against values worked by hand, closed-form integrals, numpy reference data read through
 * numericsReference, and the direct-sum functions autocorrelationDirect and
 * fourierTransformDirect. Unusable or overflowing input must give an empty vector. Long inputs
 * take faster paths that must agree with the direct sums within stated bounds. Parallel runs must
 * give the same bits as sequential ones. The helpers compare by bytes, build evenly spaced grids,
 * and compare with a mixed absolute and relative tolerance.
 */
#include "numerics/signal.h"
#include "numerics_refdata.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

using Vec = std::vector<double>;
Q_DECLARE_METATYPE(Vec)

namespace {

bool bitwiseEqual(const Vec &a, const Vec &b)
{
    // Vectors compare by bytes, so 0.0 and -0.0 differ. Empty vectors are equal without their data
    // being read.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

Vec linspace(double a, double b, int n)
{
    // n points from a to b, with both ends included. n must be at least 2, or the step divides by
    // zero.
    Vec v(n);
    for (int i = 0; i < n; ++i)
        v[i] = a + i * (b - a) / (n - 1);
    return v;
}

void expectClose(const Vec &got, const Vec &want, double tol, const char *what)
{
    // QVERIFY2 returns only from this helper. A failure is recorded, but the calling test goes on
    // running.
    QVERIFY2(got.size() == want.size(), what);
    for (std::size_t i = 0; i < want.size(); ++i)
        QVERIFY2(std::abs(got[i] - want[i]) <= tol * (1 + std::abs(want[i])),
                 qPrintable(QString("%1[%2]: %3 vs %4").arg(what).arg(i).arg(got[i]).arg(want[i])));
}

} // namespace

class TstSignal : public QObject
{
    Q_OBJECT
private slots:
    void autocorrelationValues()
    {
        // Mean 2.5 gives deviations -1.5, -0.5, 0.5, 1.5 with squares summing to 5. Lag 1: (0.75 -
        // 0.25 + 0.75)/5 = 0.25. Lag 2: (-0.75 - 0.75)/5 = -0.3. Lag 3: -2.25/5 = -0.45. A maxLag
        // of 0, or one beyond the data, gives all lags up to n-1.
        expectClose(autocorrelation({1, 2, 3, 4}, 0), {1, 0.25, -0.3, -0.45}, 1e-15, "lag 0 -> n-1");
        expectClose(autocorrelation({1, 2, 3, 4}, 99), {1, 0.25, -0.3, -0.45}, 1e-15, "lag beyond data");
        // maxLag 1 gives lags 0 and 1 only.
        QCOMPARE(autocorrelation({1, 2, 3, 4}, 1).size(), std::size_t(2));
        // The scale does not matter: deviations whose squares fall below the smallest
        // normal number, or overflow, give the same values.
        for (const double scale : {1e-162, 1e-300, 1e200})
            expectClose(autocorrelation({scale, 2 * scale, 3 * scale, 4 * scale}, 0), {1, 0.25, -0.3, -0.45}, 1e-12,
                        qPrintable(QString("scale %1").arg(scale)));

        const QJsonObject ref = numericsReference().value("autocorrelation").toObject();
        expectClose(autocorrelation(toVec(ref.value("x")), ref.value("maxLag").toInt()),
                    toVec(ref.value("r")), 1e-12, "numpy");
    }

    void unusableInputGivesEmpty()
    {
        const double nan = std::nan("");
        const double inf = std::numeric_limits<double>::infinity();
        // Too few samples, zero variance or a NaN leave nothing to normalise by, so the result is
        // empty.
        QVERIFY(autocorrelation({}, 3).empty());
        QVERIFY(autocorrelation({5}, 3).empty());
        QVERIFY(autocorrelation({2, 2, 2, 2}, 3).empty());
        QVERIFY(autocorrelation({1, nan, 3}, 2).empty());
        // Deviations whose squares would overflow are still usable.
        expectClose(autocorrelation({1e308, -1e308, 1e308}, 2), autocorrelation({1, -1, 1}, 2), 1e-12, "huge");
        QVERIFY(autocorrelation({1.7e308, 1.7e308, 0}, 2).empty()); // the sum for the mean overflows

        const Vec k{0, 1, 2};
        // fourierTransform needs at least two samples, x and y of equal size, finite x, y and k,
        // and a known kind. Any breach gives an empty result.
        QVERIFY(fourierTransform({0}, {1}, k, FourierKind::Cosine, FourierWindow::None).empty());
        QVERIFY(fourierTransform({0, 1, 2}, {1, 2}, k, FourierKind::Cosine, FourierWindow::None).empty());
        QVERIFY(fourierTransform({0, 1, 2}, {1, nan, 2}, k, FourierKind::Sine, FourierWindow::None).empty());
        QVERIFY(fourierTransform({0, inf, 2}, {1, 1, 2}, k, FourierKind::Sine, FourierWindow::None).empty());
        QVERIFY(fourierTransform({0, 1, 2}, {1, 1, 2}, {0, nan}, FourierKind::Power, FourierWindow::None).empty());
        QVERIFY(fourierTransform({0, 1, 2}, {1, 1, 2}, k, static_cast<FourierKind>(7), FourierWindow::None).empty());
        // Finite input whose results overflow: the spacing, or k*x.
        QVERIFY(fourierTransform({-1e308, 1e308}, {1, 1}, {0}, FourierKind::Cosine, FourierWindow::None).empty());
        QVERIFY(fourierTransform({0, 1e200}, {1, 1}, {1e200}, FourierKind::Sine, FourierWindow::None).empty());

        // structureFactor has the same size and finiteness rules, and also needs a finite density.
        QVERIFY(structureFactor({1}, {1}, 1.0, k, FourierWindow::None).empty());
        QVERIFY(structureFactor({1, 2, 3}, {1, 2}, 1.0, k, FourierWindow::None).empty());
        QVERIFY(structureFactor({1, 2, 3}, {1, 2, 3}, nan, k, FourierWindow::None).empty());
        QVERIFY(structureFactor({1, 2, 3}, {1, inf, 3}, 1.0, k, FourierWindow::None).empty());
        QVERIFY(structureFactor({0, 1e200}, {2, 2}, 1.0, k, FourierWindow::None).empty()); // r^2 overflows
    }

    void fourierRules()
    {
        const Vec x{0, 0.5, 2, 3};
        const Vec y{1, 3, 2, 5};
        // The trapezoid area is 0.5·2 + 1.5·2.5 + 1·3.5 = 8.25. The cosine transform at k = 0 is
        // twice that, 16.5, and the sine transform at k = 0 is 0.
        const double area = (1 + 3) / 2.0 * 0.5 + (3 + 2) / 2.0 * 1.5 + (2 + 5) / 2.0 * 1.0;
        expectClose(fourierTransform(x, y, {0}, FourierKind::Cosine, FourierWindow::None), {2 * area}, 1e-15, "cos k=0");
        expectClose(fourierTransform(x, y, {0}, FourierKind::Sine, FourierWindow::None), {0}, 1e-15, "sin k=0");

        const Vec k{0.3, 1.7, 4.0};
        for (FourierWindow win : {FourierWindow::None, FourierWindow::Hann}) {
            const Vec c = fourierTransform(x, y, k, FourierKind::Cosine, win);
            const Vec s = fourierTransform(x, y, k, FourierKind::Sine, win);
            const Vec p = fourierTransform(x, y, k, FourierKind::Power, win);
            for (std::size_t j = 0; j < k.size(); ++j)
                QVERIFY(std::abs(p[j] - (c[j] * c[j] + s[j] * s[j]) / 4.0) < 1e-13);
        }

        // Hann: the last sample has weight 0, the first weight 1.
        Vec yLast = y;
        yLast.back() = 1000.0;
        // The Hann weight of the last sample is 0, so even 1000 there leaves every value bit for
        // bit the same.
        QCOMPARE(fourierTransform(x, yLast, k, FourierKind::Cosine, FourierWindow::Hann),
                 fourierTransform(x, y, k, FourierKind::Cosine, FourierWindow::Hann));
        Vec yFirst = y;
        yFirst.front() = 2.0;
        const Vec a = fourierTransform(x, yFirst, {0}, FourierKind::Cosine, FourierWindow::Hann);
        const Vec b = fourierTransform(x, y, {0}, FourierKind::Cosine, FourierWindow::Hann);
        QVERIFY(std::abs(a[0] - b[0] - 2 * 0.5 * 0.5) < 1e-14); // (2-1)/2 * width 0.5, doubled

        // Descending x: negative widths, and the taper span is not positive, so no taper.
        const Vec rx(x.rbegin(), x.rend()), ry(y.rbegin(), y.rend());
        const Vec down = fourierTransform(rx, ry, k, FourierKind::Cosine, FourierWindow::Hann);
        const Vec up = fourierTransform(x, y, k, FourierKind::Cosine, FourierWindow::None);
        for (std::size_t j = 0; j < k.size(); ++j)
            QVERIFY(std::abs(down[j] + up[j]) < 1e-13);
    }

    void fourierOfDecayingExponential()
    {
        // Integrals of e^-x over [0, inf): cos -> 1/(1+k^2), sin -> k/(1+k^2).
        const Vec x = linspace(0.0, 40.0, 40001);
        Vec y(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            y[i] = std::exp(-x[i]);
        const Vec k{0.0, 0.5, 1.0, 3.0};
        Vec cosExp, sinExp, powExp;
        for (double kk : k) {
            cosExp.push_back(2.0 / (1 + kk * kk));
            sinExp.push_back(2.0 * kk / (1 + kk * kk));
            powExp.push_back(1.0 / (1 + kk * kk));
        }
        expectClose(fourierTransform(x, y, k, FourierKind::Cosine, FourierWindow::None), cosExp, 1e-6, "cos");
        expectClose(fourierTransform(x, y, k, FourierKind::Sine, FourierWindow::None), sinExp, 1e-6, "sin");
        expectClose(fourierTransform(x, y, k, FourierKind::Power, FourierWindow::None), powExp, 1e-6, "power");
    }

    void fourierNumpyReference()
    {
        const QJsonObject ref = numericsReference().value("fourier").toObject();
        const Vec x = toVec(ref.value("x")), y = toVec(ref.value("y")), k = toVec(ref.value("k"));
        // All six pairs of window and kind are compared with numpy to 1e-12.
        const struct { const char *name; FourierWindow win; } windows[] = {
            {"none", FourierWindow::None}, {"hann", FourierWindow::Hann}};
        const struct { const char *name; FourierKind kind; } kinds[] = {
            {"cosine", FourierKind::Cosine}, {"sine", FourierKind::Sine}, {"power", FourierKind::Power}};
        for (const auto &w : windows)
            for (const auto &kd : kinds)
                expectClose(fourierTransform(x, y, k, kd.kind, w.win),
                            toVec(ref.value(w.name).toObject().value(kd.name)), 1e-12, kd.name);
    }

    void structureFactorValues()
    {
        // g = 1: no structure.
        const Vec r = linspace(0.0, 5.0, 51);
        const Vec q{0.0, 1.0, 7.5};
        // With g = 1 everywhere the result must be exactly 1 at every q, with tolerance 0, even
        // under the Hann window.
        expectClose(structureFactor(r, Vec(r.size(), 1.0), 0.9, q, FourierWindow::Hann), {1, 1, 1}, 0, "g=1");

        // Hard step of diameter 1: S(q) = 1 - 4 pi rho (sin q - q cos q) / q^3,
        // 1 - 4 pi rho / 3 at q = 0. The repeated sample at r = 1 carries the jump.
        Vec rs = linspace(0.0, 1.0, 2001), gs(2001, 0.0);
        for (double v : linspace(1.0, 6.0, 1001)) {
            rs.push_back(v);
            gs.push_back(1.0);
        }
        const double rho = 0.7;
        const Vec qs{0.0, 0.5, 2.0, 6.0, 11.0};
        Vec expected;
        for (double Q : qs)
            expected.push_back(Q == 0.0 ? 1 - 4 * M_PI * rho / 3
                                        : 1 - 4 * M_PI * rho * (std::sin(Q) - Q * std::cos(Q)) / (Q * Q * Q));
        expectClose(structureFactor(rs, gs, rho, qs, FourierWindow::None), expected, 2e-6, "hard step");

        const QJsonObject ref = numericsReference().value("structure").toObject();
        const Vec rr = toVec(ref.value("r")), gg = toVec(ref.value("g")), qq = toVec(ref.value("q"));
        const double rh = ref.value("rho").toDouble();
        expectClose(structureFactor(rr, gg, rh, qq, FourierWindow::None), toVec(ref.value("none")), 1e-12, "numpy");
        expectClose(structureFactor(rr, gg, rh, qq, FourierWindow::Hann), toVec(ref.value("hann")), 1e-12, "numpy hann");
    }

    // Long series go through the FFT: equal to the direct lag sums within 1e-12
    // of r[0], for odd and even lengths, full and partial lag ranges, and a
    // large offset that the mean removal has to cancel.
    void fftAutocorrelationEqualsDirect_data()
    {
        // A maxLag of 0 means all lags. The offset 1e6 must cancel in the mean removal without
        // losing the 1e-12 bound.
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("maxLag");
        QTest::addColumn<double>("offset");
        QTest::newRow("even, all lags") << 4096 << 0 << 0.0;
        QTest::newRow("odd, all lags") << 3001 << 0 << 0.0;
        QTest::newRow("prime length, half the lags") << 7919 << 3959 << 0.0;
        QTest::newRow("odd, offset 1e6") << 2049 << 0 << 1e6;
    }
    void fftAutocorrelationEqualsDirect()
    {
        QFETCH(int, n);
        QFETCH(int, maxLag);
        QFETCH(double, offset);
        // Seeding with n makes each row reproducible. Each new level keeps 0.9 of the previous
        // one, which gives correlated noise.
        QRandomGenerator rng(n);
        Vec x(n);
        double level = 0.0;
        for (double &v : x) {
            level = 0.9 * level + rng.generateDouble() - 0.5; // correlated noise
            v = offset + level;
        }
        const Vec fast = autocorrelation(x, maxLag);
        const Vec direct = autocorrelationDirect(x, maxLag, SumExecution::Sequential);
        QCOMPARE(fast.size(), direct.size());
        // Lag 0 is normalised to exactly 1 on the fast path too.
        QCOMPARE(fast[0], 1.0);
        double worst = 0.0;
        for (std::size_t k = 0; k < fast.size(); ++k)
            worst = std::max(worst, std::abs(fast[k] - direct[k]));
        QVERIFY2(worst <= 1e-12, qPrintable(QString::number(worst)));
        QVERIFY(!bitwiseEqual(fast, direct)); // the long path really ran
    }

    // The fast Fourier paths against the direct sum, within 1e-12 of the largest
    // value a transform can take (the integral of |f|; squared for power):
    // frequencies on a DFT grid (real FFT), other uniform samples and
    // frequencies (chirp-z), uniform samples only and uniform frequencies only
    // (phase recurrences).
    void fourierFastPathsEqualDirect_data()
    {
        QTest::addColumn<Vec>("x");
        QTest::addColumn<Vec>("k");
        const Vec even = linspace(-3.0, 37.0, 2001);
        Vec uneven(1500);
        for (int i = 0; i < 1500; ++i)
            uneven[i] = i * 0.02 + 0.007 * std::sin(i * 1.3);
        // Frequencies on the grid of a 4096-point DFT over the samples: one real FFT.
        Vec shifted(2000), onGrid(1200), descending(1500);
        // dk = 2π/(4096·0.01) ≈ 153.4 is the frequency step of a 4096-point DFT over spacing 0.01.
        // "shifted" starts at 1.5, not 0, and "descending" runs from 700·dk down through 0 to
        // -799·dk.
        const double dk = 2 * M_PI / (4096 * 0.01);
        for (int i = 0; i < 2000; ++i)
            shifted[i] = 1.5 + i * 0.01;
        for (int j = 0; j < 1200; ++j)
            onGrid[j] = j * dk;
        for (int j = 0; j < 1500; ++j)
            descending[j] = (700 - j) * dk;
        QTest::newRow("DFT grid") << shifted << onGrid;
        QTest::newRow("DFT grid, descending through 0") << shifted << descending;
        QTest::newRow("uniform both") << even << linspace(-2.0, 48.0, 1777);
        QTest::newRow("uniform both, few samples") << linspace(0.0, 2.0, 101) << linspace(0.0, 300.0, 3000);
        // Uniform samples with scattered frequencies, and the reverse in the next rows. The
        // 13-frequency row is too short to fill one block.
        QTest::newRow("uniform samples") << even << Vec{0.0, 0.1, 0.25, 3.0, 7.7, 12.0, 40.0, 41.5, 100.0};
        QTest::newRow("uniform frequencies") << uneven << linspace(-5.0, 60.0, 1001);
        QTest::newRow("uniform frequencies, a partial block") << uneven << linspace(0.5, 3.5, 13);
        // A single frequency is no grid; the samples still are.
        QTest::newRow("one frequency") << linspace(0.0, 200.0, 20001) << Vec{2.5};
    }
    void fourierFastPathsEqualDirect()
    {
        QFETCH(Vec, x);
        QFETCH(Vec, k);
        Vec y(x.size()), absY(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            // The offset 0.1 keeps a nonzero mean. absY is used only to find the scale of the
            // tolerance.
            y[i] = std::exp(-0.05 * std::abs(x[i])) * std::cos(2.3 * x[i]) + 0.2 * std::sin(7.1 * x[i]) + 0.1;
            absY[i] = std::abs(y[i]);
        }
        for (FourierWindow win : {FourierWindow::None, FourierWindow::Hann}) {
            // The cosine transform at k = 0 is twice the trapezoid integral, so half of it is the
            // integral of |y|. That bounds the size of every cosine or sine value, and its square
            // bounds every power value.
            const double scale = fourierTransformDirect(x, absY, {0.0}, FourierKind::Cosine, win)[0] / 2.0;
            const struct { FourierKind kind; double tol; } kinds[] = {
                {FourierKind::Cosine, 2e-12 * scale},
                {FourierKind::Sine, 2e-12 * scale},
                {FourierKind::Power, 1e-12 * scale * scale}};
            for (const auto &kd : kinds) {
                const Vec fast = fourierTransform(x, y, k, kd.kind, win);
                const Vec direct = fourierTransformDirect(x, y, k, kd.kind, win, SumExecution::Sequential);
                QCOMPARE(fast.size(), k.size());
                QCOMPARE(direct.size(), k.size());
                for (std::size_t j = 0; j < k.size(); ++j)
                    QVERIFY2(std::abs(fast[j] - direct[j]) <= kd.tol,
                             qPrintable(QString("kind %1 window %2 k=%3: %4 vs %5")
                                            .arg(int(kd.kind)).arg(int(win)).arg(k[j])
                                            .arg(fast[j], 0, 'g', 17).arg(direct[j], 0, 'g', 17)));
            }
        }
    }

    // The outer loops run in parallel; every output must be bitwise the value of
    // the sequential loop.
    void parallelEqualsSequential()
    {
        Vec x(3000), y(3000);
        for (int i = 0; i < 3000; ++i) {
            // The 0.001 jitter keeps the samples off a uniform grid. The parallel and sequential
            // results must match in every bit for each kind, with 997 frequencies.
            x[i] = i * 0.01 + 0.001 * std::sin(i * 1.3);
            y[i] = std::sin(x[i] * 3.1) * std::exp(-0.02 * x[i]) + 0.3 * std::cos(i * 0.77) + 1.1;
        }
        const Vec k = linspace(-5.0, 20.0, 997);

        QVERIFY(bitwiseEqual(autocorrelation(y, 0, SumExecution::Parallel),
                             autocorrelation(y, 0, SumExecution::Sequential)));
        for (FourierKind kind : {FourierKind::Cosine, FourierKind::Sine, FourierKind::Power}) {
            const Vec par = fourierTransform(x, y, k, kind, FourierWindow::Hann, SumExecution::Parallel);
            QCOMPARE(par.size(), k.size());
            QVERIFY(bitwiseEqual(par, fourierTransform(x, y, k, kind, FourierWindow::Hann, SumExecution::Sequential)));
        }
        // y is used as g here, with density 0.8, and the results are again compared by bytes.
        const Vec par = structureFactor(x, y, 0.8, k, FourierWindow::None, SumExecution::Parallel);
        QCOMPARE(par.size(), k.size());
        QVERIFY(bitwiseEqual(par, structureFactor(x, y, 0.8, k, FourierWindow::None, SumExecution::Sequential)));
    }
};

VG_TEST_MAIN_CORE(TstSignal)
#include "tst_signal.moc"
