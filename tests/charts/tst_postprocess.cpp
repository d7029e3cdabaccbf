// Post-processing without a window: the dialog's plan per operation, working data and
// range restriction, fit parameters, and the outcome of each operation on synthetic data.
#include "charts/postprocess.h"

#include <QtTest>
#include <cmath>
#include <limits>
#include <random>

using Vec = std::vector<double>;

namespace {

// Builds working data on the straight line y = slope*x + intercept with zero error bars, so all
// three vectors have the same length. For example, x = {0, 1, 2} with the defaults gives y = {1,
// 3, 5}.
WorkingData line(const Vec &x, double slope = 2.0, double intercept = 1.0)
{
    WorkingData d;
    d.x = x;
    for (double v : x) d.y.push_back(slope * v + intercept);
    d.err.assign(x.size(), 0.0);
    return d;
}

// Each value is computed as from + i*step rather than by repeated addition, so rounding does not
// build up. For example, range(0, 0.1, 40) gives 40 values ending at about 3.9.
Vec range(double from, double step, int count)
{
    Vec v;
    for (int i = 0; i < count; ++i) v.push_back(from + i * step);
    return v;
}

// An energy histogram of `samples` draws from the 3-d Maxwell-Boltzmann energy
// distribution at kT, as densities with Poisson error bars, bins of 0.1 from E = 0.
WorkingData sampledHistogram(double kT, int samples)
{
    // The fixed seed makes the histogram identical on every run, so the fitted kT checked later
    // against a 5% tolerance is reproducible.
    std::mt19937 rng(12345);
    // A gamma distribution with shape 1.5 and scale kT is the 3-d Maxwell-Boltzmann energy
    // distribution, with mean energy 1.5*kT.
    std::gamma_distribution<double> energy(1.5, kT);
    const double width = 0.1;
    // 150 bins of width 0.1 cover energies from 0 up to 15, which is ten kT at the kT = 1.5 used
    // below. Draws beyond that fail the bound check and are dropped.
    std::vector<int> counts(150, 0);
    for (int i = 0; i < samples; ++i) {
        // Truncation picks the bin: E = 0.27 gives 2.7 and so bin 2. Gamma draws are never
        // negative, so the cast never sees a negative value.
        const auto bin = std::size_t(energy(rng) / width);
        if (bin < counts.size()) ++counts[bin];
    }
    WorkingData d;
    for (std::size_t b = 0; b < counts.size(); ++b) {
        d.x.push_back(b * width); // bin start: the first bin sits at E = 0
        // Dividing by samples*width turns counts into a density. For example, 500 counts out of
        // 200000 draws gives 500 / 20000 = 0.025.
        d.y.push_back(counts[b] / (samples * width));
        // The Poisson error sqrt(count) is scaled by the same factor, so empty bins get a zero
        // error bar.
        d.err.push_back(std::sqrt(double(counts[b])) / (samples * width));
    }
    return d;
}

// Third-order Birch-Murnaghan energy-volume relation, using eta + 1 = (V0/V)^(2/3). At V = V0, eta
// is 0 and the energy is E0, the minimum.
double bmEnergy(double V, double E0, double V0, double B0, double B0p)
{
    const double eta = std::pow(V0 / V, 2.0 / 3.0) - 1.0;
    return E0 + 9.0 * V0 * B0 / 16.0 * (eta * eta * eta * B0p + eta * eta * (6.0 - 4.0 * (eta + 1.0)));
}

// Separators become "--", so a single list comparison checks both the order of the entries and
// where the separators fall.
QStringList entryTexts(const QList<PostProcessEntry> &entries)
{
    QStringList texts;
    for (const auto &e : entries) texts << (e.separator ? QStringLiteral("--") : e.text);
    return texts;
}

} // namespace

