#include "numerics/fits.h"

#include "numerics/floatmat.h"

#include <algorithm>
#include <cmath>

namespace {

std::vector<double> solveNormalEquations(const float_mat &A, const std::vector<double> &y)
{
    float_mat Y(y.size(), 1, 0.0);
    for (std::size_t i = 0; i < y.size(); ++i)
        Y[i][0] = y[i];
    const float_mat At = transpose(A);
    const float_mat X = lin_solve(At * A, At * Y);
    std::vector<double> out;
    out.reserve(X.size());
    for (const auto &row : X)
        out.push_back(row.empty() ? std::nan("") : row[0]);
    return out;
}

double bmEnergy(const std::array<double, 4> &c, double t)
{
    return c[1] * t + c[0] + c[2] * t * t + c[3] * t * t * t;
}

} // namespace

double evalPolynomial(const std::vector<double> &coefficients, double x)
{
    double sum = 0.0;
    double power = 1.0;
    for (double c : coefficients) {
        sum += c * power;
        power *= x;
    }
    return sum;
}

double evalBirchMurnaghan(const EosFit &fit, double V)
{
    return bmEnergy(fit.coeffs, std::pow(V, -2.0 / 3.0));
}

PolyFit polynomialFit(const std::vector<double> &x, const std::vector<double> &y, int degree)
{
    PolyFit fit;
    const std::size_t n = x.size();
    if (y.size() != n || degree < 0 || static_cast<std::size_t>(degree) >= n)
        return fit;

    const std::size_t cols = static_cast<std::size_t>(degree) + 1;
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            return fit;
    // Fewer distinct x than coefficients leave the polynomial undetermined; the
    // normal equations would then give rounding noise instead of failing.
    std::vector<double> sorted = x;
    std::sort(sorted.begin(), sorted.end());
    if (static_cast<std::size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin()) < cols)
        return fit;

    float_mat A(n, cols, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double power = 1.0;
        for (std::size_t j = 0; j < cols; ++j) {
            A[i][j] = power;
            power *= x[i];
        }
    }
    std::vector<double> coeffs = solveNormalEquations(A, y);

    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = y[i] - evalPolynomial(coeffs, x[i]);
        sum += d * d;
    }
    const double rms = std::sqrt(sum / static_cast<double>(n));

    // A singular or overflowing system is a failed fit, not a curve of NaN.
    if (!std::isfinite(rms))
        return fit;
    for (double c : coeffs)
        if (!std::isfinite(c))
            return fit;
    fit.coeffs = std::move(coeffs);
    fit.rms = rms;
    fit.ok = true;
    return fit;
}

EosFit birchMurnaghanFit(const std::vector<double> &V, const std::vector<double> &E)
{
    EosFit fit;
    const std::size_t n = V.size();
    if (E.size() != n || n < 4)
        return fit;
    for (double v : V)
        if (!(v > 0.0) || !std::isfinite(v))
            return fit;
    // The cubic in t has four coefficients; fewer distinct volumes leave it
    // undetermined and the normal equations would give rounding noise.
    std::vector<double> sorted = V;
    std::sort(sorted.begin(), sorted.end());
    if (std::unique(sorted.begin(), sorted.end()) - sorted.begin() < 4)
        return fit;

    const double twoThirds = -2.0 / 3.0;
    float_mat A(n, 4, 0.0);
    std::vector<double> t(n);
    for (std::size_t i = 0; i < n; ++i) {
        t[i] = std::pow(V[i], twoThirds);
        A[i][0] = 1.0;
        A[i][1] = t[i];
        A[i][2] = t[i] * t[i];
        A[i][3] = t[i] * t[i] * t[i];
    }
    const std::vector<double> c = solveNormalEquations(A, E);
    for (std::size_t j = 0; j < 4 && j < c.size(); ++j)
        fit.coeffs[j] = c[j];
    const double c0 = fit.coeffs[0], c1 = fit.coeffs[1], c2 = fit.coeffs[2], c3 = fit.coeffs[3];

    // Stationary points of E(t): roots of c1 + 2 c2 t + 3 c3 t^2.
    std::vector<double> candidates;
    const bool finite = std::isfinite(c0) && std::isfinite(c1) && std::isfinite(c2) && std::isfinite(c3);
    if (!finite) {
        // singular or overflowing normal equations: no minimum
    } else if (std::fabs(c3) >= 1e-14) {
        const double d = c2 * 4.0 * c2 - c3 * 12.0 * c1;
        if (d >= 0.0) {
            candidates.push_back((-2.0 * c2 + std::sqrt(d)) / (6.0 * c3));
            candidates.push_back((-2.0 * c2 - std::sqrt(d)) / (6.0 * c3));
        }
    } else if (c2 != 0.0) {
        candidates.push_back(-c1 / (c2 + c2));
    }

    for (double t0 : candidates) {
        if (!(t0 > 0.0))
            continue;
        const double V0 = std::pow(t0, -1.5);
        const double d2 = (10.0 / 9.0) * c1 * std::pow(V0, -8.0 / 3.0)
                          + (28.0 / 9.0) * c2 * std::pow(V0, -10.0 / 3.0)
                          + 6.0 * c3 * std::pow(V0, -4.0);
        if (!(d2 > 0.0))
            continue;
        const double d3 = -(80.0 / 27.0) * c1 * std::pow(V0, -11.0 / 3.0)
                          - (280.0 / 27.0) * c2 * std::pow(V0, -13.0 / 3.0)
                          - 24.0 * c3 * std::pow(V0, -5.0);
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double d = E[i] - bmEnergy(fit.coeffs, t[i]);
            sum += d * d;
        }
        const double energy0 = c1 * t0 + c0 + c2 * t0 * t0 + t0 * c3 * t0 * t0;
        const double bulk0 = V0 * d2;
        const double bulk0Prime = -1.0 - (d3 * V0) / d2;
        const double rms = std::sqrt(sum / static_cast<double>(n));
        // Overflow in the powers or the residuals is a failed fit, not a result.
        if (!std::isfinite(V0) || !std::isfinite(energy0) || !std::isfinite(bulk0)
            || !std::isfinite(bulk0Prime) || !std::isfinite(rms))
            return fit;
        fit.vol0 = V0;
        fit.energy0 = energy0;
        fit.bulk0 = bulk0;
        fit.bulk0Prime = bulk0Prime;
        fit.rms = rms;
        fit.ok = true;
        return fit;
    }
    return fit;
}
