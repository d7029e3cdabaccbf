/*
 * Turns chart data into post-processing results for the chart menu. It lists the menu entries and,
 * for each operation, the dialog rows and parameter limits to show. It then copies a series into
 * parallel x, y and error arrays, cuts them to an x-range, and runs a fit or transform on them.
 * Fits return a 201-point sampled curve with a text report, and transforms return a two-column
 * table with names for a new window. Failures return an outcome carrying only a title or message,
 * and ok is never set to true on those paths, so callers check ok before using points or tables.
 */
#include "charts/postprocess.h"

#include "numerics/customfit.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace {

// Intervals of every sampled result curve: 201 points.
constexpr int CURVE_INTERVALS = 200;
// Names longer than this give way to a generic processed label.
constexpr int LABEL_MAX = 12;

// Formats with at most `digits` significant digits, letting 'g' pick fixed or exponent notation,
// so 0.000012345 with 3 digits gives "1.23e-05".
QString g(double value, int digits)
{
    return QString::number(value, 'g', digits);
}

// Keeps names of up to 12 characters; "Poly deg 3" stays as it is, while a 20-character column
// name is replaced by the fallback.
QString shortLabel(const QString &name, const QString &fallback)
{
    return name.size() <= LABEL_MAX ? name : fallback;
}

// Only title and message are set, so ok keeps its default and points stay empty.
CurveOutcome failure(const QString &title, const QString &message)
{
    CurveOutcome out;
    out.title = title;
    out.message = message;
    return out;
}

// Evaluates f at CURVE_INTERVALS + 1 evenly spaced x from xLo to xHi inclusive; xLo = 0 and xHi =
// 2 give a step of 0.01. If xHi is below xLo the points run downward.
QList<QPointF> sampled(double xLo, double xHi, const std::function<double(double)> &f)
{
    QList<QPointF> points;
    points.reserve(CURVE_INTERVALS + 1);
    for (int i = 0; i <= CURVE_INTERVALS; ++i) {
        // Each x is computed from i rather than by adding a step repeatedly, so rounding error
        // does not build up along the 201 points.
        const double x = xLo + i * (xHi - xLo) / CURVE_INTERVALS;
        points.append(QPointF(x, f(x)));
    }
    return points;
}

TransformOutcome transformFailure(const QString &message)
{
    TransformOutcome out;
    out.message = message;
    return out;
}

// Rows stop at the shorter of the two vectors, so a length mismatch drops the extra values rather
// than reading past the end.
TransformOutcome transformTable(const QString &xName, const QString &yName,
                                const std::vector<double> &xs, const std::vector<double> &ys)
{
    TransformOutcome out;
    out.ok = true;
    out.table.setColumnNames({xName, yName});
    for (std::size_t i = 0; i < std::min(xs.size(), ys.size()); ++i) out.table.appendRow({xs[i], ys[i]});
    return out;
}

} // namespace

// Builds the menu in display order, with fits first, then a separator and the transforms. Overlay
// appears only when offerOverlay is set, and Restore appears after a second separator only when
// offerRestore is set.
QList<PostProcessEntry> postProcessEntries(bool offerOverlay, bool offerRestore)
{
    QList<PostProcessEntry> entries;
    auto add = [&entries](PostProcessOp op, const char *text) {
        entries.append({false, op, QString::fromLatin1(text)});
    };
    // A separator uses CustomFunction only as a placeholder with empty text, so callers must test
    // the first field before acting on op.
    auto separator = [&entries]() { entries.append({true, PostProcessOp::CustomFunction, {}}); };
    add(PostProcessOp::CustomFunction, "Custom function");
    if (offerOverlay) add(PostProcessOp::Overlay, "Overlay other data column");
    add(PostProcessOp::BirchMurnaghan, "Birch-Murnaghan EOS fit");
    add(PostProcessOp::MaxwellBoltzmann, "Maxwell-Boltzmann fit");
    add(PostProcessOp::Polynomial, "Polynomial fit");
    add(PostProcessOp::CustomFit, "Custom fit");
    separator();
    add(PostProcessOp::Autocorrelation, "Autocorrelation");
    add(PostProcessOp::Fourier, "Fourier transform");
    add(PostProcessOp::StructureFactor, "Structure factor");
    if (offerRestore) {
        separator();
        add(PostProcessOp::Restore, "Smoothed data (restore)");
    }
    return entries;
}

