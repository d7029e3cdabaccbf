/*
 * Exercises the polynomial least-squares fit and the third-order Birch-Murnaghan equation-of-state
 * fit on three kinds of data: constructed exact data, stored numpy reference data from
 * numericsReference, and input that must be refused. Energies are built as cubics in t = V^(-2/3)
 * through tOf and sampleEos, so the expected coefficients, V0, E0 and bulk modulus can be worked
 * out by hand. Refused input must leave the coefficients empty, or leave volume, energy and rms at
 * zero. A Birch-Murnaghan cubic with no usable minimum still reports its coefficients while ok
 * stays false.
 */
#include "numerics/fits.h"
#include "numerics_refdata.h"

#include <QtTest>

#include <cmath>
#include <limits>

using Vec = std::vector<double>;

namespace {

// Maps a volume to the Birch-Murnaghan variable t = V^(-2/3); for example V = 1 gives t = 1 and V
// = 8 gives t = 0.25.
double tOf(double V) { return std::pow(V, -2.0 / 3.0); }

// Fills V with volumes from 0.7 upward in steps of 0.1 while below 1.5, and fills E with energy(t)
// at each volume. Both vectors are cleared first, so they hold only this sample. The step is
// accumulated in floating point, so the tests depend on the fit and not on an exact point count.
void sampleEos(double (*energy)(double t), Vec &V, Vec &E)
{
    V.clear();
    E.clear();
    for (double v = 0.7; v < 1.5; v += 0.1) {
        V.push_back(v);
        E.push_back(energy(tOf(v)));
    }
}

} // namespace

class TstFits : public QObject
{
    Q_OBJECT
private slots:
    void evalPolynomialValues()
    {
        // Coefficients run from the constant term upward: {1, 2, 3} at x = 2 is 1 + 2*2 + 3*4 =
        // 17, and an empty coefficient list evaluates to zero.
        QCOMPARE(evalPolynomial({}, 3.0), 0.0);
        QCOMPARE(evalPolynomial({1, 2, 3}, 2.0), 17.0);
    }

    void polynomialExact()
    {
        // Points on y = 1 + 2x must come back as coeffs {1, 2}, constant term first, with zero
        // residual.
        const PolyFit line = polynomialFit({0, 1, 2, 3}, {1, 3, 5, 7}, 1);
        QVERIFY(line.ok);
        QCOMPARE(line.coeffs.size(), std::size_t(2));
        QVERIFY(std::abs(line.coeffs[0] - 1.0) < 1e-12);
        QVERIFY(std::abs(line.coeffs[1] - 2.0) < 1e-12);
        QVERIFY(line.rms < 1e-12);

        // Degree n-1 interpolates.
        const PolyFit interp = polynomialFit({-1, 0, 2}, {4, -1, 3}, 2);
        QVERIFY(interp.ok);
        QVERIFY(interp.rms < 1e-12);
        QVERIFY(std::abs(evalPolynomial(interp.coeffs, 2.0) - 3.0) < 1e-12);
    }

    void polynomialRefused_data()
    {
        QTest::addColumn<Vec>("x");
        QTest::addColumn<Vec>("y");
        QTest::addColumn<int>("degree");
        const double nan = std::nan("");
        const double inf = std::numeric_limits<double>::infinity();
        // Each row must be refused: the degree has to be non-negative and below the point count,
        // the lengths must match, and every value must be finite.
        QTest::newRow("degree = points") << Vec{1, 2, 3} << Vec{1, 2, 3} << 3;
        QTest::newRow("negative degree") << Vec{1, 2, 3} << Vec{1, 2, 3} << -1;
        QTest::newRow("lengths differ") << Vec{1, 2, 3} << Vec{1, 2} << 1;
        QTest::newRow("empty") << Vec{} << Vec{} << 0;
        QTest::newRow("NaN y") << Vec{1, 2, 3} << Vec{1, nan, 3} << 1;
        QTest::newRow("infinite x") << Vec{1, inf, 3} << Vec{1, 2, 3} << 1;
        // Equal x values leave a line undetermined: a singular normal matrix.
        QTest::newRow("equal x") << Vec{0.1, 0.1, 0.1, 0.1} << Vec{1, 2, 3, 4} << 1;
        // Degree 2 needs three distinct x values, but only 1 and 2 occur, so the fit is
        // undetermined even with four points.
        QTest::newRow("too few distinct x") << Vec{1, 1, 2, 2} << Vec{1, 2, 3, 4} << 2;
        // Finite data whose powers overflow: coefficients would not be finite.
        QTest::newRow("overflow") << Vec{1e200, 2e200, 3e200} << Vec{1, 2, 3} << 2;
        // Finite coefficients, but the squared residuals overflow.
        QTest::newRow("residual overflows") << Vec{0, 1, 2} << Vec{1e308, -1e308, 1e308} << 1;
    }
    // Every refused case must report ok false and leave coeffs empty rather than hold a partial
    // solution.
    void polynomialRefused()
    {
        QFETCH(Vec, x);
        QFETCH(Vec, y);
        QFETCH(int, degree);
        const PolyFit fit = polynomialFit(x, y, degree);
        QVERIFY(!fit.ok);
        QVERIFY(fit.coeffs.empty());
    }

