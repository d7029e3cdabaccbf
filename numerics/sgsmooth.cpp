#include "numerics/sgsmooth.h"

#include <algorithm>
#include <cmath>

namespace {

// Orthonormal basis (columns, stored as vectors) of the polynomials of degree
// <= deg sampled at r points. The positions are centred on the window's middle
// and scaled to [-1, 1], and the basis starts from Chebyshev polynomials and is
// orthonormalised by modified Gram-Schmidt run twice: unlike the normal
// equations of raw positions 0..r-1, this stays accurate at high orders.
std::vector<std::vector<double>> polyBasis(std::size_t r, std::size_t deg)
{
    const std::size_t cols = deg + 1;
    std::vector<double> t(r, 0.0);
    if (r > 1) {
        const double half = 0.5 * static_cast<double>(r - 1);
        for (std::size_t i = 0; i < r; ++i)
            t[i] = (static_cast<double>(i) - half) / half;
    }
    std::vector<std::vector<double>> Q(cols, std::vector<double>(r, 0.0));
    for (std::size_t i = 0; i < r; ++i) {
        Q[0][i] = 1.0;
        if (cols > 1)
            Q[1][i] = t[i];
        for (std::size_t j = 2; j < cols; ++j)
            Q[j][i] = 2.0 * t[i] * Q[j - 1][i] - Q[j - 2][i];
    }
    for (std::size_t j = 0; j < cols; ++j) {
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t k = 0; k < j; ++k) {
                double dot = 0.0;
                for (std::size_t i = 0; i < r; ++i)
                    dot += Q[k][i] * Q[j][i];
                for (std::size_t i = 0; i < r; ++i)
                    Q[j][i] -= dot * Q[k][i];
            }
        }
        double norm = 0.0;
        for (std::size_t i = 0; i < r; ++i)
            norm += Q[j][i] * Q[j][i];
        norm = std::sqrt(norm);
        for (std::size_t i = 0; i < r; ++i)
            Q[j][i] /= norm;
    }
    return Q;
}

// The values at positions 0..r-1 of the least-squares polynomial of degree deg
// through (i, b[i]): the projection Q Q^T b onto the polynomial space.
std::vector<double> sg_coeff(const std::vector<double> &b, const std::vector<std::vector<double>> &Q)
{
    const std::size_t r = b.size();
    std::vector<double> out(r, 0.0);
    for (const auto &q : Q) {
        double dot = 0.0;
        for (std::size_t i = 0; i < r; ++i)
            dot += q[i] * b[i];
        for (std::size_t i = 0; i < r; ++i)
            out[i] += dot * q[i];
    }
    return out;
}

} // namespace

std::vector<double> sg_smooth(const std::vector<double> &v, std::uint64_t w, int deg, SumExecution exec)
{
    const std::size_t n = v.size();
    std::vector<double> result(n, 0.0);
    // Compare without forming 2w+1, which wraps for huge half-widths.
    if (n == 0 || w > (n - 1) / 2)
        return result;
    const std::size_t N = 2 * w + 1;
    const std::size_t order = deg <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(deg), 2 * w);

    if (order == 0) {
        for (std::size_t k = 0; k < w; ++k) {
            const double weight = k == 0 ? 1.0 : 1.0 / static_cast<double>(k + 1);
            double head = 0.0;
            double tail = 0.0;
            for (std::size_t j = 0; j <= k; ++j) {
                head += v[j] * weight;
                tail += v[n - 1 - j] * weight;
            }
            result[k] = head;
            result[n - 1 - k] = tail;
        }
        const double weight = 1.0 / static_cast<double>(N);
        numerics::forEachIndex(n - N + 1, static_cast<double>(N), exec, [&](std::size_t i) {
            double sum = 0.0;
            for (std::size_t j = 0; j < N; ++j)
                sum += v[i + j] * weight;
            result[w + i] = sum;
        });
        return result;
    }

    const auto Q = polyBasis(N, order);
    std::vector<double> e(N, 0.0);
    for (std::size_t i = 0; i < w; ++i) {
        e[i] = 1.0;
        const std::vector<double> c = sg_coeff(e, Q);
        e[i] = 0.0;
        for (std::size_t j = 0; j < N; ++j) {
            result[i] += c[j] * v[j];
            result[n - 1 - i] += v[n - 1 - j] * c[j];
        }
    }
    e[w] = 1.0;
    const std::vector<double> c = sg_coeff(e, Q);
    numerics::forEachIndex(n - N + 1, static_cast<double>(N), exec, [&](std::size_t i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < N; ++j)
            sum += c[j] * v[i + j];
        result[w + i] = sum;
    });
    return result;
}