// Picks the dialog rows for one operation and derives the integer parameter limits from the point
// count n. For n = 10, autocorrelation allows lags 1..9 with a default of 5, and polynomial allows
// degrees 1..8 with a default of 3.
PostProcessRows postProcessRows(PostProcessOp op, int n)
{
    using R = PostProcessRow;
    PostProcessRows rows;
    const QString fitRange = QStringLiteral("Fit x-range:");
    const QString dataRange = QStringLiteral("Data x-range:");
    switch (op) {
    case PostProcessOp::Autocorrelation:
        rows.shown = {R::Parameter};
        rows.parameterLabel = QStringLiteral("Max lag:");
        rows.parameterMin = 1;
        rows.parameterMax = n - 1;
        // For n = 10 this gives 5. The n - 1 bound keeps the default within parameterMax when n is
        // small.
        rows.parameterValue = std::min(n / 2, n - 1);
        break;
    case PostProcessOp::Polynomial:
        rows.shown = {R::Parameter, R::Range};
        rows.rangeLabel = fitRange;
        rows.parameterLabel = QStringLiteral("Degree:");
        rows.parameterMin = 1;
        // A degree-d polynomial has d + 1 coefficients, so the degree stays below n and is capped
        // at 8; for n = 3 the range is 1..2 and the default is 2.
        rows.parameterMax = std::min(n - 1, 8);
        rows.parameterValue = std::min(3, n - 1);
        break;
    case PostProcessOp::BirchMurnaghan:
        rows.shown = {R::Range};
        rows.rangeLabel = fitRange;
        break;
    case PostProcessOp::CustomFunction:
        rows.shown = {R::Expression, R::Range};
        rows.rangeLabel = QStringLiteral("Plot x-range:");
        break;
    case PostProcessOp::CustomFit:
        rows.shown = {R::Expression, R::Parameters, R::Label, R::Range};
        rows.rangeLabel = fitRange;
        break;
    case PostProcessOp::MaxwellBoltzmann:
        rows.shown = {R::Parameter, R::Weighting, R::Range};
        rows.rangeLabel = fitRange;
        rows.parameterLabel = QStringLiteral("Dimensions:");
        rows.parameterMin = 1;
        rows.parameterMax = 3;
        rows.parameterValue = 3;
        break;
    case PostProcessOp::Fourier:
        rows.shown = {R::Transform, R::Window, R::Grid, R::Range};
        rows.rangeLabel = dataRange;
        break;
    case PostProcessOp::StructureFactor:
        rows.shown = {R::Window, R::Grid, R::Density, R::Range};
        rows.rangeLabel = dataRange;
        break;
    case PostProcessOp::Overlay:
        rows.shown = {R::Column};
        break;
    case PostProcessOp::Restore:
        rows.shown = {R::Explanation};
        break;
    }
    return rows;
}

// Returns pi/dx, the Nyquist angular frequency for the mean spacing dx of n points over [xMin,
// xMax]. For example, 101 points over 0..10 give dx = 0.1 and an end of about 31.42. With n <= 1
// or xMax <= xMin it falls back to 1.0.
double defaultGridEnd(int n, double xMin, double xMax)
{
    const double dx = n > 1 ? (xMax - xMin) / (n - 1) : 0.0;
    return dx > 0 ? 3.141592653589793 / dx : 1.0;
}

// Copies the first n points into x, y and err. err is the mean of |upper| and |lower|, so upper
// 0.2 with lower -0.4 gives 0.3. Without bars err is 0 for every point, which keeps all three
// vectors the same length.
WorkingData workingData(const QList<QPointF> &points, const QList<double> &upper,
                        const QList<double> &lower, int n)
{
    WorkingData data;
    // A negative n yields empty data, and an n beyond the series is cut to the series length, so
    // points[i] stays in range.
    n = std::clamp(n, 0, int(points.size()));
    const bool bars = upper.size() == points.size();
    const bool lowerBars = bars && lower.size() == points.size();
    data.x.reserve(std::size_t(n));
    data.y.reserve(std::size_t(n));
    data.err.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        data.x.push_back(points[i].x());
        data.y.push_back(points[i].y());
        if (bars) {
            const double up = std::abs(upper[i]);
            const double down = lowerBars ? std::abs(lower[i]) : up;
            data.err.push_back((up + down) / 2.0);
        } else {
            data.err.push_back(0.0);
        }
    }
    return data;
}