// Each private slot is one test, and each slot ending in _data supplies the named rows its partner
// reads with QFETCH and QTEST.
class TstPostProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With both flags false, the selector has five fit or function entries, a separator and three
    // transforms. Turning both flags on adds the overlay entry second and a trailing separator
    // with the restore entry.
    void selectorEntries()
    {
        QCOMPARE(entryTexts(postProcessEntries(false, false)),
                 QStringList({"Custom function", "Birch-Murnaghan EOS fit", "Maxwell-Boltzmann fit",
                              "Polynomial fit", "Custom fit", "--", "Autocorrelation",
                              "Fourier transform", "Structure factor"}));
        const auto all = postProcessEntries(true, true);
        QCOMPARE(entryTexts(all),
                 QStringList({"Custom function", "Overlay other data column", "Birch-Murnaghan EOS fit",
                              "Maxwell-Boltzmann fit", "Polynomial fit", "Custom fit", "--",
                              "Autocorrelation", "Fourier transform", "Structure factor", "--",
                              "Smoothed data (restore)"}));
        // The added entries carry operation codes that differ from their list positions, so
        // callers have to read op rather than the index.
        QCOMPARE(int(all[1].op), 8);
        QCOMPARE(int(all.last().op), 9);
    }

    // The op column is cast to PostProcessOp. The rows match max = n-1 for the lag and degree
    // spins; the default lag is n/2 (3 gives 1, 1000 gives 500) and the default degree is min(3,
    // n-1) (3 gives 2, 9 gives 3).
    void parameterSpin_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("value");
        QTest::newRow("lag n=2") << 0 << 2 << "Max lag:" << 1 << 1;
        QTest::newRow("lag n=3") << 0 << 3 << "Max lag:" << 2 << 1;
        QTest::newRow("lag n=1000") << 0 << 1000 << "Max lag:" << 999 << 500;
        QTest::newRow("degree n=2") << 1 << 2 << "Degree:" << 1 << 1;
        QTest::newRow("degree n=3") << 1 << 3 << "Degree:" << 2 << 2;
        QTest::newRow("degree n=9") << 1 << 9 << "Degree:" << 8 << 3;
        // The dimensions spin ignores n: with n = 50 its maximum and default are both 3.
        QTest::newRow("dimensions") << 5 << 50 << "Dimensions:" << 3 << 3;
    }
    void parameterSpin()
    {
        QFETCH(int, op);
        QFETCH(int, n);
        const PostProcessRows rows = postProcessRows(PostProcessOp(op), n);
        QVERIFY(rows.contains(PostProcessRow::Parameter));
        QTEST(rows.parameterLabel, "label");
        // The minimum is 1 in every row, so it is compared directly rather than taken from a
        // column.
        QCOMPARE(rows.parameterMin, 1);
        QTEST(rows.parameterMax, "max");
        QTEST(rows.parameterValue, "value");
    }

    void rowsAndRangeLabels()
    {
        using R = PostProcessRow;
        // The Fourier plan shows exactly four rows, in this order, and labels its range as a data
        // range.
        const auto fourier = postProcessRows(PostProcessOp::Fourier, 10);
        QCOMPARE(fourier.shown, (QList<R>{R::Transform, R::Window, R::Grid, R::Range}));
        QCOMPARE(fourier.rangeLabel, QString("Data x-range:"));
        // Only the custom function labels its range as a plot range.
        QCOMPARE(postProcessRows(PostProcessOp::CustomFunction, 10).rangeLabel, QString("Plot x-range:"));
        QCOMPARE(postProcessRows(PostProcessOp::CustomFit, 10).shown,
                 (QList<R>{R::Expression, R::Parameters, R::Label, R::Range}));
        // These three operations never offer a range row.
        for (auto op : {PostProcessOp::Autocorrelation, PostProcessOp::Overlay, PostProcessOp::Restore})
            QVERIFY(!postProcessRows(op, 10).contains(R::Range));
    }

    void gridEnd()
    {
        // QCOMPARE on doubles allows a small relative difference, so 2π written to 16 digits
        // matches a computed value.
        QCOMPARE(defaultGridEnd(5, 3.0, 3.0), 1.0);
        QCOMPARE(defaultGridEnd(5, 0.0, 2.0), 2.0 * 3.141592653589793);
    }

    // An empty lower list means upper only. Otherwise the error is the mean of the two magnitudes,
    // so a lower of +0.4 or -0.4 with an upper of 0.2 both give 0.3.
    void errorMagnitudes_data()
    {
        QTest::addColumn<QList<double>>("upper");
        QTest::addColumn<QList<double>>("lower");
        QTest::addColumn<double>("err");
        QTest::newRow("upper only") << QList<double>{0.2, 0.2} << QList<double>{} << 0.2;
        QTest::newRow("negative lower") << QList<double>{0.2, 0.2} << QList<double>{-0.4, -0.4} << 0.3;
        QTest::newRow("positive lower") << QList<double>{0.2, 0.2} << QList<double>{0.4, 0.4} << 0.3;
        // An upper list shorter than the points yields zero errors everywhere. A short lower list
        // is ignored, leaving the upper value.
        QTest::newRow("short upper") << QList<double>{0.2} << QList<double>{} << 0.0;
        QTest::newRow("short lower") << QList<double>{0.2, 0.2} << QList<double>{0.4} << 0.2;
    }
    void errorMagnitudes()
    {
        QFETCH(QList<double>, upper);
        QFETCH(QList<double>, lower);
        QFETCH(double, err);
        const WorkingData d = workingData({{0, 1}, {1, 2}}, upper, lower, 2);
        QCOMPARE(d.x, (Vec{0, 1}));
        QCOMPARE(d.y, (Vec{1, 2}));
        QCOMPARE(d.err.size(), std::size_t(2));
        // The tolerance is needed because (0.2 + 0.4) / 2 is 0.30000000000000004 in binary
        // floating point, not exactly 0.3.
        for (double e : d.err) QVERIFY(std::abs(e - err) < 1e-15);
    }

    // With hi = 1.0, the point 1.0000004 is kept and 1.000001 is dropped, so the end tolerance
    // lies between 4e-7 and 1e-6 at that magnitude.
    void rangeRestriction_data()
    {
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<Vec>("kept");
        QTest::addColumn<bool>("tooFew");
        const Vec all{0.0, 0.5, 1.0000004, 1.000001, 2.0, 3.0};
        QTest::newRow("inside tolerance") << 0.0 << 1.0 << Vec{0.0, 0.5, 1.0000004} << false;
        // Reversed bounds and a zero-width span do not restrict at all; every point comes back.
        QTest::newRow("reversed") << 2.0 << 1.0 << all << false;
        QTest::newRow("empty span") << 3.0 << 3.0 << all << false;
        // Only x = 2 lies in [1.5, 2.5]. That is too few, so the full data comes back and the flag
        // is set.
        QTest::newRow("one point") << 1.5 << 2.5 << all << true;
    }
    void rangeRestriction()
    {
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(Vec, kept);
        WorkingData d = line({0.0, 0.5, 1.0000004, 1.000001, 2.0, 3.0});
        // Distinct error values are set per point, though only the count kept alongside x is
        // compared.
        d.err = {0, 1, 2, 3, 4, 5};
        // The flag starts true so that a passing row proves restrictToRange clears it, rather than
        // leaving it untouched.
        bool tooFew = true;
        const WorkingData r = restrictToRange(d, lo, hi, 6, &tooFew);
        QTEST(tooFew, "tooFew");
        QCOMPARE(r.x, kept);
        QCOMPARE(r.y.size(), kept.size());
        QCOMPARE(r.err.size(), kept.size());
        QCOMPARE(r.y.back(), 2.0 * kept.back() + 1.0); // x and y stay together
    }

    // Items are comma-separated name=value pairs. Empty items between commas are skipped, blanks
    // around the name and value are trimmed, and exponent notation is accepted.
    void fitParameters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<Vec>("values");
        QTest::newRow("example") << "a=1, b=0.5" << QStringList{"a", "b"} << Vec{1, 0.5};
        QTest::newRow("double comma") << "a=1,,b=2" << QStringList{"a", "b"} << Vec{1, 2};
        QTest::newRow("blanks") << "  k  =  -3e2 " << QStringList{"k"} << Vec{-300};
        // A single bad item rejects the whole string: no partial list comes back.
        QTest::newRow("no equals") << "a=1, b" << QStringList{} << Vec{};
        QTest::newRow("two equals") << "a=1=2" << QStringList{} << Vec{};
        QTest::newRow("empty name") << " =1" << QStringList{} << Vec{};
        QTest::newRow("not a number") << "a=1, b=x" << QStringList{} << Vec{};
        // "a=1,5" fails because the item "5" has no equals sign, so a comma cannot serve as a
        // decimal separator.
        QTest::newRow("comma decimal") << "a=1,5" << QStringList{} << Vec{};
        // Empty input and input holding only commas count as failures, not as empty successes.
        QTest::newRow("empty") << "" << QStringList{} << Vec{};
        QTest::newRow("lone comma") << " , " << QStringList{} << Vec{};
    }
    void fitParameters()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(Vec, values);
        bool ok = false;
        const QList<FitParam> params = parseFitParams(text, &ok);
        // ok is expected to be true exactly when at least one parameter was parsed.
        QCOMPARE(ok, !names.isEmpty());
        QCOMPARE(params.size(), names.size());
        for (int i = 0; i < params.size(); ++i) {
            QCOMPARE(params[i].name, names[i]);
            QCOMPARE(params[i].value, values[std::size_t(i)]);
        }
    }

    void overlay()
    {
        const QList<QPointF> pts{{0, 1}, {1, 2}, {2, 3}};
        // A twelve-character name is kept as the processed label as well as the curve name.
        const auto twelve = overlayOutcome(&pts, "abcdefghijkl");
        QVERIFY(twelve.ok);
        QCOMPARE(twelve.points, pts);
        QCOMPARE(twelve.processedLabel, QString("abcdefghijkl"));
        // From thirteen characters on, the processed label becomes the fixed text "Overlay" while
        // the curve name keeps the full text.
        const auto thirteen = overlayOutcome(&pts, "abcdefghijklm");
        QCOMPARE(thirteen.curveName, QString("abcdefghijklm"));
        QCOMPARE(thirteen.processedLabel, QString("Overlay"));
        const QList<QPointF> one{{0, 1}};
        // A single point and a null column pointer produce the same error title and message.
        for (const auto &bad : {overlayOutcome(&one, "a"), overlayOutcome(nullptr, "a")}) {
            QVERIFY(!bad.ok);
            QCOMPARE(bad.title, QString("Postprocess"));
            QCOMPARE(bad.message, QString("The selected column has too few data points."));
        }
    }

    void customFunction()
    {
        // The expression is trimmed before it is used as the curve name and in the message, and
        // the bounds print as "[-1, 1]".
        const auto out = customFunctionOutcome("  1/x ", -1.0, 1.0);
        QVERIFY(out.ok);
        // The other outcomes plot 201 points. Here the sample at x = 0, where 1/x is not finite,
        // drops out and leaves 200.
        QCOMPARE(out.points.size(), 200); // x = 0 is left out
        QCOMPARE(out.curveName, QString("1/x"));
        QCOMPARE(out.processedLabel, QString("Custom f(x)"));
        QCOMPARE(out.title, QString("Custom Function"));
        QCOMPARE(out.message, QString("Plotted f(x) = 1/x\nover x in [-1, 1]."));

        // A parse error keeps a fixed prefix followed by the evaluator's own text, which is only
        // checked to be non-empty.
        const auto bad = customFunctionOutcome("2*", 0, 1);
        QVERIFY(!bad.ok);
        QVERIFY(bad.message.startsWith("Could not evaluate the expression:\n"));
        QVERIFY(bad.message.size() > QString("Could not evaluate the expression:\n").size());

        // sqrt of negative x has no finite value anywhere in [-2, -1], so no curve can be formed.
        const auto unusable = customFunctionOutcome("sqrt(x)", -2.0, -1.0);
        QVERIFY(!unusable.ok);
        QCOMPARE(unusable.message,
                 QString("The expression did not produce a usable curve over the data range."));
    }

    void customFit()
    {
        WorkingData d;
        d.x = range(0, 0.1, 40);
        // The data lie exactly on 2*exp(-0.5x) + 0.3 with zero errors, so the starting guesses a =
        // 1, b = 1, c = 0 must converge to 2, 0.5 and 0.3 as printed.
        for (double x : d.x) d.y.push_back(2.0 * std::exp(-0.5 * x) + 0.3);
        d.err.assign(d.x.size(), 0.0);

        const auto plain = customFitOutcome("a*exp(-b*x)+c", "a=1, b=1, c=0", "", d, 0, 3.9);
        QVERIFY2(plain.ok, qPrintable(plain.message));
        QCOMPARE(plain.curveName, QString("a*exp(-b*x)+c"));
        QCOMPARE(plain.processedLabel, QString("Custom fit"));
        // The fitted curve is drawn on 201 points across the 0 to 3.9 range.
        QCOMPARE(plain.points.size(), 201);
        QVERIFY(plain.message.startsWith("Custom fit of f(x) = a*exp(-b*x)+c\n\n  a = 2\n  b = 0.5\n  c = 0.3\n"));
        QVERIFY(plain.message.contains("\n  RMS residual = "));
        QVERIFY(plain.message.contains("\n  iterations   = "));

        // The label is trimmed and used as both the curve name and the processed label, and it
        // appears in parentheses on the report's second line.
        const auto labelled = customFitOutcome("a*exp(-b*x)+c", "a=1, b=1, c=0", " decay ", d, 0, 3.9);
        QCOMPARE(labelled.curveName, QString("decay"));
        QCOMPARE(labelled.processedLabel, QString("decay"));
        QVERIFY(labelled.message.startsWith("Custom fit of f(x) = a*exp(-b*x)+c\n(decay)\n\n"));

        // Placeholders typed by the user stay as typed in the report.
        const auto marked = customFitOutcome("a*exp(-b*x)+c", "a=1, b=1, c=0", "%1 and %2", d, 0, 3.9);
        QCOMPARE(marked.curveName, QString("%1 and %2"));
        QVERIFY(marked.message.contains("\n(%1 and %2)\n"));
    }

    void customFitFailures_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("params");
        QTest::addColumn<double>("nanAt");
        QTest::addColumn<QString>("message");
        // nanAt = -1 means no NaN is injected. "a=1 b=2" lacks a comma, so it fails parsing as one
        // malformed item.
        QTest::newRow("malformed") << "a*x+b" << "a=1 b=2" << -1.0
                                   << "Enter fit parameters as name=guess pairs, e.g. \"a=1, b=0.5\".";
        // Three data points cannot determine four parameters.
        QTest::newRow("too few points") << "a*x+b+c*d" << "a=1, b=2, c=3, d=4" << -1.0
                                        << "The fit could not be completed:\nToo few data points (3) for 4 parameters.";
        QTest::newRow("NaN in data") << "a*x+b" << "a=1, b=2" << 1.0
                                     << "The fit could not be completed:\nThe data contain values that are not finite.";
        // q is not declared as a parameter. The empty message selects the branch that only
        // requires the library's error text to mention q.
        QTest::newRow("unknown name") << "a*x+q" << "a=1" << -1.0 << "";
    }
    void customFitFailures()
    {
        QFETCH(QString, expression);
        QFETCH(QString, params);
        QFETCH(double, nanAt);
        QFETCH(QString, message);
        WorkingData d = line({0, 1, 2});
        // A non-negative nanAt is the index of the y value replaced by NaN.
        if (nanAt >= 0) d.y[std::size_t(nanAt)] = std::numeric_limits<double>::quiet_NaN();
        const auto out = customFitOutcome(expression, params, "", d, 0, 2);
        QVERIFY(!out.ok);
        QCOMPARE(out.title, QString("Custom Fit"));
        if (message.isEmpty()) // the expression library's own words follow
            QVERIFY2(out.message.startsWith("The fit could not be completed:\n") && out.message.contains("q"),
                     qPrintable(out.message));
        else
            QCOMPARE(out.message, message);
    }

    void polynomial()
    {
        const WorkingData three = line({0, 1, 2});
        // A cubic needs at least four points, so three fail.
        const auto failed = polynomialOutcome(three, 3, 0, 2);
        QVERIFY(!failed.ok);
        QCOMPARE(failed.title, QString("Postprocess"));
        QCOMPARE(failed.message, QString("Polynomial fit failed (too few points)."));

        WorkingData four;
        four.x = {0, 1, 2, 3};
        // The points lie exactly on 1 - 2x + 0.5x^3, so the fitted coefficients print as 1, -2, 0
        // and 0.5.
        for (double x : four.x) four.y.push_back(1 - 2 * x + 0.5 * x * x * x);
        four.err.assign(4, 0.0);
        const auto cubic = polynomialOutcome(four, 3, 0, 3);
        QVERIFY(cubic.ok);
        QCOMPARE(cubic.curveName, QString("Poly deg 3"));
        QCOMPARE(cubic.processedLabel, QString("Poly deg 3"));
        QCOMPARE(cubic.points.size(), 201);
        QCOMPARE(cubic.points[200].x(), 3.0);
        // At the last grid point x = 3, the cubic gives 1 - 6 + 13.5 = 8.5.
        QVERIFY(std::abs(cubic.points[200].y() - 8.5) < 1e-9);
        QCOMPARE(cubic.title, QString("Polynomial Fit"));
        QVERIFY(cubic.message.startsWith("Polynomial fit of degree 3\n\n  c[0] = 1\n  c[1] = -2\n"));
        QVERIFY(cubic.message.contains("  c[3] = 0.5\n\n  RMS residual = "));
    }

    void maxwellBoltzmannSampled_data()
    {
        QTest::addColumn<int>("weighting");
        QTest::addColumn<QString>("description");
        // Weighting 0, 1 and 2 map to the three descriptions printed in the report header.
        QTest::newRow("population") << 0 << "weighted by bin population";
        QTest::newRow("error bars") << 1 << "weighted by 1/sigma^2 of the error bars";
        QTest::newRow("uniform") << 2 << "unweighted";
    }
    void maxwellBoltzmannSampled()
    {
        QFETCH(int, weighting);
        QFETCH(QString, description);
        const double kT = 1.5;
        const auto out = maxwellBoltzmannOutcome(sampledHistogram(kT, 200000), 3, MaxwellWeighting(weighting));
        QVERIFY2(out.ok, qPrintable(out.message));
        QCOMPARE(out.curveName, QString("Maxwell-Boltzmann"));
        QCOMPARE(out.processedLabel, QString("M-B fit"));
        QCOMPARE(out.points.size(), 201);
        // The first grid point is 0.1 because the zero-energy bin is excluded from the fit.
        QCOMPARE(out.points.first().x(), 0.1); // the curve spans the positive energies only
        QVERIFY(out.message.startsWith("Maxwell-Boltzmann fit in 3 dimension(s), " + description
                                       + ":\n  f(E) = A*sqrt(x)*exp(-x/kT)\n\n  kT  = "));
        // The text after "kT  = " is taken up to the next space and parsed as the fitted value.
        const QString fitted = out.message.section("kT  = ", 1, 1).section(' ', 0, 0);
        QVERIFY2(std::abs(fitted.toDouble() - kT) < 0.05 * kT, qPrintable(fitted));
        // With 200000 draws, the fitted and measured values agree, so no disagreement paragraph is
        // printed.
        QVERIFY(!out.message.contains("disagree"));
        // The bin at E = 0 is left out, and said so before the note on units.
        QVERIFY(out.message.endsWith("\n1 point(s) at E <= 0 were left out of the fit.\n\nkT is in the "
                                     "energy units of the plotted data; divide by the\nBoltzmann "
                                     "constant in those units to obtain a temperature."));
    }

    void maxwellBoltzmannEdges()
    {
        // line({0, 0.5, 1}) has only two positive energies, below the three required.
        WorkingData twoBins = line({0, 0.5, 1.0});
        const auto few = maxwellBoltzmannOutcome(twoBins, 3, MaxwellWeighting::Population);
        QVERIFY(!few.ok);
        QCOMPARE(few.title, QString("Maxwell-Boltzmann Fit"));
        QCOMPARE(few.message, QString("Fewer than 3 data points with a positive energy.\n"
                                      "The x axis has to be the energy, not the bin index."));

        WorkingData zeros;
        zeros.x = {0.5, 1, 1.5, 2};
        // No y is positive, so population weighting gives every point zero weight and the fit
        // stops.
        zeros.y = {0, -1, 0, 0};
        zeros.err = {0, 0, 0, 0};
        // No bin has a positive population: the fit refuses rather than report its start.
        const auto unweighable = maxwellBoltzmannOutcome(zeros, 3, MaxwellWeighting::Population);
        QVERIFY(!unweighable.ok);
        QVERIFY2(unweighable.message.startsWith("The fit could not be completed:\nToo few points with a "
                                                "positive weight (0) for 2 parameters."),
                 qPrintable(unweighable.message));
        // Error-bar weighting without bars falls back to an unweighted fit, which succeeds
        // with a zero mean energy and no disagreement paragraph.
        const auto noBars = maxwellBoltzmannOutcome(zeros, 1, MaxwellWeighting::ErrorBars);
        QVERIFY2(noBars.ok, qPrintable(noBars.message));
        QVERIFY(noBars.message.startsWith("Maxwell-Boltzmann fit in 1 dimension(s), unweighted (the data "
                                          "carries no error bars):\n  f(E) = A*exp(-x/kT)/sqrt(x)\n"));
        QVERIFY(noBars.message.contains("  <E> = 0   (measured)\n  kT  = 0   (from <E>"));
        QVERIFY(!noBars.message.contains("disagree"));
        // Every x here is positive, so the left-out sentence is absent.
        QVERIFY(!noBars.message.contains("left out"));
        QCOMPARE(maxwellBoltzmannExpression(2), QString("A*exp(-x/kT)"));
    }

    void birchMurnaghan()
    {
        WorkingData d;
        // 0.5 is exact in binary, so the loop reaches 20 exactly and yields 15 volumes from 13 to
        // 20.
        for (double V = 13.0; V <= 20.0; V += 0.5) {
            d.x.push_back(V);
            d.y.push_back(bmEnergy(V, -3.5, 16.0, 0.8, 4.5));
        }
        d.err.assign(d.x.size(), 0.0);
        // Passing 4 makes the lattice constant the cube root of 4 * V0 = cbrt(64) = 4.
        const EosOutcome out = birchMurnaghanOutcome(d, 13.0, 20.0, 4);
        QVERIFY(out.ok);
        QVERIFY(std::abs(out.fit.vol0 - 16.0) < 1e-6);
        QVERIFY(std::abs(out.latticeConstant - 4.0) < 1e-6);
        QCOMPARE(out.points.size(), 201);
        QCOMPARE(out.points.first().x(), 13.0);
        QCOMPARE(out.points.last().x(), 20.0);
        // The report has six rows: V0 prints as "16", the second row carries the cube-root label,
        // and the fourth holds B0.
        const auto rows = eosReportRows(out, 4);
        QCOMPARE(rows.size(), 6);
        QVERIFY(rows[1].first.contains(QString::fromUtf8("\u221B(4 &times; V<sub>0</sub>)")));
        QCOMPARE(rows[1].second, QString("4"));
        QCOMPARE(rows[0].second, QString("16"));
        QVERIFY(std::abs(rows[3].second.toDouble() - 0.8) < 1e-6);

        // Replacing V = 14.5 with -1 introduces a non-positive volume, which fails the fit with
        // the combined message.
        d.x[3] = -1.0; // a volume that is not positive
        const EosOutcome bad = birchMurnaghanOutcome(d, -1.0, 20.0, 4);
        QVERIFY(!bad.ok);
        QCOMPARE(bad.message, QString("Birch-Murnaghan fit failed (needs >= 4 points, positive volumes, "
                                      "and a minimum within the data)."));
    }

    void grid()
    {
        // The expected values match count points spaced evenly from the second argument to the
        // first. For example, 3 points from 0 to 10 give step 5, and the result is empty when the
        // two ends coincide.
        QCOMPARE(outputGrid(10, 0, 3), (Vec{0, 5, 10}));
        QCOMPARE(outputGrid(4, 1, 2), (Vec{1, 4}));
        QVERIFY(outputGrid(2, 2, 50).empty());
    }

    void autocorrelationTable()
    {
        const Vec y{1, 3, 2, 5, 4, 4, 1};
        // Seven samples allow lags 0 through 6. The lag-0 value is exactly 1, so the column is
        // normalized.
        const auto out = autocorrelationOutcome(y, 6, "Temp");
        QVERIFY(out.ok);
        QCOMPARE(out.table.names, QStringList({"lag", "ACF: Temp"}));
        QCOMPARE(out.table.columns[0], (Vec{0, 1, 2, 3, 4, 5, 6}));
        QCOMPARE(out.table.columns[1].front(), 1.0);
        QCOMPARE(out.fileSuffix, QString(" (ACF)"));
        QCOMPARE(out.windowTitle, QString("Autocorrelation - VARNOK-GUI"));
        QCOMPARE(out.announcement, QString("ACF: Temp"));

        // A constant series has no variation to normalize by, so the autocorrelation fails.
        const auto constant = autocorrelationOutcome(Vec(10, 2.0), 5, "Temp");
        QVERIFY(!constant.ok);
        QCOMPARE(constant.message,
                 QString("Could not compute the autocorrelation (constant or insufficient data)."));
    }

    void transforms()
    {
        // 41 samples of a damped cosine on [0, 10] with step 0.25.
        const Vec x = range(0, 0.25, 41);
        Vec y;
        for (double v : x) y.push_back(std::exp(-v) * std::cos(3 * v));
        const Vec rx(x.rbegin(), x.rend());
        const Vec ry(y.rbegin(), y.rend());

        const auto ascending = fourierOutcome(x, y, 0, 6, 13, FourierKind::Power, FourierWindow::Hann, "c");
        // Reversed data with swapped bounds give identical columns, so neither input order nor
        // bound order affects the transform.
        const auto descending = fourierOutcome(rx, ry, 6, 0, 13, FourierKind::Power, FourierWindow::Hann, "c");
        QVERIFY(ascending.ok);
        QCOMPARE(ascending.table.columns, descending.table.columns);
        QCOMPARE(ascending.table.names, QStringList({"omega", "FT power: c"}));
        QCOMPARE(ascending.table.columns[0].size(), std::size_t(13));
        QCOMPARE(ascending.fileSuffix, QString(" (FT)"));
        QCOMPARE(ascending.windowTitle, QString("Fourier Transform - VARNOK-GUI"));
        QCOMPARE(ascending.announcement, QString("FT: c"));
        // The transform kind selects the column name: power, cos or sin.
        QCOMPARE(fourierOutcome(x, y, 0, 1, 2, FourierKind::Cosine, FourierWindow::None, "c").table.names[1],
                 QString("FT cos: c"));
        QCOMPARE(fourierOutcome(x, y, 0, 1, 2, FourierKind::Sine, FourierWindow::None, "c").table.names[1],
                 QString("FT sin: c"));

        // A constant input of 1 yields exactly 1 at all five q values.
        const auto sq = structureFactorOutcome(x, Vec(x.size(), 1.0), 0.8, 0, 10, 5, FourierWindow::None, "g");
        QVERIFY(sq.ok);
        QCOMPARE(sq.table.names, QStringList({"q", "S(q): g"}));
        QCOMPARE(sq.table.columns[1], Vec(5, 1.0));
        QCOMPARE(sq.fileSuffix, QString(" (Sq)"));
        QCOMPARE(sq.windowTitle, QString("Structure Factor - VARNOK-GUI"));
        QCOMPARE(sq.announcement, QString("S(q): g"));

        // Equal bounds give a grid of zero width, which is rejected before any transform runs.
        const auto flat = fourierOutcome(x, y, 3, 3, 10, FourierKind::Cosine, FourierWindow::None, "c");
        QVERIFY(!flat.ok);
        QCOMPARE(flat.message, QString("The output grid has zero extent."));
        Vec withNan = y;
        withNan[4] = std::numeric_limits<double>::quiet_NaN();
        // A single sample and a NaN in the input both give the same insufficient-data message.
        for (const auto &bad : {fourierOutcome({1}, {1}, 0, 1, 5, FourierKind::Cosine, FourierWindow::None, "c"),
                                structureFactorOutcome(x, withNan, 1, 0, 1, 5, FourierWindow::None, "g")}) {
            QVERIFY(!bad.ok);
            QCOMPARE(bad.message, QString("Could not compute the transform (insufficient data)."));
        }
    }
};

// The test runs with a non-GUI application object, and the moc include that follows is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TstPostProcess)
#include "tst_postprocess.moc"
