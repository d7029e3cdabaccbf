#include "numerics/fits.h"

#include "numerics/floatmat.h"

#include <algorithm>
#include <cmath>

namespace {

// Least-squares solution of A x = y by Householder QR, one value per column of A.
// The triangular system keeps the condition number of A instead of squaring it as
// the normal equations do. A rank-deficient A gives NaN or infinite values.
std::vector<double> leastSquares(float_mat A, std::vector<double> y)
{
    const std::size_t n = A.rows();
    const std::size_t m = A.cols();
    const double nan = std::nan("");
    if (n < m || y.size() != n)
        return std::vector<double>(m, nan);
    std::vector<double> v(n);
    for (std::size_t k = 0; k < m; ++k) {
        double norm = 0.0;
        for (std::size_t i = k; i < n; ++i)
            norm = std::hypot(norm, A[i][k]);
        if (norm == 0.0)
            return std::vector<double>(m, nan);
        const double alpha = A[k][k] > 0.0 ? -norm : norm;
        // Reflector v = a - alpha e_k, applied as I - 2 v v^T / (v^T v).
        double vv = 0.0;
        for (std::size_t i = k; i < n; ++i) {
            v[i] = A[i][k] - (i == k ? alpha : 0.0);
            vv += v[i] * v[i];
        }
        auto reflect = [&](auto &&at) {
            double dot = 0.0;
            for (std::size_t i = k; i < n; ++i)
                dot += v[i] * at(i);
            const double f = 2.0 * dot / vv;
            for (std::size_t i = k; i < n; ++i)
                at(i) -= f * v[i];
        };
        for (std::size_t j = k + 1; j < m; ++j)
            reflect([&](std::size_t i) -> double & { return A[i][j]; });
        reflect([&](std::size_t i) -> double & { return y[i]; });
        A[k][k] = alpha;
    }
    std::vector<double> x(m);
    for (std::size_t k = m; k-- > 0;) {
        double sum = y[k];
        for (std::size_t j = k + 1; j < m; ++j)
            sum -= A[k][j] * x[j];
        x[k] = sum / A[k][k];
    }
    return x;
}

// u = (v - centre) / scale maps the data onto [-1, 1], so that the powers of u stay
// of order one however far from zero the data lie.
struct Scaling
{
    double centre = 0.0;
    double scale = 1.0;
};

Scaling scalingOf(const std::vector<double> &values)
{
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    Scaling s;
    s.centre = 0.5 * (*lo + *hi);
    const double half = 0.5 * (*hi - *lo);
    s.scale = half > 0.0 ? half : 1.0;
    return s;
}

// Least-squares polynomial with `cols` coefficients in ascending powers of u.
std::vector<double> scaledFit(const std::vector<double> &v, const std::vector<double> &y,
                              std::size_t cols, const Scaling &s)
{
    float_mat A(v.size(), cols, 0.0);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double u = (v[i] - s.centre) / s.scale;
        double power = 1.0;
        for (std::size_t j = 0; j < cols; ++j) {
            A[i][j] = power;
            power *= u;
        }
    }
    return leastSquares(std::move(A), y);
}

// The same polynomial in ascending powers of v, by Horner's scheme on polynomials:
// q <- q (v - centre) / scale + a_k.
std::vector<double> unscaled(const std::vector<double> &a, const Scaling &s)
{
    std::vector<double> q;
    for (std::size_t k = a.size(); k-- > 0;) {
        std::vector<double> next(q.size() + 1, 0.0);
        for (std::size_t j = 0; j < q.size(); ++j) {
            next[j + 1] += q[j] / s.scale;
            next[j] -= q[j] * s.centre / s.scale;
        }
        next[0] += a[k];
        q = std::move(next);
    }
    return q;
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
    // least-squares system would then give rounding noise instead of failing.
    std::vector<double> sorted = x;
    std::sort(sorted.begin(), sorted.end());
    if (static_cast<std::size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin()) < cols)
        return fit;

    const Scaling scaling = scalingOf(x);
    std::vector<double> coeffs = unscaled(scaledFit(x, y, cols, scaling), scaling);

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
    // undetermined and the least-squares system would give rounding noise.
    std::vector<double> sorted = V;
    std::sort(sorted.begin(), sorted.end());
    if (std::unique(sorted.begin(), sorted.end()) - sorted.begin() < 4)
        return fit;

    std::vector<double> t(n);
    for (std::size_t i = 0; i < n; ++i)
        t[i] = std::pow(V[i], -2.0 / 3.0);
    // Over a narrow volume range t varies by a fraction of a percent: the cubic is
    // solved and examined in the scaled variable u; only the reported coefficients
    // are converted back to powers of t.
    const Scaling scaling = scalingOf(t);
    const std::vector<double> a = scaledFit(t, E, 4, scaling);
    const std::vector<double> c = unscaled(a, scaling);
    for (std::size_t j = 0; j < 4; ++j)
        fit.coeffs[j] = c[j];
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];

    // Stationary points of E: roots of a1 + 2 a2 u + 3 a3 u^2, in the order
    // (-2 a2 + sqrt(d)) / (6 a3), then (-2 a2 - sqrt(d)) / (6 a3), each computed
    // without cancellation.
    std::vector<double> candidates;
    const bool finite = std::isfinite(a0) && std::isfinite(a1) && std::isfinite(a2) && std::isfinite(a3);
    if (!finite) {
        // singular or overflowing system: no minimum
    } else if (a3 != 0.0) {
        const double d = a2 * 4.0 * a2 - a3 * 12.0 * a1;
        if (d >= 0.0) {
            const double q = -0.5 * (2.0 * a2 + std::copysign(std::sqrt(d), a2));
            const double far = q / (3.0 * a3);
            const double near = q != 0.0 ? a1 / q : 0.0;
            candidates.push_back(std::signbit(a2) ? far : near);
            candidates.push_back(std::signbit(a2) ? near : far);
        }
    } else if (a2 != 0.0) {
        candidates.push_back(-a1 / (a2 + a2));
    }

    for (double u0 : candidates) {
        const double t0 = scaling.centre + scaling.scale * u0;
        if (!(t0 > 0.0))
            continue;
        const double V0 = std::pow(t0, -1.5);
        // E(V) = f(t(V)) with f stationary at t0, so the volume derivatives are
        // d2 = f2 dt^2 and d3 = f3 dt^3 + 3 f2 dt ddt, with f2, f3 the second and
        // third derivatives of f in t and dt, ddt those of t in V.
        const double h = scaling.scale;
        const double f2 = (2.0 * a2 + 6.0 * a3 * u0) / (h * h);
        const double f3 = 6.0 * a3 / (h * h * h);
        const double dt = -(2.0 / 3.0) * t0 / V0;
        const double ddt = (10.0 / 9.0) * t0 / (V0 * V0);
        const double d2 = f2 * dt * dt;
        if (!(d2 > 0.0))
            continue;
        const double d3 = f3 * dt * dt * dt + 3.0 * f2 * dt * ddt;
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double r = E[i] - bmEnergy(fit.coeffs, t[i]);
            sum += r * r;
        }
        const double energy0 = ((a3 * u0 + a2) * u0 + a1) * u0 + a0;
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