// Keeps points whose x lies in [lo - t, hi + t]. If hi is not above lo (this includes NaN), the
// data is returned whole and tooFew stays false. If fewer than 2 points survive, the whole data is
// returned and tooFew is set, so a fit never gets a one-point range.
WorkingData restrictToRange(const WorkingData &data, double lo, double hi, int decimals,
                            bool *tooFew)
{
    if (tooFew) *tooFew = false;
    if (!(hi > lo)) return data;
    // t is half a unit in the last displayed decimal plus a tiny relative term. For lo = 1, hi = 5
    // and decimals = 2, t is about 0.005, so x = 0.996 still counts as inside a range typed from a
    // rounded display.
    const double t = 1e-12 * std::max(std::abs(lo), std::abs(hi)) + 0.5 * std::pow(10.0, -decimals);
    WorkingData kept;
    for (int i = 0; i < data.size(); ++i) {
        const double x = data.x[std::size_t(i)];
        if (x >= lo - t && x <= hi + t) {
            kept.x.push_back(x);
            kept.y.push_back(data.y[std::size_t(i)]);
            kept.err.push_back(data.err[std::size_t(i)]);
        }
    }
    if (kept.size() >= 2) return kept;
    if (tooFew) *tooFew = true;
    return data;
}

// Parses "a=1, b=0.5" into (a, 1) and (b, 0.5). Empty pieces between commas are skipped. A piece
// without exactly one '=', with an empty name or with a non-numeric value clears the whole list
// and reports false. Blank input also reports false.
QList<FitParam> parseFitParams(const QString &text, bool *ok)
{
    QList<FitParam> params;
    bool good = true;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QStringList pieces = part.split(QLatin1Char('='), Qt::KeepEmptyParts);
        bool number = false;
        const QString name = pieces.size() == 2 ? pieces[0].trimmed() : QString();
        const double value = pieces.size() == 2 ? pieces[1].trimmed().toDouble(&number) : 0.0;
        if (name.isEmpty() || !number) {
            good = false;
            params.clear();
            break;
        }
        params.append(FitParam{name, value});
    }
    if (params.isEmpty()) good = false;
    if (ok) *ok = good;
    return params;
}

// Fails on a null pointer or fewer than 2 points. Otherwise the column's points become the curve
// unchanged, named after the selector text.
CurveOutcome overlayOutcome(const QList<QPointF> *points, const QString &selectorText)
{
    if (!points || points->size() < 2)
        return failure(QStringLiteral("Postprocess"),
                       QStringLiteral("The selected column has too few data points."));
    CurveOutcome out;
    out.ok = true;
    out.points = *points;
    out.curveName = selectorText;
    out.processedLabel = shortLabel(selectorText, QStringLiteral("Overlay"));
    return out;
}

// Evaluates the trimmed expression in x over [xLo, xHi] with CURVE_INTERVALS intervals. Both an
// evaluation error and a result of fewer than 2 points become failures with their own messages.
CurveOutcome customFunctionOutcome(const QString &expression, double xLo, double xHi)
{
    const QString title = QStringLiteral("Custom Function");
    const QString expr = expression.trimmed();
    const CustomCurve curve = evalCustomCurve(expr, xLo, xHi, CURVE_INTERVALS, QStringLiteral("x"));
    if (!curve.ok)
        return failure(title, QStringLiteral("Could not evaluate the expression:\n%1").arg(curve.error));
    if (curve.points.size() < 2)
        return failure(title, QStringLiteral("The expression did not produce a usable curve over "
                                             "the data range."));
    CurveOutcome out;
    out.ok = true;
    out.title = title;
    out.points = curve.points;
    out.curveName = expr;
    out.processedLabel = QStringLiteral("Custom f(x)");
    // One pass of substitution: an expression holding "%2" stays as typed.
    out.message = QStringLiteral("Plotted f(x) = %1\nover x in [%2, %3].").arg(expr, g(xLo, 6), g(xHi, 6));
    return out;
}

