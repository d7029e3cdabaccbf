/*
 * These tests cover levmarFit. It adjusts n parameters from a start vector so that the m residuals
 * filled in by a callback become small. The callback also fills the Jacobian rows and returns
 * whether the evaluation succeeded. One group of tests checks inputs that cannot start: these give
 * ok false, a message, no params, an rms of 0 and 0 iterations. The other tests check each ending
 * message, the number of evaluations when nothing can improve, a parameter with a zero Jacobian
 * column, and trial points the model refuses. ExpModel is passed through std::ref, so its calls
 * counter can be read after the fit.
 */
#include "tests/support/testsupport.h"
#include "numerics/levmar.h"

#include <QtTest>

#include <cmath>

namespace {

// Residuals of a*exp(-b*x) + c against data.
struct ExpModel
{
    // Each x[i] pairs with y[i]. calls counts every evaluation, trial points included.
    std::vector<double> x, y;
    int calls = 0;
    bool operator()(const std::vector<double> &p, std::vector<double> &r,
                    std::vector<std::vector<double>> &J)
    {
        ++calls;
        // One residual per data point, with the analytic partial derivatives with respect to a =
        // p[0], b = p[1] and c = p[2]. The loop writes rows 0 to x.size()-1, so it relies on
        // levmarFit sizing r and J to m = 30 rows of 3 entries.
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double e = std::exp(-p[1] * x[i]);
            r[i] = p[0] * e + p[2] - y[i];
            J[i][0] = e;
            J[i][1] = -p[0] * x[i] * e;
            J[i][2] = 1.0;
        }
        return true;
    }
};

// 30 samples at x = 0, 0.2, …, 5.8. The noise alternates in sign, -noise at even i and +noise at
// odd i. A smooth exponential cannot follow that, so the best fit leaves residuals of about
// ±noise.
ExpModel exactData(double a, double b, double c, double noise = 0.0)
{
    ExpModel m;
    for (int i = 0; i < 30; ++i) {
        const double x = i * 0.2;
        m.x.push_back(x);
        m.y.push_back(a * std::exp(-b * x) + c + (i % 2 ? noise : -noise));
    }
    return m;
}

} // namespace

class TstLevmar : public QObject
{
    Q_OBJECT
private slots:
    void cannotStart_data()
    {
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("startSize");
        QTest::addColumn<bool>("modelOk");
        QTest::addColumn<double>("residual");
        QTest::addColumn<double>("derivative");
        QTest::addColumn<QString>("message");
        const double nan = std::nan("");
        // Each row gives an m, n and start size that the fitter must refuse, or a model whose
        // first evaluation fails or yields a non-finite residual or derivative.
        QTest::newRow("m < n") << 1 << 2 << 2 << true << 0.0 << 0.0 << "invalid problem dimensions";
        QTest::newRow("n = 0") << 3 << 0 << 0 << true << 0.0 << 0.0 << "invalid problem dimensions";
        QTest::newRow("start too short") << 3 << 2 << 1 << true << 0.0 << 0.0 << "invalid problem dimensions";
        QTest::newRow("model fails") << 3 << 2 << 2 << false << 0.0 << 0.0 << "initial model evaluation failed";
        QTest::newRow("NaN residual") << 3 << 2 << 2 << true << nan << 0.0 << "initial model evaluation failed";
        // Without a finite Jacobian no step can be taken; this is no "converged" fit.
        QTest::newRow("NaN derivative") << 3 << 2 << 2 << true << 1.0 << nan << "initial model evaluation failed";
    }
    void cannotStart()
    {
        QFETCH(int, m);
        QFETCH(int, n);
        QFETCH(int, startSize);
        QFETCH(bool, modelOk);
        QFETCH(double, residual);
        QFETCH(double, derivative);
        QFETCH(QString, message);
        // The callback writes only r[0] and J[0][0]. That is enough, since every row must be
        // refused before any step is taken.
        const LevmarResult res = levmarFit(
            m, n, std::vector<double>(startSize, 1.0),
            [&](const std::vector<double> &, std::vector<double> &r, std::vector<std::vector<double>> &J) {
                r[0] = residual;
                J[0][0] = derivative;
                return modelOk;
            },
            100, 1e-12);
        QVERIFY(!res.ok);
        QCOMPARE(QString::fromStdString(res.message), message);
        QVERIFY(res.params.empty());
        QCOMPARE(res.rms, 0.0);
        QCOMPARE(res.iterations, 0);
    }

