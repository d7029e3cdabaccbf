#include "numerics/customfit.h"

#include "numerics/compiledexpression.h"
#include "numerics/leptonmini/blockprogram.h"
#include "numerics/leptonmini/leptonmini.h"
#include "numerics/levmar.h"

#include <QCoreApplication>

#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <string>

namespace {

using VarMap = std::map<std::string, double>;

QString tr(const char *text)
{
    return QCoreApplication::translate("CustomFit", text);
}

bool isFiniteValue(double v)
{
    return std::fabs(v) <= std::numeric_limits<double>::max();
}

// Samples i = 0..k of [xmin, xmax]; eval may throw.
template<class Eval>
QList<QPointF> sample(double xmin, double xmax, int npoints, const Eval &eval)
{
    const int k = std::max(npoints, 1);
    QList<QPointF> points;
    points.reserve(k + 1);
    for (int i = 0; i <= k; ++i) {
        const double x = i * (xmax - xmin) / k + xmin;
        // An interval that is not finite gives NaN or infinite positions: no point there.
        if (!isFiniteValue(x))
            continue;
        const double value = eval(x);
        if (isFiniteValue(value))
            points.append(QPointF(x, value));
    }
    return points;
}

CustomFit failed(const QString &message)
{
    CustomFit fit;
    fit.error = message;
    return fit;
}

} // namespace

CustomCurve evalCustomCurve(const QString &expression, double xmin, double xmax, int npoints,
                            const QString &variable)
{
    CustomCurve curve;
    const QString text = expression.trimmed();
    if (text.isEmpty()) {
        curve.error = tr("The expression is empty.");
        return curve;
    }
    const CompiledExpression compiled(text);
    if (!compiled.ok) {
        curve.error = compiled.error;
        return curve;
    }
    try {
        const LeptonMini::ExpressionProgram &program = *compiled.program;
        std::vector<int> binding;
        bool bound = true;
        try {
            binding = program.bindVariables({variable.toStdString()});
        } catch (const std::exception &) {
            bound = false;
        }
        if (bound) {
            curve.points = sample(xmin, xmax, npoints, [&](double at) { return program.evaluate(&at, binding); });
        } else {
            // Another name in the expression: evaluating by name reports it, unless
            // no sample position is finite and nothing is evaluated at all.
            VarMap vars;
            double &x = vars[variable.toStdString()];
            curve.points = sample(xmin, xmax, npoints, [&](double at) {
                x = at;
                return compiled.evaluate(vars);
            });
        }
        curve.ok = true;
    } catch (const std::exception &e) {
        curve.points.clear();
        curve.error = QString::fromUtf8(e.what());
    }
    return curve;
}

namespace {

// The checks of the input that need no parsing, in the order the user is told of them;
// `names` receives the trimmed parameter names. Empty when the input can be fitted.
QString checkFitInput(const QString &text, const QList<FitParam> &params,
                      const std::vector<double> &xs, const std::vector<double> &ys,
                      const QString &variable, QStringList &names)
{
    if (text.isEmpty()) return tr("The expression is empty.");
    if (params.isEmpty()) return tr("No fit parameters were given.");
    if (xs.size() != ys.size()) return tr("The x and y data have different lengths.");
    const std::size_t m = xs.size();
    const std::size_t n = static_cast<std::size_t>(params.size());
    if (m < n) return tr("Too few data points (%1) for %2 parameters.").arg(m).arg(n);

    for (const FitParam &p : params) {
        const QString name = p.name.trimmed();
        if (name.isEmpty()) return tr("A fit parameter has an empty name.");
        if (name == variable)
            return tr("Parameter name '%1' clashes with the variable name.").arg(name);
        if (names.contains(name)) return tr("Duplicate parameter name '%1'.").arg(name);
        names.append(name);
    }
    // A NaN or infinite data value would make every cost NaN: no step could be
    // accepted and the fit would end "converged" with a NaN residual.
    for (std::size_t i = 0; i < m; ++i)
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]))
            return tr("The data contain values that are not finite.");
    return {};
}

// The factor of each point's residual, the square root of its weight (0 for a weight
// that is not positive). Empty when the weights can be used, else the reason.
QString residualFactors(const std::vector<double> &weights, std::size_t n,
                        std::vector<double> &factor)
{
    const std::size_t m = weights.size();
    std::size_t positive = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const double w = weights[i];
        if (w > 0.0) {
            if (std::isinf(w)) return tr("The weights contain infinite values.");
            factor[i] = std::sqrt(w);
            ++positive;
        } else {
            factor[i] = 0.0;
        }
    }
    // Points of weight 0 do not constrain the fit: with fewer of the others
    // than parameters the solution is not determined.
    if (positive < n)
        return tr("Too few points with a positive weight (%1) for %2 parameters.")
            .arg(positive)
            .arg(n);
    return {};
}

