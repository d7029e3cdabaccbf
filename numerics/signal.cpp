#include "numerics/signal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kFourPi = 12.566370614359172;

bool allFinite(const std::vector<double> &v)
{
    return std::all_of(v.begin(), v.end(), [](double a) { return std::isfinite(a); });
}

// Half Hann taper over the first..last sample span; 1 when the span is not positive.
std::vector<double> taper(const std::vector<double> &x, FourierWindow window)
{
    std::vector<double> w(x.size(), 1.0);
    if (window != FourierWindow::Hann || x.size() < 2)
        return w;
    const double L = x.back() - x.front();
    if (!(L > 0.0))
        return w;
    for (std::size_t i = 0; i < x.size(); ++i)
        w[i] = (1.0 + std::cos(kPi * (x[i] - x.front()) / L)) / 2.0;
    return w;
}

} // namespace

std::vector<double> autocorrelation(const std::vector<double> &x, int maxLag, SumExecution exec)
{
    const std::size_t n = x.size();
    if (n < 2 || !allFinite(x))
        return {};
    std::size_t lags = n - 1;
    if (maxLag >= 1 && static_cast<std::size_t>(maxLag) < n)
        lags = static_cast<std::size_t>(maxLag);

    double sum = 0.0;
    for (double v : x)
        sum += v;
    const double mean = sum / static_cast<double>(n);
    std::vector<double> d(n);
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        d[i] = x[i] - mean;
        s += d[i] * d[i];
    }
    if (!(s > 0.0) || !std::isfinite(s))
        return {};

    std::vector<double> r(lags + 1);
    numerics::forEachIndex(lags + 1, static_cast<double>(n) / 2.0, exec, [&](std::size_t k) {
        double acc = 0.0;
        for (std::size_t i = 0; i + k < n; ++i)
            acc += d[i] * d[i + k];
        r[k] = acc / s;
    });
    return r;
}

std::vector<double> fourierTransform(const std::vector<double> &x, const std::vector<double> &y,
                                     const std::vector<double> &k, FourierKind kind,
                                     FourierWindow window, SumExecution exec)
{
    const std::size_t n = x.size();
    if (n < 2 || y.size() != n)
        return {};
    if (kind != FourierKind::Cosine && kind != FourierKind::Sine && kind != FourierKind::Power)
        return {};
    if (!allFinite(x) || !allFinite(y) || !allFinite(k))
        return {};

    std::vector<double> f = taper(x, window);
    for (std::size_t i = 0; i < n; ++i)
        f[i] *= y[i];

    std::vector<double> out(k.size());
    numerics::forEachIndex(k.size(), static_cast<double>(n) * 8.0, exec, [&](std::size_t j) {
        const double kappa = k[j];
        double ic = 0.0;
        double is = 0.0;
        double cPrev = f[0] * std::cos(kappa * x[0]);
        double sPrev = f[0] * std::sin(kappa * x[0]);
        for (std::size_t i = 1; i < n; ++i) {
            const double arg = kappa * x[i];
            const double c = f[i] * std::cos(arg);
            const double s = f[i] * std::sin(arg);
            const double dx = x[i] - x[i - 1];
            ic += (cPrev + c) / 2.0 * dx;
            is += (sPrev + s) / 2.0 * dx;
            cPrev = c;
            sPrev = s;
        }
        switch (kind) {
        case FourierKind::Cosine: out[j] = 2.0 * ic; break;
        case FourierKind::Sine: out[j] = 2.0 * is; break;
        case FourierKind::Power: out[j] = ic * ic + is * is; break;
        }
    });
    // Finite data can still overflow (huge k*x, spacings or products): fail
    // instead of handing back NaN or infinite values.
    if (!allFinite(out))
        return {};
    return out;
}

std::vector<double> structureFactor(const std::vector<double> &r, const std::vector<double> &g,
                                    double rho, const std::vector<double> &q,
                                    FourierWindow window, SumExecution exec)
{
    const std::size_t n = r.size();
    if (n < 2 || g.size() != n)
        return {};
    if (!std::isfinite(rho) || !allFinite(r) || !allFinite(g) || !allFinite(q))
        return {};

    std::vector<double> h = taper(r, window);
    for (std::size_t i = 0; i < n; ++i)
        h[i] = h[i] * (g[i] - 1.0) * r[i] * r[i];

    std::vector<double> out(q.size());
    numerics::forEachIndex(q.size(), static_cast<double>(n) * 8.0, exec, [&](std::size_t j) {
        const double Q = q[j];
        auto integrand = [&](std::size_t i) {
            const double z = Q * r[i];
            const double sinc = std::fabs(z) >= 1e-8 ? std::sin(z) / z : 1.0;
            return h[i] * sinc;
        };
        double I = 0.0;
        double prev = integrand(0);
        for (std::size_t i = 1; i < n; ++i) {
            const double cur = integrand(i);
            I += (prev + cur) / 2.0 * (r[i] - r[i - 1]);
            prev = cur;
        }
        out[j] = I * rho * kFourPi + 1.0;
    });
    if (!allFinite(out))
        return {};
    return out;
}
