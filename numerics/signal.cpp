#include "numerics/signal.h"

#include "numerics/fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kFourPi = 12.566370614359172;

bool allFinite(const std::vector<double> &v)
{
    return std::all_of(v.begin(), v.end(), [](double a) { return std::isfinite(a); });
}

// The span of the half Hann taper, or 0 for no taper: the window is not Hann, or
// the first..last span is not positive.
double taperSpan(const std::vector<double> &x, FourierWindow window)
{
    if (window != FourierWindow::Hann || x.size() < 2)
        return 0.0;
    const double L = x.back() - x.front();
    return L > 0.0 ? L : 0.0;
}

double taperAt(const std::vector<double> &x, std::size_t i, double span)
{
    return span > 0.0 ? (1.0 + std::cos(kPi * (x[i] - x.front()) / span)) / 2.0 : 1.0;
}

std::vector<double> taper(const std::vector<double> &x, FourierWindow window)
{
    const double span = taperSpan(x, window);
    std::vector<double> w(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        w[i] = taperAt(x, i, span);
    return w;
}

} // namespace

namespace {

// Direct sums per lag of the mean-removed series d with sum of squares s.
std::vector<double> directLags(const std::vector<double> &d, double s, std::size_t lags,
                               SumExecution exec)
{
    const std::size_t n = d.size();
    std::vector<double> r(lags + 1);
    numerics::forEachIndex(lags + 1, static_cast<double>(n) / 2.0, exec, [&](std::size_t k) {
        double acc = 0.0;
        for (std::size_t i = 0; i + k < n; ++i)
            acc += d[i] * d[i + k];
        r[k] = acc / s;
    });
    return r;
}

struct Centred
{
    std::vector<double> d; // x minus its mean
    double s = 0.0;        // sum of squares of d
    std::size_t lags = 0;
};

// False for input without a usable autocorrelation.
bool centre(const std::vector<double> &x, int maxLag, Centred &c)
{
    const std::size_t n = x.size();
    if (n < 2 || !allFinite(x))
        return false;
    c.lags = n - 1;
    if (maxLag >= 1 && static_cast<std::size_t>(maxLag) < n)
        c.lags = static_cast<std::size_t>(maxLag);

    double sum = 0.0;
    for (double v : x)
        sum += v;
    const double mean = sum / static_cast<double>(n);
    c.d.resize(n);
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        c.d[i] = x[i] - mean;
        largest = std::max(largest, std::fabs(c.d[i]));
    }
    if (!(largest > 0.0) || !std::isfinite(largest))
        return false;
    // The correlation does not depend on the scale; squares of very small deviations
    // would lose their precision below the smallest normal number (and products of
    // very large ones overflow), so the deviations are scaled to at most 1 first.
    c.s = 0.0;
    for (double &v : c.d) {
        v /= largest;
        c.s += v * v;
    }
    return c.s > 0.0 && std::isfinite(c.s);
}

} // namespace

std::vector<double> autocorrelationDirect(const std::vector<double> &x, int maxLag, SumExecution exec)
{
    Centred c;
    if (!centre(x, maxLag, c))
        return {};
    return directLags(c.d, c.s, c.lags, exec);
}

std::vector<double> autocorrelation(const std::vector<double> &x, int maxLag, SumExecution exec)
{
    Centred c;
    if (!centre(x, maxLag, c))
        return {};
    const std::size_t n = c.d.size();
    // Zero padding to twice the length keeps the circular sums from wrapping.
    const std::size_t length = numerics::fastFftLength(2 * n);
    const double directCost = static_cast<double>(c.lags + 1) * (static_cast<double>(n) - c.lags / 2.0);
    const double fftCost = static_cast<double>(length) * std::log2(static_cast<double>(length));
    if (directCost <= fftCost)
        return directLags(c.d, c.s, c.lags, exec);

    // Scaled to unit energy first: no product in the transform can overflow.
    const double norm = 1.0 / std::sqrt(c.s);
    std::vector<double> u(n);
    for (std::size_t i = 0; i < n; ++i)
        u[i] = c.d[i] * norm;
    std::vector<double> r = numerics::fftAutocorrelation(u.data(), n, length, c.lags + 1);
    if (r.size() != c.lags + 1 || !allFinite(r))
        return directLags(c.d, c.s, c.lags, exec);
    r[0] = 1.0;
    return r;
}