    void endings()
    {
        // Recovers the parameters of exact data from a poor start.
        ExpModel exact = exactData(2.5, 0.7, 0.3);
        // The start (1, 1, 0) is far from the true (2.5, 0.7, 0.3). Exact data may end either by
        // the decrease test or by finding no further reduction, so both messages are accepted.
        LevmarResult res = levmarFit(30, 3, {1.0, 1.0, 0.0}, std::ref(exact), 200, 1e-12);
        QVERIFY(res.ok);
        QVERIFY(res.message == "converged" || res.message == "converged (no further reduction possible)");
        QVERIFY(std::abs(res.params[0] - 2.5) < 1e-8);
        QVERIFY(std::abs(res.params[1] - 0.7) < 1e-8);
        QVERIFY(std::abs(res.params[2] - 0.3) < 1e-8);
        QVERIFY(res.rms < 1e-9);
        QVERIFY(res.iterations > 0);

        // Noisy data converge by the relative-decrease test.
        ExpModel noisy = exactData(2.5, 0.7, 0.3, 0.01);
        res = levmarFit(30, 3, {1.0, 1.0, 0.0}, std::ref(noisy), 200, 1e-12);
        QCOMPARE(res.message, std::string("converged"));
        // With ±0.01 noise that the model cannot follow, the best rms is close to 0.01.
        QVERIFY(std::abs(res.rms - 0.01) < 1e-3);

        // Two iterations are not enough here, so the fit reports the limit and an iteration count
        // equal to it.
        res = levmarFit(30, 3, {1.0, 1.0, 0.0}, std::ref(noisy), 2, 1e-12);
        QCOMPARE(res.message, std::string("reached maximum iterations"));
        QCOMPARE(res.iterations, 2);

        // maxIter 0: the start, with its own rms.
        res = levmarFit(30, 3, {2.5, 0.7, 1.3}, std::ref(exact), 0, 1e-12);
        QVERIFY(res.ok);
        QCOMPARE(res.message, std::string("reached maximum iterations"));
        QCOMPARE(res.params, (std::vector<double>{2.5, 0.7, 1.3}));
        QCOMPARE(res.rms, 1.0);
        QCOMPARE(res.iterations, 0);
    }

    void exactStartIsRejectedSixteenTimes()
    {
        ExpModel exact = exactData(2.0, 0.5, 0.0);
        // y is rebuilt with the model's own expression, so every residual at the start is exactly
        // zero and no step can lower the sum.
        exact.y = {};
        for (double x : exact.x)
            exact.y.push_back(2.0 * std::exp(-0.5 * x)); // same expression as the model
        const LevmarResult res = levmarFit(30, 3, {2.0, 0.5, 0.0}, std::ref(exact), 200, 1e-12);
        QVERIFY(res.ok);
        QCOMPARE(res.message, std::string("converged (no further reduction possible)"));
        QCOMPARE(res.params, (std::vector<double>{2.0, 0.5, 0.0}));
        QCOMPARE(res.rms, 0.0);
        // One evaluation at the start, then 16 rejected trial points before the fit gives up with
        // the start unchanged.
        QCOMPARE(exact.calls, 1 + 16);
    }

    void parameterWithoutInfluenceKeepsStart()
    {
        // r = p0 - 3, p1 unused: its Jacobian column is zero.
        const LevmarResult res = levmarFit(
            2, 2, {0.0, 42.0},
            [](const std::vector<double> &p, std::vector<double> &r, std::vector<std::vector<double>> &J) {
                // Only r[0] and J[0][0] are written. The rest of J is left as levmarFit passed it,
                // which the expectation below treats as a zero column for p1.
                r[0] = p[0] - 3.0;
                r[1] = 0.0;
                J[0][0] = 1.0;
                return true;
            },
            200, 1e-12);
        QVERIFY(res.ok);
        QVERIFY(std::abs(res.params[0] - 3.0) < 1e-6);
        QCOMPARE(res.params[1], 42.0);
    }

    // The residual r = p pulls p toward 0, but the model refuses any p below 0.5. A refused trial
    // must count as rejected, so the result stays at or above 0.5.
    void failingTrialsAreRejected()
    {
        // The model cannot be evaluated for p < 0.5; the fit stops at the border
        // region instead of accepting a failed evaluation.
        const LevmarResult res = levmarFit(
            1, 1, {2.0},
            [](const std::vector<double> &p, std::vector<double> &r, std::vector<std::vector<double>> &J) {
                if (p[0] < 0.5)
                    return false;
                r[0] = p[0];
                J[0][0] = 1.0;
                return true;
            },
            200, 1e-12);
        QVERIFY(res.ok);
        QVERIFY(res.params[0] >= 0.5);
        QVERIFY(std::isfinite(res.rms));
    }
};

VG_TEST_MAIN_CORE(TstLevmar)
#include "tst_levmar.moc"