// Parameters are parsed first, so a bad parameter list fails before any fitting. The fit gets
// empty weights, which gives each point the same weight. A non-blank label becomes the curve name
// in place of the expression and adds a line to the report.
CurveOutcome customFitOutcome(const QString &expression, const QString &parameterText,
                              const QString &label, const WorkingData &data, double xLo,
                              double xHi)
{
    const QString title = QStringLiteral("Custom Fit");
    const QString expr = expression.trimmed();
    bool ok = false;
    const QList<FitParam> params = parseFitParams(parameterText, &ok);
    if (!ok)
        return failure(title, QStringLiteral("Enter fit parameters as name=guess pairs, e.g. "
                                             "\"a=1, b=0.5\"."));
    const CustomFit fit = fitCustomCurve(expr, params, data.x, data.y, xLo, xHi, CURVE_INTERVALS,
                                         QStringLiteral("x"), {});
    if (!fit.ok)
        return failure(title, QStringLiteral("The fit could not be completed:\n%1").arg(fit.error));

    const QString trimmedLabel = label.trimmed();
    CurveOutcome out;
    out.ok = true;
    out.title = title;
    out.points = fit.curve;
    out.curveName = trimmedLabel.isEmpty() ? expr : trimmedLabel;
    out.processedLabel = shortLabel(out.curveName, QStringLiteral("Custom fit"));
    QString report = QStringLiteral("Custom fit of f(x) = %1\n").arg(expr);
    if (!trimmedLabel.isEmpty()) report += QStringLiteral("(%1)\n").arg(trimmedLabel);
    report += QLatin1Char('\n');
    // Fitted values are listed in the order fitCustomCurve returns them, with 8 significant
    // digits.
    for (const FitParam &p : fit.params)
        report += QStringLiteral("  %1 = %2\n").arg(p.name, g(p.value, 8));
    report += QStringLiteral("\n  RMS residual = %1\n  iterations   = %2")
                  .arg(g(fit.rms, 6), QString::number(fit.iterations));
    out.message = report;
    return out;
}

// The degree in the name and report comes from the number of returned coefficients, not from the
// degree argument. The curve is sampled over [xLo, xHi], not over the data's own x-range.
CurveOutcome polynomialOutcome(const WorkingData &data, int degree, double xLo, double xHi)
{
    const PolyFit fit = polynomialFit(data.x, data.y, degree);
    if (!fit.ok)
        return failure(QStringLiteral("Postprocess"),
                       QStringLiteral("Polynomial fit failed (too few points)."));
    const int fitted = int(fit.coeffs.size()) - 1;
    CurveOutcome out;
    out.ok = true;
    out.title = QStringLiteral("Polynomial Fit");
    out.points = sampled(xLo, xHi, [&fit](double x) { return evalPolynomial(fit.coeffs, x); });
    out.curveName = QStringLiteral("Poly deg %1").arg(fitted);
    out.processedLabel = out.curveName;
    QString report = QStringLiteral("Polynomial fit of degree %1\n\n").arg(fitted);
    for (std::size_t i = 0; i < fit.coeffs.size(); ++i)
        report += QStringLiteral("  c[%1] = %2\n").arg(QString::number(i), g(fit.coeffs[i], 8));
    report += QStringLiteral("\n  RMS residual = %1").arg(g(fit.rms, 6));
    out.message = report;
    return out;
}

// Matches the shape E^(d/2 - 1) exp(-E/kT) used for the starting guess. d = 3 gives sqrt(x), d = 1
// gives 1/sqrt(x), and any other value, 2 included, gives the plain exponential.
QString maxwellBoltzmannExpression(int dimensions)
{
    if (dimensions == 3) return QStringLiteral("A*sqrt(x)*exp(-x/kT)");
    if (dimensions == 1) return QStringLiteral("A*exp(-x/kT)/sqrt(x)");
    return QStringLiteral("A*exp(-x/kT)");
}