std::vector<double> fourierTransformDirect(const std::vector<double> &x, const std::vector<double> &y,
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

namespace {

using Complex = std::complex<double>;

// Below this many sample-frequency terms the direct sum is fast enough.
constexpr double kDirectTerms = 16384.0;
// Phase error allowed for treating a grid as uniform; well below the 1e-12 the
// fast paths promise relative to the integral of |f|.
constexpr double kPhaseTolerance = 1e-13;
constexpr double kEps = std::numeric_limits<double>::epsilon();
// Terms between fresh sincos seeds of a phase recurrence: rounding grows by a
// few ulps per step, so 64 steps stay near 1e-14.
constexpr std::size_t kReseed = 64;

struct Grid
{
    bool uniform = false;
    double first = 0.0;
    double step = 0.0;
};

double maxAbs(const std::vector<double> &v)
{
    double m = 0.0;
    for (double a : v)
        m = std::max(m, std::fabs(a));
    return m;
}

// Whether v[i] = v[0] + i*step to within tol, with a nonzero step.
Grid evenGrid(const std::vector<double> &v, double tol)
{
    Grid g;
    const std::size_t n = v.size();
    if (n < 2)
        return g;
    const double step = (v[n - 1] - v[0]) / static_cast<double>(n - 1);
    if (!(step != 0.0) || !std::isfinite(step))
        return g;
    for (std::size_t i = 0; i < n; ++i)
        if (!(std::fabs(v[i] - (v[0] + static_cast<double>(i) * step)) <= tol))
            return g;
    g.uniform = true;
    g.first = v[0];
    g.step = step;
    return g;
}

// Sums of g_i cos(k x_i) and g_i sin(k x_i), the trapezoid integrals with the
// weights folded into g.
struct Sums
{
    std::vector<double> c, s;
};

// Frequencies on the grid of a DFT of some length N over the samples
// (dk h = 2 pi / N, N at least the sample count) and offset from 0 by a whole
// number of steps: one real FFT of length N gives every sum. False when the
// grids do not fit within the phase tolerance.
bool fftGridSums(const std::vector<double> &g, const Grid &xs, const Grid &ks, const std::vector<double> &k,
                 bool withPhase, double tolerance, SumExecution exec, Sums &out)
{
    const std::size_t n = g.size(), m = k.size();
    const double theta = ks.step * xs.step;
    const double period = std::round(2.0 * kPi / std::fabs(theta));
    if (!(period >= static_cast<double>(n)) || period > 8.0 * static_cast<double>(n + m))
        return false;
    const double offset = std::round(ks.first / ks.step);
    if (!(std::fabs(offset) < 1e15))
        return false;
    const double span = static_cast<double>(n - 1);
    // Phase errors from the rounded period and offset over the whole sum.
    const double slip = std::fabs(std::fabs(theta) - 2.0 * kPi / period) * span * (static_cast<double>(m - 1) + std::fabs(offset))
                        + std::fabs(ks.first - offset * ks.step) * std::fabs(xs.step) * span;
    if (!(slip <= tolerance))
        return false;

    const auto N = static_cast<long long>(period);
    const std::vector<Complex> half = numerics::fftRealSpectrum(g.data(), n, static_cast<std::size_t>(N));
    const bool ascending = theta > 0.0; // exp(+i 2 pi b i / N), the conjugate of the forward transform
    const auto q = static_cast<long long>(offset);
    out.c.resize(m);
    out.s.resize(m);
    numerics::forEachIndex(m, withPhase ? 4.0 : 1.0, exec, [&](std::size_t j) {
        const long long b = ((static_cast<long long>(j) + q) % N + N) % N;
        const bool low = b <= N / 2;
        const Complex r = half[static_cast<std::size_t>(low ? b : N - b)];
        Complex v = low == ascending ? std::conj(r) : r;
        if (withPhase && xs.first != 0.0)
            v *= Complex(std::cos(k[j] * xs.first), std::sin(k[j] * xs.first));
        out.c[j] = v.real();
        out.s[j] = v.imag();
    });
    return true;
}

// The largest phase the chirp-z factors reach. They grow with the square of the
// longer grid, so they are used only while no larger than the direct phases k*x
// (or small anyway).
double chirpPhase(const Grid &xs, const Grid &ks, std::size_t n, std::size_t m)
{
    const double longer = static_cast<double>(std::max(n, m));
    return std::fabs(ks.step * xs.step) * longer * longer / 2.0
           + std::fabs(ks.first * xs.step) * static_cast<double>(n)
           + std::fabs(xs.first) * (std::fabs(ks.first) + std::fabs(ks.step) * static_cast<double>(m));
}

// Uniform samples and frequencies: k_j x_i = k0 x0 + k0 h i + j dk x0 + theta i j
// with theta = dk h, and i j = (i^2 + j^2 - (j-i)^2)/2 turns the sum over i into
// a convolution with the chirp exp(-i theta t^2/2).
Sums chirpZ(const std::vector<double> &g, const Grid &xs, const Grid &ks, std::size_t m, SumExecution exec)
{
    const std::size_t n = g.size();
    const double theta = ks.step * xs.step;
    const std::size_t length = numerics::fastFftLength(n + m - 1);
    std::vector<Complex> a(length), b(length);
    const auto half = [](std::size_t t) { return static_cast<double>(t) * static_cast<double>(t) / 2.0; };
    const auto unit = [](double phase) { return Complex(std::cos(phase), std::sin(phase)); };
    numerics::forEachIndex(n, 4.0, exec, [&](std::size_t i) {
        const double phase = ks.first * xs.step * static_cast<double>(i) + theta * half(i);
        a[i] = g[i] * unit(phase);
    });
    numerics::forEachIndex(std::max(n, m), 4.0, exec, [&](std::size_t t) {
        const Complex chirp = unit(-theta * half(t));
        if (t < m)
            b[t] = chirp;
        if (t > 0 && t < n)
            b[length - t] = chirp;
    });
    const std::vector<Complex> conv =
        numerics::fftConvolution(a, b, m, exec == SumExecution::Parallel);
    Sums out;
    out.c.resize(m);
    out.s.resize(m);
    numerics::forEachIndex(m, 4.0, exec, [&](std::size_t j) {
        const double kj = ks.first + static_cast<double>(j) * ks.step;
        const Complex v = unit(kj * xs.first + theta * half(j)) * conv[j];
        out.c[j] = v.real();
        out.s[j] = v.imag();
    });
    return out;
}

// Uniform samples: per frequency, exp(i k x) advances by exp(i k h) from sample
// to sample. Eight frequencies run side by side so that their chains overlap.
Sums sampleRecurrence(const std::vector<double> &x, const std::vector<double> &g, double h,
                      const std::vector<double> &k, SumExecution exec)
{
    constexpr std::size_t B = 8;
    const std::size_t n = g.size(), m = k.size();
    Sums out;
    out.c.resize(m);
    out.s.resize(m);
    numerics::forEachIndex((m + B - 1) / B, static_cast<double>(n * B), exec, [&](std::size_t block) {
        double kk[B], sr[B], si[B], zr[B], zi[B], ac[B], as[B];
        for (std::size_t q = 0; q < B; ++q) {
            const std::size_t j = block * B + q;
            kk[q] = j < m ? k[j] : 0.0;
            sr[q] = std::cos(kk[q] * h);
            si[q] = std::sin(kk[q] * h);
            ac[q] = as[q] = 0.0;
        }
        for (std::size_t i0 = 0; i0 < n; i0 += kReseed) {
            for (std::size_t q = 0; q < B; ++q) {
                zr[q] = std::cos(kk[q] * x[i0]);
                zi[q] = std::sin(kk[q] * x[i0]);
            }
            const std::size_t end = std::min(n, i0 + kReseed);
            for (std::size_t i = i0; i < end; ++i) {
                const double gi = g[i];
                for (std::size_t q = 0; q < B; ++q) {
                    ac[q] += gi * zr[q];
                    as[q] += gi * zi[q];
                    const double r = zr[q] * sr[q] - zi[q] * si[q];
                    zi[q] = zr[q] * si[q] + zi[q] * sr[q];
                    zr[q] = r;
                }
            }
        }
        for (std::size_t q = 0; q < B && block * B + q < m; ++q) {
            out.c[block * B + q] = ac[q];
            out.s[block * B + q] = as[q];
        }
    });
    return out;
}

// Uniform frequencies: per sample, exp(i k x) advances by exp(i dk x) from one
// frequency to the next. Frequencies go in blocks of kReseed, each seeded
// afresh; four samples run side by side so that their chains overlap.
Sums frequencyRecurrence(const std::vector<double> &x, const std::vector<double> &g, const Grid &ks,
                         const std::vector<double> &k, SumExecution exec)
{
    constexpr std::size_t S = 4;
    const std::size_t n = g.size(), m = k.size();
    Sums out;
    out.c.resize(m);
    out.s.resize(m);
    numerics::forEachIndex((m + kReseed - 1) / kReseed, static_cast<double>(n * kReseed), exec,
                           [&](std::size_t block) {
        const std::size_t j0 = block * kReseed;
        const std::size_t count = std::min(kReseed, m - j0);
        double ac[kReseed] = {}, as[kReseed] = {};
        for (std::size_t i0 = 0; i0 < n; i0 += S) {
            double gi[S], zr[S], zi[S], sr[S], si[S];
            for (std::size_t q = 0; q < S; ++q) {
                const std::size_t i = std::min(i0 + q, n - 1);
                gi[q] = i0 + q < n ? g[i] : 0.0;
                zr[q] = std::cos(k[j0] * x[i]);
                zi[q] = std::sin(k[j0] * x[i]);
                sr[q] = std::cos(ks.step * x[i]);
                si[q] = std::sin(ks.step * x[i]);
            }
            for (std::size_t t = 0; t < count; ++t) {
                for (std::size_t q = 0; q < S; ++q) {
                    ac[t] += gi[q] * zr[q];
                    as[t] += gi[q] * zi[q];
                    const double r = zr[q] * sr[q] - zi[q] * si[q];
                    zi[q] = zr[q] * si[q] + zi[q] * sr[q];
                    zr[q] = r;
                }
            }
        }
        for (std::size_t t = 0; t < count; ++t) {
            out.c[j0 + t] = ac[t];
            out.s[j0 + t] = as[t];
        }
    });
    return out;
}

} // namespace

std::vector<double> fourierTransform(const std::vector<double> &x, const std::vector<double> &y,
                                     const std::vector<double> &k, FourierKind kind,
                                     FourierWindow window, SumExecution exec)
{
    const std::size_t n = x.size(), m = k.size();
    const auto direct = [&] { return fourierTransformDirect(x, y, k, kind, window, exec); };
    if (n < 8 || static_cast<double>(n) * static_cast<double>(m) < kDirectTerms)
        return direct();
    if (y.size() != n || (kind != FourierKind::Cosine && kind != FourierKind::Sine && kind != FourierKind::Power))
        return {};
    if (!allFinite(x) || !allFinite(y) || !allFinite(k))
        return {};
    const double xmax = maxAbs(x), kmax = maxAbs(k);
    // Beyond this even the direct phases k*x carry no digits below a radian.
    if (!(kmax * xmax <= 1e15))
        return direct();

    // Trapezoid rule as one weighted sum: interior samples carry half of both
    // neighbouring widths, the end samples half of one.
    const double span = taperSpan(x, window);
    std::vector<double> g(n);
    numerics::forEachIndex(n, 2.0, exec, [&](std::size_t i) {
        const double left = i > 0 ? (x[i] - x[i - 1]) / 2.0 : 0.0;
        const double right = i + 1 < n ? (x[i + 1] - x[i]) / 2.0 : 0.0;
        g[i] = taperAt(x, i, span) * y[i] * (left + right);
    });

    // A grid counts as uniform when its deviations shift no phase by more than
    // the tolerance, or are mere rounding of its positions.
    const Grid xs = evenGrid(x, std::max(kPhaseTolerance / kmax, 8.0 * kEps * xmax));
    const Grid ks = evenGrid(k, std::max(kPhaseTolerance / xmax, 8.0 * kEps * kmax));
    Sums sums;
    const bool both = xs.uniform && ks.uniform;
    if (both && fftGridSums(g, xs, ks, k, kind != FourierKind::Power,
                            std::max(kPhaseTolerance, 8.0 * kEps * kmax * xmax), exec, sums)) {
        // one real FFT
    } else if (both && chirpPhase(xs, ks, n, m) <= std::max(kPhaseTolerance / kEps, 4.0 * kmax * xmax)) {
        sums = chirpZ(g, xs, ks, m, exec);
    } else if (xs.uniform) {
        sums = sampleRecurrence(x, g, xs.step, k, exec);
    } else if (ks.uniform) {
        sums = frequencyRecurrence(x, g, ks, k, exec);
    } else {
        return direct();
    }

    std::vector<double> out(m);
    for (std::size_t j = 0; j < m; ++j) {
        switch (kind) {
        case FourierKind::Cosine: out[j] = 2.0 * sums.c[j]; break;
        case FourierKind::Sine: out[j] = 2.0 * sums.s[j]; break;
        case FourierKind::Power: out[j] = sums.c[j] * sums.c[j] + sums.s[j] * sums.s[j]; break;
        }
    }
    // Overflow in the weights or sums: the direct sum decides what is usable.
    if (!allFinite(out))
        return direct();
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
