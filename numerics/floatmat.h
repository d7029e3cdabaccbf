// Small dense matrices of doubles for the fitting and smoothing code: normal
// equations, damped Levenberg-Marquardt systems and least-squares weights.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// Row-major matrix stored as a vector of rows. A[i][j] is row i, column j.
class float_mat : public std::vector<std::vector<double>>
{
public:
    float_mat() = default;
    // rows x cols entries, all equal to value.
    float_mat(std::uint64_t rows, std::uint64_t cols, double value);
    // One row (1 x n) holding the values.
    explicit float_mat(const std::vector<double> &values);
    // Rows given literally, as in float_mat{{1, 2}, {3, 4}}.
    float_mat(std::initializer_list<std::vector<double>> rows)
        : std::vector<std::vector<double>>(rows)
    {
    }

    std::size_t rows() const { return size(); }
    std::size_t cols() const { return empty() ? 0 : front().size(); }
};

// Calls outside the shape contract (empty operands, mismatched inner dimensions,
// a non-square system) do not touch memory they should not: transpose and the
// product return an empty matrix, lin_solve and invert a matrix of NaN shaped
// like the right-hand side.

float_mat transpose(const float_mat &A);
float_mat operator*(const float_mat &A, const float_mat &B);

// X with A X = B, one solution column per column of B, by Crout LU decomposition
// with scaled partial pivoting. A row of A that is all zeros makes every entry of
// X NaN; any other singularity shows up as infinite or NaN entries.
float_mat lin_solve(const float_mat &A, const float_mat &B);

// lin_solve(A, identity).
float_mat invert(const float_mat &A);
