/*
 * Fits parameters by Levenberg–Marquardt damped least squares. Both public entry points call one
 * fit template, which differs only in the Jacobian layout supplied by RowsJacobian or
 * FlatJacobian. The model receives the parameters, fills m residuals and an m-by-n Jacobian, and
 * returns false on failure. Each outer pass forms JᵀJ and Jᵀr and solves the damped system for a
 * step. A step is accepted only if the sum of squared residuals drops; damping rises tenfold on
 * each rejection and falls tenfold after each acceptance.
 */
#include "numerics/levmar.h"

#include "numerics/floatmat.h"

#include <algorithm>
#include <cmath>

namespace {

// cost is this plain sum, without a factor of one half.
double sumOfSquares(const std::vector<double> &r)
{
    double s = 0.0;
    for (double v : r)
        s += v * v;
    return s;
}

bool allFinite(const std::vector<double> &v)
{
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// The two layouts of the Jacobian: a vector per row, or one row-major block.
struct RowsJacobian
{
    using Store = std::vector<std::vector<double>>;
    static void zero(Store &J, std::size_t m, std::size_t n) { J.assign(m, std::vector<double>(n, 0.0)); }
    static bool shapeOk(const Store &J, std::size_t m, std::size_t n)
    {
        return J.size() == m
               && std::all_of(J.begin(), J.end(), [n](const std::vector<double> &row) { return row.size() == n; });
    }
    static bool finite(const Store &J) { return std::all_of(J.begin(), J.end(), allFinite); }
    // The width is unused, since each row vector carries its own length.
    static const double *row(const Store &J, std::size_t i, std::size_t) { return J[i].data(); }
};

struct FlatJacobian
{
    using Store = std::vector<double>;
    static void zero(Store &J, std::size_t m, std::size_t n) { J.assign(m * n, 0.0); }
    static bool shapeOk(const Store &J, std::size_t m, std::size_t n) { return J.size() == m * n; }
    static bool finite(const Store &J) { return allFinite(J); }
    // Row i starts at offset i*n: with n = 3, row 2 starts at element 6.
    static const double *row(const Store &J, std::size_t i, std::size_t n) { return J.data() + i * n; }
};

// The model must keep the sizes it was given; anything else would be read out of bounds.
template<class Jac>
bool shapeOk(const std::vector<double> &r, const typename Jac::Store &J, std::size_t m, std::size_t n)
{
    return r.size() == m && Jac::shapeOk(J, m, n);
}

template<class Jac, class Model>
LevmarResult fit(int m, int n, const std::vector<double> &start, const Model &model, int maxIter, double tol)
{
    LevmarResult res;
    // At least as many residuals as parameters are required. On this or the failed check below,
    // the result is returned with only its message set.
    if (n < 1 || m < n || start.size() != static_cast<std::size_t>(n)) {
        res.message = "invalid problem dimensions";
        return res;
    }
    const std::size_t M = static_cast<std::size_t>(m);
    const std::size_t N = static_cast<std::size_t>(n);

    std::vector<double> p = start;
    std::vector<double> r(M, 0.0);
    typename Jac::Store J;
    // The model receives J already at full size and filled with zeros.
    Jac::zero(J, M, N);
    // A model that "succeeds" with non-finite residuals or derivatives would
    // otherwise take no step at all and be reported as converged.
    if (!model(p, r, J) || !shapeOk<Jac>(r, J, M, N) || !allFinite(r) || !Jac::finite(J)) {
        res.message = "initial model evaluation failed";
        return res;
    }

    double cost = sumOfSquares(r);
    int iterations = 0;
    double lambda = 1e-3;
    std::string message;

    // With no iterations allowed, the start parameters and their cost are reported.
    if (maxIter <= 0) {
        message = "reached maximum iterations";
    } else {
        float_mat A(N, N, 0.0);
        std::vector<double> g(N);
        std::vector<double> rNew;
        typename Jac::Store JNew;
        for (;;) {
            // One pass over the rows; every entry still sums its terms in row order.
            std::vector<double> sums(N * N + N, 0.0);
            for (std::size_t i = 0; i < M; ++i) {
                const double *row = Jac::row(J, i, N);
                double *s = sums.data();
                for (std::size_t j = 0; j < N; ++j) {
                    for (std::size_t k = 0; k < N; ++k)
                        s[k] += row[j] * row[k];
                    s += N;
                }
                for (std::size_t j = 0; j < N; ++j)
                    s[j] += row[j] * r[i];
            }
            for (std::size_t j = 0; j < N; ++j) {
                for (std::size_t k = 0; k < N; ++k)
                    A[j][k] = sums[j * N + k];
                g[j] = sums[N * N + j];
            }

            bool accepted = false;
            bool stop = false;
            int rejections = 0;
            double costNew = cost;
            std::vector<double> pNew(N);
            while (!accepted) {
                float_mat Md = A;
                for (std::size_t j = 0; j < N; ++j)
                    Md[j][j] = A[j][j] + lambda * std::max(A[j][j], 1e-12);
                float_mat rhs(N, 1, 0.0);
                for (std::size_t j = 0; j < N; ++j)
                    rhs[j][0] = -g[j];
                // The step solves the damped system for -g; a non-finite delta is rejected below
                // without calling the model.
                const float_mat delta = lin_solve(Md, rhs);

                bool good = true;
                for (std::size_t j = 0; j < N; ++j) {
                    if (!std::isfinite(delta[j][0]))
                        good = false;
                    pNew[j] = p[j] + delta[j][0];
                }
                if (good) {
                    rNew.assign(M, 0.0);
                    Jac::zero(JNew, M, N);
                    good = model(pNew, rNew, JNew) && shapeOk<Jac>(rNew, JNew, M, N);
                    if (good) {
                        costNew = sumOfSquares(rNew);
                        good = costNew < cost; // false for NaN as well
                    }
                }
                if (good) {
                    accepted = true;
                    break;
                }
                lambda *= 10.0;
                ++rejections;
                // From lambda = 1e-3, the 1e12 bound is met after about 15 rejections. The count
                // of 30 matters only after many accepted steps have driven lambda down.
                if (rejections >= 30 || lambda > 1e12) {
                    stop = true;
                    break;
                }
            }
            if (stop) {
                // Reported as converged, with p and cost from the last accepted step.
                message = "converged (no further reduction possible)";
                break;
            }

            // Relative decrease: cost 10 and costNew 9.99 give 0.001, below a tol of 0.01, so the
            // fit stops.
            const double decrease = cost > 0.0 ? (cost - costNew) / cost : cost - costNew;
            // The accepted step is kept even when it ends the fit.
            p = pNew;
            r.swap(rNew);
            J.swap(JNew);
            if (decrease < tol) {
                cost = costNew;
                message = "converged";
                break;
            }
            // Only accepted steps that do not converge are counted.
            ++iterations;
            cost = costNew;
            if (iterations >= maxIter) {
                message = "reached maximum iterations";
                break;
            }
            lambda *= 0.1;
        }
    }

    res.params = p;
    // Root mean square residual: cost 8 over m = 2 gives 2.
    res.rms = std::sqrt(cost / m);
    res.iterations = iterations;
    res.ok = true;
    res.message = message;
    return res;
}

} // namespace

LevmarResult levmarFit(int m, int n, const std::vector<double> &start, const LevmarModel &model,
                       int maxIter, double tol)
{
    return fit<RowsJacobian>(m, n, start, model, maxIter, tol);
}

LevmarResult levmarFitFlat(int m, int n, const std::vector<double> &start, const LevmarFlatModel &model,
                           int maxIter, double tol)
{
    return fit<FlatJacobian>(m, n, start, model, maxIter, tol);
}
