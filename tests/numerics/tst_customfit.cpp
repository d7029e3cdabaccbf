/*
 * Tests two functions. evalCustomCurve samples a one-variable expression over an interval and
 * skips non-finite values. fitCustomCurve fits named parameters of an expression to x/y data,
 * optionally weighted, and returns the fitted values, rms, iteration count and a sampled curve of
 * the result. The failure tests check that ok is false, the message is exact, and params and curve
 * are empty. Accuracy is checked against committed scipy results, against a levmarFit run on a
 * residual and Jacobian built by hand from differentiated parse trees, and between parallel and
 * sequential summation.
 */
#include "numerics/customfit.h"
#include "numerics/leptonmini/leptonmini.h"
#include "numerics/levmar.h"
#include "numerics_refdata.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <map>
#include <utility>

using Vec = std::vector<double>;
using Params = QList<FitParam>;

// Registers the alias so it can be used as a QTest data column.
Q_DECLARE_METATYPE(Params)

namespace {

Params abParams()
{
    // Starting values for the two-parameter models a*x+b used below.
    return {FitParam{"a", 1.0}, FitParam{"b", 0.0}};
}

} // namespace

class TstCustomFit : public QObject
{
    Q_OBJECT
private slots:
    void sampling()
    {
        // The count is a number of intervals: 0 still yields both endpoints, and surrounding
        // blanks in the expression are ignored.
        CustomCurve c = evalCustomCurve("  x*x ", -1, 1, 0, "x");
        QVERIFY(c.ok);
        QCOMPARE(c.points, (QList<QPointF>{{-1, 1}, {1, 1}}));

        c = evalCustomCurve("1/x", -1, 1, 2, "x"); // the infinity at 0 is skipped
        QVERIFY(c.ok);
        QCOMPARE(c.points, (QList<QPointF>{{-1, -1}, {1, 1}}));

        // Five positions -1, -0.5, 0, 0.5 and 1; the two negative ones give NaN and are dropped,
        // leaving 3 points starting at x = 0.
        c = evalCustomCurve("sqrt(x)", -1, 1, 4, "x");
        QVERIFY(c.ok);
        QCOMPARE(c.points.size(), 3);
        QCOMPARE(c.points.first().x(), 0.0);

        c = evalCustomCurve("2*t", 3, 1, 2, "t"); // runs from xmin down to xmax
        QCOMPARE(c.points, (QList<QPointF>{{3, 6}, {2, 4}, {1, 2}}));

        // An interval that is not finite has no finite sample positions: no point
        // may carry a NaN or infinite x.
        const double inf = std::numeric_limits<double>::infinity();
        for (const auto &range : {std::pair<double, double>{std::nan(""), 1}, {0, inf}, {-inf, inf}}) {
            c = evalCustomCurve("1", range.first, range.second, 4, "x");
            QVERIFY(c.ok);
            for (const QPointF &pt : c.points)
                QVERIFY(std::isfinite(pt.x()));
        }
    }

    void samplingFailures()
    {
        // An expression of blanks only is rejected before parsing.
        CustomCurve c = evalCustomCurve("   ", 0, 1, 10, "x");
        QVERIFY(!c.ok);
        QCOMPARE(c.error, QString("The expression is empty."));

        c = evalCustomCurve("a*x", 0, 1, 10, "x");
        QVERIFY(!c.ok);
        // An unknown name surfaces as the evaluator's exception text, and no points are kept.
        QCOMPARE(c.error, QString("No value specified for variable a"));
        QVERIFY(c.points.isEmpty());

        c = evalCustomCurve("x*(", 0, 1, 10, "x");
        QVERIFY(!c.ok);
        QVERIFY(!c.error.isEmpty());
    }