// Drops points with E <= 0, guesses kT and A from moments of the data, chooses weights, and fits A
// and kT. It then reports the fitted kT beside the value implied by the mean energy alone.
CurveOutcome maxwellBoltzmannOutcome(const WorkingData &data, int d, MaxwellWeighting weighting)
{
    const QString title = QStringLiteral("Maxwell-Boltzmann Fit");
    std::vector<double> E, Y, S;
    int leftOut = 0;
    for (int i = 0; i < data.size(); ++i) {
        const auto k = std::size_t(i);
        // Only positive energies are kept, since sqrt(x) and 1/sqrt(x) need x > 0 and x = 0 would
        // divide by zero when d = 1.
        if (data.x[k] > 0) {
            E.push_back(data.x[k]);
            Y.push_back(data.y[k]);
            S.push_back(data.err[k]);
        } else {
            ++leftOut;
        }
    }
    if (E.size() < 3)
        return failure(title, QStringLiteral("Fewer than 3 data points with a positive energy.\n"
                                             "The x axis has to be the energy, not the bin index."));

    // Negative bin heights are clipped to 0 in the sums P and PE, so noise below zero cannot pull
    // the mean energy down.
    double P = 0, PE = 0, yMax = 0;
    for (std::size_t i = 0; i < E.size(); ++i) {
        const double p = std::max(Y[i], 0.0);
        P += p;
        PE += p * E[i];
        yMax = std::max(yMax, Y[i]);
    }
    const double exponent = d / 2.0 - 1.0;
    // Equipartition, <E> = (d/2) kT, gives kT0 = 2<E>/d. With d = 3, P = 10 and PE = 30, <E> = 3
    // and kT0 = 2. A non-positive or NaN result falls back to 1.
    double kT0 = P > 0 ? 2.0 * PE / (d * P) : 1.0;
    if (!(kT0 > 0)) kT0 = 1.0;
    double peak = 0;
    // The shape is taken at its highest point over the data energies, and A0 scales it up to the
    // tallest bin. With d = 2 the exponent is 0, so the peak is exp(-Emin/kT0).
    for (double e : E) peak = std::max(peak, std::pow(e, exponent) * std::exp(-e / kT0));
    const double A0 = peak > 0 && yMax > 0 ? yMax / peak : 1.0;

    std::vector<double> weights;
    QString description;
    switch (weighting) {
    case MaxwellWeighting::Population:
        for (double y : Y) weights.push_back(std::max(y, 0.0));
        description = QStringLiteral("weighted by bin population");
        break;
    // A zero error bar is replaced by the smallest positive one, so no weight becomes infinite.
    // With no positive error bars at all, weights stays empty and the fit is unweighted.
    case MaxwellWeighting::ErrorBars: {
        double smallest = 0;
        for (double s : S)
            if (s > 0 && (smallest == 0 || s < smallest)) smallest = s;
        if (smallest > 0) {
            for (double s : S) {
                const double sigma = s > 0 ? s : smallest;
                weights.push_back(1.0 / (sigma * sigma));
            }
            description = QStringLiteral("weighted by 1/sigma^2 of the error bars");
        } else {
            description = QStringLiteral("unweighted (the data carries no error bars)");
        }
        break;
    }
    case MaxwellWeighting::Uniform:
        description = QStringLiteral("unweighted");
        break;
    }

    const QString expression = maxwellBoltzmannExpression(d);
    // The fitted curve spans only the kept positive energies, from the smallest to the largest.
    const auto [eMin, eMax] = std::minmax_element(E.begin(), E.end());
    const CustomFit fit = fitCustomCurve(expression, {{QStringLiteral("A"), A0}, {QStringLiteral("kT"), kT0}},
                                         E, Y, *eMin, *eMax, CURVE_INTERVALS, QStringLiteral("x"),
                                         weights);
    if (!fit.ok)
        return failure(title, QStringLiteral("The fit could not be completed:\n%1").arg(fit.error));

    // Values are looked up by name. A missing parameter stays 0, which also skips the disagreement
    // note below.
    double kT = 0, A = 0;
    for (const FitParam &p : fit.params) {
        if (p.name == QLatin1String("kT")) kT = p.value;
        if (p.name == QLatin1String("A")) A = p.value;
    }
    const double meanE = P > 0 ? PE / P : 0.0;
    const double kTE = 2.0 * meanE / d;

    QString report =
        QStringLiteral("Maxwell-Boltzmann fit in %1 dimension(s), %2:\n  f(E) = %3\n\n"
                       "  kT  = %4   (from the fitted shape)\n  A   = %5\n\n"
                       "  <E> = %6   (measured)\n  kT  = %7   (from <E> = (d/2) kT alone)\n\n"
                       "  RMS residual = %8\n  iterations   = %9\n")
            .arg(QString::number(d), description, expression, g(kT, 8), g(A, 8), g(meanE, 8),
                 g(kTE, 8), g(fit.rms, 6), QString::number(fit.iterations));
    // The threshold is 10% of the larger estimate; kT = 2.0 against kTE = 2.3 differ by 0.3, which
    // exceeds 0.23, so the note is added.
    if (kT > 0 && kTE > 0 && std::abs(kT - kTE) > 0.1 * std::max(kT, kTE))
        report += QStringLiteral(
            "\nThe two disagree by more than 10%, so this data is not quite the distribution "
            "being fitted to it. Check the degrees of freedom: constrained or rigid molecules "
            "have fewer than three per atom, and a rigid 3-site water has two. Check as well "
            "that the histogram covers the whole distribution, since a tail beyond its range "
            "is missing from <E> and lowers it.\n");
    if (leftOut > 0)
        report += QStringLiteral("\n%1 point(s) at E <= 0 were left out of the fit.\n").arg(leftOut);
    report += QStringLiteral("\nkT is in the energy units of the plotted data; divide by the\n"
                             "Boltzmann constant in those units to obtain a temperature.");

    CurveOutcome out;
    out.ok = true;
    out.title = title;
    out.points = fit.curve;
    out.curveName = QStringLiteral("Maxwell-Boltzmann");
    out.processedLabel = QStringLiteral("M-B fit");
    out.message = report;
    return out;
}