// The scaled residuals and their Jacobian from one program that yields the model and
// its n derivatives; false when any of them is not finite at some point. The program
// and the data must outlive the returned model.
LevmarFlatModel residualModel(const LeptonMini::BlockProgram &program,
                              const std::vector<double> &xs, const std::vector<double> &ys,
                              const std::vector<double> &factor, std::size_t n, SumExecution exec)
{
    const std::size_t m = xs.size();
    return [&program, &xs, &ys, &factor, m, n,
            exec](const std::vector<double> &p, std::vector<double> &r, std::vector<double> &J) {
        std::vector<unsigned char> good(m, 1);
        // Each point is independent; every range gets its own value buffers.
        numerics::forEachRange(
            m, static_cast<double>(n + 1) * 16.0, exec, [&](std::size_t begin, std::size_t end) {
                const std::size_t count = end - begin;
                std::vector<double> values((n + 1) * count);
                std::vector<double *> out(n + 1);
                for (std::size_t o = 0; o <= n; ++o) out[o] = values.data() + o * count;
                const double *x = xs.data() + begin;
                try {
                    program.evaluate(&x, p.data(), count, out.data());
                } catch (const std::exception &) {
                    std::fill(good.begin() + static_cast<std::ptrdiff_t>(begin),
                              good.begin() + static_cast<std::ptrdiff_t>(end), 0);
                    return;
                }
                for (std::size_t t = 0; t < count; ++t) {
                    const std::size_t i = begin + t;
                    const double f = out[0][t];
                    if (!std::isfinite(f)) {
                        good[i] = 0;
                        continue;
                    }
                    r[i] = (f - ys[i]) * factor[i];
                    for (std::size_t j = 0; j < n; ++j) {
                        const double d = out[j + 1][t];
                        if (!std::isfinite(d)) {
                            good[i] = 0;
                            break;
                        }
                        J[i * n + j] = d * factor[i];
                    }
                }
            });
        for (unsigned char g : good)
            if (!g) return false;
        return true;
    };
}

// The fit of a converged solve: the parameters, the sampled curve and the residual of
// the data (without the weights). Fails when that residual is not finite.
CustomFit fittedCurve(const LevmarResult &res, const QStringList &names,
                      const LeptonMini::ParsedExpression &model, const std::string &var,
                      const std::vector<std::string> &pnames, const std::vector<double> &xs,
                      const std::vector<double> &ys, bool weighted, double xmin, double xmax,
                      int npoints)
{
    const std::size_t m = xs.size();
    CustomFit fit;
    for (std::size_t j = 0; j < pnames.size(); ++j)
        fit.params.append(FitParam{names[static_cast<int>(j)], res.params[j]});
    const LeptonMini::BlockProgram curve({model}, {var}, pnames);
    const auto evaluateAt = [&](double at) {
        double value = 0.0;
        double *out = &value;
        const double *x = &at;
        curve.evaluate(&x, res.params.data(), 1, &out);
        return value;
    };
    fit.curve = sample(xmin, xmax, npoints, evaluateAt);
    if (weighted) {
        std::vector<double> values(m);
        double *out = values.data();
        const double *x = xs.data();
        curve.evaluate(&x, res.params.data(), m, &out);
        double sum = 0.0;
        for (std::size_t i = 0; i < m; ++i) {
            const double d = values[i] - ys[i];
            sum += d * d;
        }
        fit.rms = std::sqrt(sum / static_cast<double>(m));
    } else {
        fit.rms = res.rms;
    }
    // Finite data can still overflow the squared residuals; an infinite cost
    // cannot be lowered, and the solver would report it as converged.
    if (!std::isfinite(fit.rms)) return failed(tr("The fit did not reach a finite residual."));
    fit.iterations = res.iterations;
    fit.ok = true;
    return fit;
}

} // namespace

CustomFit fitCustomCurve(const QString &expression, const QList<FitParam> &params,
                         const std::vector<double> &xs, const std::vector<double> &ys, double xmin,
                         double xmax, int npoints, const QString &variable,
                         const std::vector<double> &weights, SumExecution exec)
{
    const QString text = expression.trimmed();
    QStringList names;
    const QString problem = checkFitInput(text, params, xs, ys, variable, names);
    if (!problem.isEmpty()) return failed(problem);
    const std::size_t m = xs.size();
    const std::size_t n = static_cast<std::size_t>(params.size());

    const std::string var = variable.toStdString();
    std::vector<std::string> pnames;
    for (const QString &name : names) pnames.push_back(name.toStdString());

    try {
        const LeptonMini::ParsedExpression model =
            LeptonMini::Parser::parse(text.toStdString()).optimize();
        std::vector<LeptonMini::ParsedExpression> derivs;
        for (const std::string &p : pnames) derivs.push_back(model.differentiate(p).optimize());

        VarMap probe;
        for (std::size_t j = 0; j < n; ++j) probe[pnames[j]] = params[static_cast<int>(j)].value;
        probe[var] = xs[0];
        (void)model.evaluate(probe);

        const bool weighted = weights.size() == m;
        std::vector<double> factor(m, 1.0);
        if (weighted) {
            const QString unusable = residualFactors(weights, n, factor);
            if (!unusable.isEmpty()) return failed(unusable);
        }

        // The model and its derivatives in one program over blocks of points:
        // shared subexpressions once per point, parameter-only parts once per call.
        std::vector<LeptonMini::ParsedExpression> outputs{model};
        outputs.insert(outputs.end(), derivs.begin(), derivs.end());
        const LeptonMini::BlockProgram program(outputs, {var}, pnames);
        const LevmarFlatModel residuals = residualModel(program, xs, ys, factor, n, exec);

        std::vector<double> start;
        for (const FitParam &p : params)
            start.push_back(p.value);
        const LevmarResult res = levmarFitFlat(static_cast<int>(m), static_cast<int>(n), start, residuals, 200, 1e-12);
        if (!res.ok)
            return failed(QString::fromUtf8(res.message.c_str()));
        return fittedCurve(res, names, model, var, pnames, xs, ys, weighted, xmin, xmax, npoints);
    } catch (const std::exception &e) {
        return failed(QString::fromUtf8(e.what()));
    }
}