    void polynomialNumpyReference()
    {
        // The reference holds x, y, degree, coeffs and rms computed by numpy. Each coefficient is
        // compared within 1e-9 times (1 + |expected|), so coefficients near zero are not judged
        // too tightly.
        const QJsonObject ref = numericsReference().value("polyfit").toObject();
        const PolyFit fit = polynomialFit(toVec(ref.value("x")), toVec(ref.value("y")),
                                          ref.value("degree").toInt());
        QVERIFY(fit.ok);
        const Vec expected = toVec(ref.value("coeffs"));
        QCOMPARE(fit.coeffs.size(), expected.size());
        for (std::size_t j = 0; j < expected.size(); ++j)
            QVERIFY(std::abs(fit.coeffs[j] - expected[j]) < 1e-9 * (1 + std::abs(expected[j])));
        QVERIFY(std::abs(fit.rms - ref.value("rms").toDouble()) < 1e-10);
    }

    // Data far from x = 0: the fitted curve matches numpy's scaled least squares at every
    // point. The raw-power coefficients themselves are ill-determined there (numpy's
    // differ from any other solver's by much more than the curves do), so the curve is
    // what is compared.
    void polynomialFarFromZero_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("degree 5 through 6 points at x = 100..105") << "degree5_x100";
        QTest::newRow("exact cubic at x = 10000..10100") << "cubic_x10000";
    }
    void polynomialFarFromZero()
    {
        QFETCH(QString, key);
        // Each key selects one data set holding x, y, degree, numpy's fitted values and its rms.
        const QJsonObject ref = numericsReference().value("polyfit_far").toObject().value(key).toObject();
        const Vec x = toVec(ref.value("x")), y = toVec(ref.value("y"));
        const Vec numpyFitted = toVec(ref.value("fitted"));
        QVERIFY(!x.empty());
        const PolyFit fit = polynomialFit(x, y, ref.value("degree").toInt());
        QVERIFY(fit.ok);
        QCOMPARE(fit.coeffs.size(), std::size_t(ref.value("degree").toInt() + 1));
        // Tolerances scale with the largest |y|, since errors in fitted values grow with the size
        // of the data.
        const double scale = maxAbs(y);
        for (std::size_t i = 0; i < x.size(); ++i)
            QVERIFY2(std::abs(evalPolynomial(fit.coeffs, x[i]) - numpyFitted[i]) < 1e-6 * scale,
                     qPrintable(QString::number(x[i])));
        // The rms may be up to twice numpy's plus a small absolute slack, because only the curve
        // is pinned down, not any particular solver's coefficients.
        QVERIFY(fit.rms <= 2.0 * ref.value("rms").toDouble() + 1e-12 * scale);
    }

    // Exact third-order Birch-Murnaghan energies over +-1% of V0 give back its parameters.
    void birchMurnaghanNarrowRange()
    {
        // The reference supplies V, E, the expected vol0, energy0, bulk0 and bulk0Prime, and
        // numpy's cubic coefficients. bulk0Prime has the loosest tolerance, and its value is
        // printed when the check fails.
        const QJsonObject ref = numericsReference().value("birch_murnaghan_narrow").toObject();
        const Vec V = toVec(ref.value("V")), E = toVec(ref.value("E"));
        QVERIFY(!V.empty());
        const EosFit fit = birchMurnaghanFit(V, E);
        QVERIFY(fit.ok);
        QVERIFY(std::abs(fit.vol0 - ref.value("vol0").toDouble()) < 1e-9);
        QVERIFY(std::abs(fit.energy0 - ref.value("energy0").toDouble()) < 1e-12);
        QVERIFY(std::abs(fit.bulk0 - ref.value("bulk0").toDouble()) < 1e-8);
        QVERIFY2(std::abs(fit.bulk0Prime - ref.value("bulk0Prime").toDouble()) < 1e-6,
                 qPrintable(QString::number(fit.bulk0Prime, 'g', 12)));
        QVERIFY(fit.rms < 1e-12);
        const Vec numpyCoeffs = toVec(ref.value("coeffs"));
        // Exactly four coefficients of the cubic in t are compared, each within 1e-6 of the
        // largest reference coefficient.
        for (int j = 0; j < 4; ++j)
            QVERIFY(std::abs(fit.coeffs[j] - numpyCoeffs[j]) < 1e-6 * maxAbs(numpyCoeffs));
        // evalBirchMurnaghan must reproduce the exact input energy at every sampled volume.
        for (std::size_t i = 0; i < V.size(); ++i)
            QVERIFY(std::abs(evalBirchMurnaghan(fit, V[i]) - E[i]) < 1e-11);
    }

    void birchMurnaghanClosedForm()
    {
        Vec V, E;
        // E(t) = t^3 - 3t has dE/dt = 3t^2 - 3 = 0 at t = 1, so V0 = 1 and E0 = -2. At V = 1,
        // dt/dV = -2/3 and dE/dt is zero, so d2E/dV2 = 6 * 4/9 = 8/3; multiplied by V0 this gives
        // the expected bulk0 of 8/3.
        sampleEos([](double t) { return t * t * t - 3.0 * t; }, V, E);
        const EosFit fit = birchMurnaghanFit(V, E);
        QVERIFY(fit.ok);
        // Coefficients are in ascending powers of t: 0 - 3t + 0t^2 + 1t^3.
        const double expected[4] = {0, -3, 0, 1};
        for (int j = 0; j < 4; ++j)
            QVERIFY(std::abs(fit.coeffs[j] - expected[j]) < 1e-8);
        QVERIFY(std::abs(fit.vol0 - 1.0) < 1e-8);
        QVERIFY(std::abs(fit.energy0 + 2.0) < 1e-8);
        QVERIFY(std::abs(fit.bulk0 - 8.0 / 3.0) < 1e-7);
        QVERIFY(std::abs(fit.bulk0Prime - 14.0 / 3.0) < 1e-6);
        QVERIFY(fit.rms < 1e-10);
        // Evaluating at the fitted V0 of 1 gives back E0 = -2.
        QVERIFY(std::abs(evalBirchMurnaghan(fit, 1.0) + 2.0) < 1e-8);
    }

    void birchMurnaghanNoMinimum()
    {
        // The first stationary point is negative, the second a maximum.
        Vec V, E;
        sampleEos([](double t) { return 3.0 * t - t * t * t; }, V, E);
        const EosFit fit = birchMurnaghanFit(V, E);
        // The cubic is still fitted exactly, so the failure must come with its coefficients
        // reported while vol0 and bulk0 stay zero.
        QVERIFY(!fit.ok);
        const double expected[4] = {0, 3, 0, -1};
        for (int j = 0; j < 4; ++j)
            QVERIFY(std::abs(fit.coeffs[j] - expected[j]) < 1e-8);
        QCOMPARE(fit.vol0, 0.0);
        QCOMPARE(fit.bulk0, 0.0);
    }

    void birchMurnaghanOverflowFails()
    {
        // A valid minimum with finite coefficients, but the sum of the squared
        // residuals over many points overflows: an infinite rms is not a result.
        Vec V, E;
        // With an amplitude of 3e152 and a 1e152 sine term that a cubic cannot follow, the
        // residuals are of order 1e152. Their squares, near 1e304, summed over 100000 points go
        // past the largest double of about 1.8e308.
        for (int i = 0; i < 100000; ++i) {
            V.push_back(0.7 + 0.8 * i / 100000.0);
            const double t = tOf(V.back());
            E.push_back(3e152 * (t * t * t - 3.0 * t) + 1e152 * std::sin(40 * t));
        }
        const EosFit fit = birchMurnaghanFit(V, E);
        QVERIFY(!fit.ok);
        // A refused fit reports an rms of 0 rather than the infinite sum.
        QCOMPARE(fit.rms, 0.0);
        QCOMPARE(fit.vol0, 0.0);
    }

    void birchMurnaghanRefused_data()
    {
        QTest::addColumn<Vec>("V");
        QTest::addColumn<Vec>("E");
        const double nan = std::nan("");
        // The fit needs at least four points, with matching lengths, distinct positive finite
        // volumes and finite energies; each row breaks one of these conditions.
        QTest::newRow("three points") << Vec{1, 2, 3} << Vec{1, 2, 3};
        QTest::newRow("zero volume") << Vec{0, 1, 2, 3} << Vec{1, 2, 3, 4};
        QTest::newRow("negative volume") << Vec{1, -1, 2, 3} << Vec{1, 2, 3, 4};
        QTest::newRow("NaN volume") << Vec{1, nan, 2, 3} << Vec{1, 2, 3, 4};
        QTest::newRow("lengths differ") << Vec{1, 2, 3, 4} << Vec{1, 2, 3};
        QTest::newRow("equal volumes") << Vec{2, 2, 2, 2} << Vec{1, 2, 3, 4};
        // Four points but three distinct volumes: the cubic is not determined.
        QTest::newRow("three distinct volumes") << Vec{1, 1, 1.2, 1.5} << Vec{1, 1.5, 2, 3};
        QTest::newRow("NaN energy") << Vec{1, 2, 3, 4} << Vec{1, nan, 3, 4};
    }
    void birchMurnaghanRefused()
    {
        QFETCH(Vec, V);
        QFETCH(Vec, E);
        const EosFit fit = birchMurnaghanFit(V, E);
        // Every refused row must leave vol0, energy0 and rms at zero.
        QVERIFY(!fit.ok);
        QCOMPARE(fit.vol0, 0.0);
        QCOMPARE(fit.energy0, 0.0);
        QCOMPARE(fit.rms, 0.0);
    }
};

VG_TEST_MAIN_CORE(TstFits)
#include "tst_fits.moc"