// On failure ok stays unset and points stay empty, but the failed fit is still stored in out.fit.
// The lattice constant is the cube root of atoms times V0, so 4 atoms with V0 = 16 gives 4.
EosOutcome birchMurnaghanOutcome(const WorkingData &data, double xLo, double xHi, int atoms)
{
    EosOutcome out;
    out.fit = birchMurnaghanFit(data.x, data.y);
    if (!out.fit.ok) {
        out.message = QStringLiteral("Birch-Murnaghan fit failed (needs >= 4 points, positive "
                                     "volumes, and a minimum within the data).");
        return out;
    }
    out.ok = true;
    const EosFit &fit = out.fit;
    out.points = sampled(xLo, xHi, [&fit](double v) { return evalBirchMurnaghan(fit, v); });
    out.latticeConstant = std::cbrt(atoms * fit.vol0);
    return out;
}

// Returns (rich-text label, value) pairs that use HTML entities and sub tags, so they need a
// widget that renders rich text. B0' and the RMS residual are shown with 6 significant digits and
// the rest with 8.
QList<QPair<QString, QString>> eosReportRows(const EosOutcome &outcome, int atoms)
{
    const EosFit &fit = outcome.fit;
    return {
        {QStringLiteral("<b>V<sub>0</sub></b> &mdash; Equilibrium volume (from fit):"), g(fit.vol0, 8)},
        {QStringLiteral("<b>a<sub>0</sub></b> &mdash; Lattice constant \u221B(%1 &times; "
                        "V<sub>0</sub>):")
             .arg(atoms),
         g(outcome.latticeConstant, 8)},
        {QStringLiteral("<b>E<sub>0</sub></b> &mdash; Cohesive energy at V<sub>0</sub>:"),
         g(fit.energy0, 8)},
        {QStringLiteral("<b>B<sub>0</sub></b> &mdash; Bulk modulus (&minus;V<sub>0</sub> dP/dV at "
                        "V<sub>0</sub>):"),
         g(fit.bulk0, 8)},
        {QStringLiteral("<b>B<sub>0</sub>'</b> &mdash; Pressure derivative dB/dP at P=0:"),
         g(fit.bulk0Prime, 6)},
        {QStringLiteral("RMS residual:"), g(fit.rms, 6)},
    };
}

// Builds an inclusive grid between the two ends whatever their order; from = 10, to = 0 with 5
// points gives 0, 2.5, 5, 7.5, 10. Equal ends or fewer than 2 points give an empty grid, which
// callers report as zero extent.
std::vector<double> outputGrid(double from, double to, int points)
{
    std::vector<double> grid;
    if (from == to || points < 2) return grid;
    const double lo = std::min(from, to);
    const double hi = std::max(from, to);
    grid.reserve(std::size_t(points));
    for (int j = 0; j < points; ++j) grid.push_back(lo + j * (hi - lo) / (points - 1));
    return grid;
}