    void messages_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<Params>("params");
        QTest::addColumn<Vec>("xs");
        QTest::addColumn<Vec>("ys");
        QTest::addColumn<Vec>("weights");
        QTest::addColumn<QString>("message");
        const Vec x3{0, 1, 2}, y3{1, 3, 5};
        const double nan = std::nan("");
        // Each row trips exactly one validation; the weight list is empty (unweighted) unless a
        // row tests weights.
        QTest::newRow("empty") << " " << abParams() << x3 << y3 << Vec{} << "The expression is empty.";
        QTest::newRow("no params") << "a*x" << Params{} << x3 << y3 << Vec{} << "No fit parameters were given.";
        QTest::newRow("lengths") << "a*x+b" << abParams() << x3 << Vec{1, 2} << Vec{}
                                 << "The x and y data have different lengths.";
        // 2 points cannot fit 3 parameters.
        QTest::newRow("too few points")
            << "a*x+b+c" << Params{{"a", 1}, {"b", 1}, {"c", 1}} << Vec{0, 1} << Vec{1, 2} << Vec{}
            << "Too few data points (2) for 3 parameters.";
        // Parameter names are trimmed before checking, which is why "  " is empty, " x" clashes
        // and "a " duplicates a.
        QTest::newRow("empty name") << "a*x" << Params{{"a", 1}, {"  ", 1}} << x3 << y3 << Vec{}
                                    << "A fit parameter has an empty name.";
        QTest::newRow("clash") << "a*x" << Params{{"a", 1}, {" x", 1}} << x3 << y3 << Vec{}
                               << "Parameter name 'x' clashes with the variable name.";
        QTest::newRow("duplicate") << "a*x" << Params{{"a", 1}, {"a ", 1}} << x3 << y3 << Vec{}
                                   << "Duplicate parameter name 'a'.";
        // a/x is infinite at x = 0 for the starting values, so the fit stops before iterating.
        QTest::newRow("not finite at start") << "a/x+b" << abParams() << x3 << y3 << Vec{}
                                             << "initial model evaluation failed";
        // A constant part that folds to NaN also fails the first evaluation.
        QTest::newRow("folds to NaN") << "a*x+b+0/0" << abParams() << x3 << y3 << Vec{}
                                      << "initial model evaluation failed";
        QTest::newRow("NaN data") << "a*x+b" << abParams() << x3 << Vec{1, nan, 5} << Vec{}
                                  << "The data contain values that are not finite.";
        // 0 and -1 are not positive, so only 1 point counts against 2 parameters.
        QTest::newRow("one positive weight")
            << "a*x+b" << abParams() << x3 << y3 << Vec{0, 2, -1}
            << "Too few points with a positive weight (1) for 2 parameters.";
        QTest::newRow("infinite weight")
            << "a*x+b" << abParams() << x3 << y3 << Vec{1, std::numeric_limits<double>::infinity(), 1}
            << "The weights contain infinite values.";
        // A NaN weight is not positive, so only the middle point counts.
        QTest::newRow("NaN weights count nothing")
            << "a*x+b" << abParams() << x3 << y3 << Vec{nan, 1, nan}
            << "Too few points with a positive weight (1) for 2 parameters.";
    }
    void messages()
    {
        QFETCH(QString, expression);
        QFETCH(Params, params);
        QFETCH(Vec, xs);
        QFETCH(Vec, ys);
        QFETCH(Vec, weights);
        QFETCH(QString, message);
        const CustomFit fit = fitCustomCurve(expression, params, xs, ys, 0, 2, 200, "x", weights);
        QVERIFY(!fit.ok);
        QCOMPARE(fit.error, message);
        QVERIFY(fit.params.isEmpty());
        QVERIFY(fit.curve.isEmpty());
    }

    // Finite data whose squared residuals overflow: no step can lower an infinite
    // cost, and an infinite rms must not come back as a successful fit.
    void infiniteResidualFails()
    {
        for (const Vec &weights : {Vec{}, Vec{1, 1, 1}}) {
            // (1e300)^2 overflows to infinity, both unweighted and with unit weights.
            const CustomFit fit = fitCustomCurve("a*x", {{"a", 1.0}}, {1, 2, 3}, {1e300, -1e300, 1e300},
                                                 0, 3, 10, "x", weights);
            QVERIFY(!fit.ok);
            QCOMPARE(fit.error, QString("The fit did not reach a finite residual."));
            QVERIFY(fit.params.isEmpty());
            QVERIFY(fit.curve.isEmpty());
        }
    }

    void unknownNameFailsBeforeFit()
    {
        // c is neither a parameter nor the variable, so evaluation fails before any iteration.
        const CustomFit fit = fitCustomCurve("a*x+b+c", abParams(), {0, 1, 2}, {1, 3, 5}, 0, 2, 10, "x", {});
        QVERIFY(!fit.ok);
        QCOMPARE(fit.error, QString("No value specified for variable c"));
    }

    void line()
    {
        // y = 2x + 1 exactly, so a = 2 and b = 1 with rms near 0. The parameter " a " is reported
        // trimmed.
        const Vec xs{0, 1, 2, 3}, ys{1, 3, 5, 7};
        // A weight list of the wrong length means an unweighted fit, silently.
        const CustomFit fit = fitCustomCurve(" a*x + b ", {{" a ", 0.5}, {"b", 0.0}}, xs, ys, 0, 3, 200,
                                             "x", {1, 1, 1});
        QVERIFY2(fit.ok, qPrintable(fit.error));
        QCOMPARE(fit.params.size(), 2);
        QCOMPARE(fit.params[0].name, QString("a"));
        QVERIFY(std::abs(fit.params[0].value - 2.0) < 1e-8);
        QVERIFY(std::abs(fit.params[1].value - 1.0) < 1e-8);
        QVERIFY(fit.rms < 1e-8);
        // 200 samples give 201 curve points, ending exactly at xmax = 3.
        QCOMPARE(fit.curve.size(), 201);
        QCOMPARE(fit.curve.last().x(), 3.0);

        // Exactly as many points as parameters is accepted.
        QVERIFY(fitCustomCurve("a*x+b", abParams(), {0, 1}, {1, 3}, 0, 1, 2, "x", {}).ok);
    }

    void zeroWeightsCountOnlyInRms()
    {
        // The outlier has weight 0: the fit ignores it, the rms does not.
        const Vec xs{0, 1, 2, 3, 4}, ys{1, 3, 5, 7, 100};
        // The rms divides by all 5 points with no weighting: the residuals are 0, 0, 0, 0 and
        // 100-9 = 91, so rms = sqrt(91²/5).
        const CustomFit fit = fitCustomCurve("a*x+b", abParams(), xs, ys, 0, 4, 10, "x", {1, 1, 1, 1, 0});
        QVERIFY2(fit.ok, qPrintable(fit.error));
        QVERIFY(std::abs(fit.params[0].value - 2.0) < 1e-8);
        QVERIFY(std::abs(fit.params[1].value - 1.0) < 1e-8);
        QVERIFY(std::abs(fit.rms - std::sqrt(91.0 * 91.0 / 5.0)) < 1e-6);
    }

    void scipyReference()
    {
        // Loads x, y, weights and the expected scipy fit for the exponential model from the
        // fixture.
        const QJsonObject ref = numericsReference().value("customfit").toObject();
        const Vec xs = toVec(ref.value("x")), ys = toVec(ref.value("y")), ws = toVec(ref.value("weights"));
        const Params start{{"a", 1.0}, {"b", 1.0}, {"c", 0.0}};
        const struct { const char *name; Vec weights; } cases[] = {{"unweighted", {}}, {"weighted", ws}};
        for (const auto &c : cases) {
            const QJsonObject want = ref.value(c.name).toObject();
            const CustomFit fit = fitCustomCurve("a*exp(-b*x)+c", start, xs, ys, 0, 5, 50, "x", c.weights);
            QVERIFY2(fit.ok, qPrintable(fit.error));
            const Vec p = toVec(want.value("params"));
            // Parameters must match within a relative tolerance of 1e-7*(1+|p|), and rms within
            // 1e-9 absolutely.
            for (int j = 0; j < 3; ++j)
                QVERIFY2(std::abs(fit.params[j].value - p[j]) < 1e-7 * (1 + std::abs(p[j])),
                         qPrintable(QString("%1 p%2: %3 vs %4").arg(c.name).arg(j).arg(fit.params[j].value).arg(p[j])));
            QVERIFY(std::abs(fit.rms - want.value("rms").toDouble()) < 1e-9);
            QVERIFY(fit.iterations > 0);
        }
    }

    // The fit evaluates one compiled program over blocks of points; its steps
    // must be those of the expression trees evaluated point by point, bit for bit.
    void fitEqualsTreeEvaluatedFit()
    {
        const QJsonObject ref = numericsReference().value("customfit").toObject();
        const Vec xs = toVec(ref.value("x")), ys = toVec(ref.value("y")), ws = toVec(ref.value("weights"));
        const struct { const char *expr; Params start; Vec weights; } cases[] = {
            {"a*exp(-b*x)+c", {{"a", 1.0}, {"b", 1.0}, {"c", 0.0}}, {}},
            {"a*exp(-b*x)+c", {{"a", 1.0}, {"b", 1.0}, {"c", 0.0}}, ws},
            {"a*sin(b*x)^2/(1+x*x)+c*log(2+x)", {{"a", 1.0}, {"b", 0.5}, {"c", 0.1}}, {}},
        };
        for (const auto &c : cases) {
            // m data points and n parameters set the sizes of r and J.
            const std::size_t m = xs.size(), n = std::size_t(c.start.size());
            const LeptonMini::ParsedExpression model = LeptonMini::Parser::parse(c.expr).optimize();
            std::vector<LeptonMini::ParsedExpression> derivs;
            for (const FitParam &p : c.start)
                derivs.push_back(model.differentiate(p.name.toStdString()).optimize());
            const auto factor = [&](std::size_t i) {
                // A positive weight w scales both the residual and the Jacobian row by sqrt(w), so
                // w = 4 scales the squared residual by 4. Non-positive weights give 0, and a list
                // whose length is not m means unweighted.
                return c.weights.size() == m ? (c.weights[i] > 0 ? std::sqrt(c.weights[i]) : 0.0) : 1.0;
            };
            // Returning false on any non-finite value or derivative tells levmarFit the model
            // cannot be evaluated at p.
            const LevmarModel byTree = [&](const Vec &p, Vec &r, std::vector<Vec> &J) {
                std::map<std::string, double> vars;
                for (std::size_t j = 0; j < n; ++j)
                    vars[c.start[int(j)].name.toStdString()] = p[j];
                for (std::size_t i = 0; i < m; ++i) {
                    vars["x"] = xs[i];
                    const double f = model.evaluate(vars);
                    if (!std::isfinite(f))
                        return false;
                    r[i] = (f - ys[i]) * factor(i);
                    for (std::size_t j = 0; j < n; ++j) {
                        const double d = derivs[j].evaluate(vars);
                        if (!std::isfinite(d))
                            return false;
                        J[i][j] = d * factor(i);
                    }
                }
                return true;
            };
            Vec start;
            for (const FitParam &p : c.start)
                start.push_back(p.value);
            // The reference result fitCustomCurve must reproduce, including its iteration count.
            const LevmarResult want = levmarFit(int(m), int(n), start, byTree, 200, 1e-12);
            const CustomFit fit = fitCustomCurve(c.expr, c.start, xs, ys, 0, 5, 50, "x", c.weights);
            QVERIFY2(fit.ok && want.ok, qPrintable(fit.error));
            // == rather than QCOMPARE, which forgives the last digits of doubles.
            for (std::size_t j = 0; j < n; ++j)
                QVERIFY2(fit.params[int(j)].value == want.params[j], c.expr);
            QCOMPARE(fit.iterations, want.iterations);
            QVERIFY(fit.iterations > 0);
            if (c.weights.empty())
                QVERIFY(fit.rms == want.rms);
        }
    }

    void parallelEqualsSequential()
    {
        Vec xs, ys;
        // 5000 points: an exponential decay plus a small sine ripple, so the fit has nonzero
        // residuals to sum.
        for (int i = 0; i < 5000; ++i) {
            xs.push_back(i * 0.001);
            ys.push_back(2.0 * std::exp(-1.3 * xs.back()) + 0.5 + 0.01 * std::sin(i * 0.7));
        }
        const Params start{{"a", 1.0}, {"b", 1.0}, {"c", 0.0}};
        // Only the summation mode differs; both runs must agree within QCOMPARE's tolerance in
        // parameters, rms and iterations.
        const CustomFit par = fitCustomCurve("a*exp(-b*x)+c", start, xs, ys, 0, 5, 50, "x", {}, SumExecution::Parallel);
        const CustomFit seq = fitCustomCurve("a*exp(-b*x)+c", start, xs, ys, 0, 5, 50, "x", {}, SumExecution::Sequential);
        QVERIFY(par.ok && seq.ok);
        for (int j = 0; j < 3; ++j)
            QCOMPARE(par.params[j].value, seq.params[j].value);
        QCOMPARE(par.rms, seq.rms);
        QCOMPARE(par.iterations, seq.iterations);
    }
};

VG_TEST_MAIN_CORE(TstCustomFit)
#include "tst_customfit.moc"
