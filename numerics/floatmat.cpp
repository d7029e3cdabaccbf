/*
 * Implements the matrix helpers declared in the header: shape-checked transpose and product, and a
 * solver that factors A by Crout's method with scaled partial pivoting. During factoring the row
 * exchanges live only in the index vector p, so position k is read through row p[k]; afterwards LU
 * and the right-hand side are reordered once, letting both substitution passes index rows
 * directly.
 */
#include "numerics/floatmat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

float_mat::float_mat(std::uint64_t rows, std::uint64_t cols, double value)
    : std::vector<std::vector<double>>(rows, std::vector<double>(cols, value))
{
}

float_mat::float_mat(const std::vector<double> &values)
    : std::vector<std::vector<double>>(1, values)
{
}

float_mat transpose(const float_mat &A)
{
    // The result's size is taken from row 0, so a ragged matrix, checked below, also gives an
    // empty result rather than reading past a shorter row.
    if (A.empty())
        return {};
    const std::size_t rows = A.size();
    const std::size_t cols = A[0].size();
    for (const auto &row : A)
        if (row.size() != cols)
            return {};
    float_mat T(cols, rows, 0.0);
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < cols; ++j)
            T[j][i] = A[i][j];
    return T;
}

float_mat operator*(const float_mat &A, const float_mat &B)
{
    if (A.empty() || B.empty())
        return {};
    // Shapes come from each operand's first row, and every row is checked before any entry is
    // read: a 2x3 times a 3x4 gives a 2x4, a 2x3 times a 2x4 gives an empty matrix.
    const std::size_t inner = A[0].size();
    const std::size_t cols = B[0].size();
    if (B.size() != inner)
        return {};
    for (const auto &row : A)
        if (row.size() != inner)
            return {};
    for (const auto &row : B)
        if (row.size() != cols)
            return {};
    float_mat P(A.size(), cols, 0.0);
    for (std::size_t i = 0; i < A.size(); ++i) {
        for (std::size_t j = 0; j < cols; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < inner; ++k)
                sum += A[i][k] * B[k][j];
            P[i][j] = sum;
        }
    }
    return P;
}

namespace {

float_mat nanLike(const float_mat &B)
{
    float_mat X = B;
    for (auto &row : X)
        std::fill(row.begin(), row.end(), std::numeric_limits<double>::quiet_NaN());
    return X;
}

// Reorders the rows of M so that new row i is old row p[i], swapping rows into
// place one position at a time.
void permute(float_mat &M, const std::vector<std::size_t> &p)
{
    const std::size_t n = M.size();
    std::vector<std::size_t> at(n); // which input row sits at each position
    std::vector<std::size_t> where(n); // position of each input row
    for (std::size_t i = 0; i < n; ++i)
        at[i] = where[i] = i;
    // p must be a permutation of 0..n-1. Trace p = {2, 0, 1}: position 0 swaps in old row 2 from
    // position 2, position 1 then finds old row 0 at position 2 and swaps it in, and position 2
    // already holds old row 1.
    for (std::size_t i = 0; i < n; ++i) {
        if (at[i] == p[i])
            continue;
        const std::size_t k = where[p[i]];
        std::swap(M[i], M[k]);
        std::swap(at[i], at[k]);
        where[at[i]] = i;
        where[at[k]] = k;
    }
}

} // namespace

float_mat lin_solve(const float_mat &A, const float_mat &B)
{
    const std::size_t n = A.size();
    if (n == 0 || B.size() != n)
        return nanLike(B);
    for (const auto &row : A)
        if (row.size() != n)
            return nanLike(B);
    const std::size_t nrhs = B[0].size();
    for (const auto &row : B)
        if (row.size() != nrhs)
            return nanLike(B);

    float_mat LU = A;
    float_mat X = B;

    std::vector<double> scale(n);
    // Pivots are compared relative to their own row's largest entry: for rows {1000, 2000} and {1,
    // 1}, column 0 scores 0.5 against 1, so the second row is chosen.
    for (std::size_t i = 0; i < n; ++i) {
        double big = 0.0;
        for (std::size_t j = 0; j < n; ++j)
            big = std::max(big, std::fabs(LU[i][j]));
        if (big == 0.0)
            return nanLike(B);
        scale[i] = 1.0 / big;
    }

    std::vector<std::size_t> p(n);
    for (std::size_t i = 0; i < n; ++i)
        p[i] = i;

    for (std::size_t j = 0; j < n; ++j) {
        // Upper part of column j.
        for (std::size_t k = 0; k < j; ++k) {
            // Earlier positions are final here, since each step's swap only touches positions at
            // or after j.
            double &u = LU[p[k]][j];
            for (std::size_t l = 0; l < k; ++l)
                u -= LU[p[k]][l] * LU[p[l]][j];
        }
        // Reduce the rest of the column first, so the pivot is chosen from the
        // values it will actually be divided by: an unreduced entry can be large
        // while its reduced value is zero.
        for (std::size_t r = j; r < n; ++r) {
            double &v = LU[p[r]][j];
            for (std::size_t l = 0; l < j; ++l)
                v -= LU[p[r]][l] * LU[p[l]][j];
        }
        if (j + 1 < n) {
            std::size_t best = j;
            double bestVal = std::fabs(LU[p[j]][j]) * scale[p[j]];
            for (std::size_t r = j + 1; r < n; ++r) {
                const double val = std::fabs(LU[p[r]][j]) * scale[p[r]];
                if (val > bestVal) { // ties keep the earliest row
                    bestVal = val;
                    best = r;
                }
            }
            std::swap(p[j], p[best]);
        }
        // A zero reduced pivot is not rejected; it surfaces as infinite or NaN entries.
        const double pivot = LU[p[j]][j];
        for (std::size_t r = j + 1; r < n; ++r)
            LU[p[r]][j] /= pivot;
    }

    // From here row i of LU is row i of the factors, and X is permuted to match.
    permute(LU, p);
    permute(X, p);

    // L has a unit diagonal, so forward substitution needs no division; back substitution divides
    // by U's diagonal.
    for (std::size_t i = 1; i < n; ++i)
        for (std::size_t l = 0; l < i; ++l)
            for (std::size_t c = 0; c < nrhs; ++c)
                X[i][c] -= X[l][c] * LU[i][l];
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t l = n - 1; l > i; --l)
            for (std::size_t c = 0; c < nrhs; ++c)
                X[i][c] -= X[l][c] * LU[i][l];
        for (std::size_t c = 0; c < nrhs; ++c)
            X[i][c] /= LU[i][i];
    }
    return X;
}

float_mat invert(const float_mat &A)
{
    const std::size_t n = A.size();
    float_mat I(n, n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        I[i][i] = 1.0;
    return lin_solve(A, I);
}