// Reorders x and y together by ascending x, breaking ties by y, with a stable sort. Data that is
// already non-decreasing, or vectors of unequal length, are left untouched.
void sortByX(std::vector<double> &x, std::vector<double> &y)
{
    bool ordered = true;
    // Equal neighbours count as ordered, so repeated x values alone do not trigger a sort.
    for (std::size_t i = 1; i < x.size() && ordered; ++i) ordered = !(x[i] < x[i - 1]);
    if (ordered || x.size() != y.size()) return;
    std::vector<std::size_t> order(x.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return x[a] < x[b] || (x[a] == x[b] && y[a] < y[b]);
    });
    std::vector<double> sx, sy;
    sx.reserve(x.size());
    sy.reserve(y.size());
    for (std::size_t i : order) {
        sx.push_back(x[i]);
        sy.push_back(y[i]);
    }
    x.swap(sx);
    y.swap(sy);
}

// An empty ACF becomes a failure. Otherwise the lags 0, 1, 2 and so on become the x column next to
// the ACF values.
TransformOutcome autocorrelationOutcome(const std::vector<double> &y, int maxLag,
                                        const QString &chartName)
{
    const std::vector<double> acf = autocorrelation(y, maxLag);
    if (acf.empty())
        return transformFailure(QStringLiteral("Could not compute the autocorrelation (constant or "
                                               "insufficient data)."));
    std::vector<double> lags(acf.size());
    std::iota(lags.begin(), lags.end(), 0.0);
    TransformOutcome out = transformTable(QStringLiteral("lag"), QStringLiteral("ACF: ") + chartName,
                                          lags, acf);
    out.fileSuffix = QStringLiteral(" (ACF)");
    out.windowTitle = QStringLiteral("Autocorrelation - VARNOK-GUI");
    out.announcement = QStringLiteral("ACF: ") + chartName;
    return out;
}

// x and y are taken by value, so sorting them for the transform leaves the caller's data as it
// was. The column prefix defaults to power and changes only for Cosine or Sine.
TransformOutcome fourierOutcome(std::vector<double> x, std::vector<double> y, double kFrom,
                                double kTo, int points, FourierKind kind, FourierWindow window,
                                const QString &chartName)
{
    sortByX(x, y);
    const std::vector<double> grid = outputGrid(kFrom, kTo, points);
    if (grid.empty()) return transformFailure(QStringLiteral("The output grid has zero extent."));
    const std::vector<double> result = fourierTransform(x, y, grid, kind, window);
    if (result.empty())
        return transformFailure(QStringLiteral("Could not compute the transform (insufficient data)."));
    QString prefix = QStringLiteral("FT power: ");
    if (kind == FourierKind::Cosine) prefix = QStringLiteral("FT cos: ");
    if (kind == FourierKind::Sine) prefix = QStringLiteral("FT sin: ");
    TransformOutcome out = transformTable(QStringLiteral("omega"), prefix + chartName, grid, result);
    out.fileSuffix = QStringLiteral(" (FT)");
    out.windowTitle = QStringLiteral("Fourier Transform - VARNOK-GUI");
    out.announcement = QStringLiteral("FT: ") + chartName;
    return out;
}

// Follows the same path as fourierOutcome: sort, build the grid, transform, tabulate. It also
// passes the number density to structureFactor and names the table's x column q.
TransformOutcome structureFactorOutcome(std::vector<double> x, std::vector<double> y,
                                        double density, double kFrom, double kTo, int points,
                                        FourierWindow window, const QString &chartName)
{
    sortByX(x, y);
    const std::vector<double> grid = outputGrid(kFrom, kTo, points);
    if (grid.empty()) return transformFailure(QStringLiteral("The output grid has zero extent."));
    const std::vector<double> result = structureFactor(x, y, density, grid, window);
    if (result.empty())
        return transformFailure(QStringLiteral("Could not compute the transform (insufficient data)."));
    TransformOutcome out = transformTable(QStringLiteral("q"), QStringLiteral("S(q): ") + chartName,
                                          grid, result);
    out.fileSuffix = QStringLiteral(" (Sq)");
    out.windowTitle = QStringLiteral("Structure Factor - VARNOK-GUI");
    out.announcement = QStringLiteral("S(q): ") + chartName;
    return out;
}
