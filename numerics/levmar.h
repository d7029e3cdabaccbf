// Levenberg-Marquardt least squares with curvature-scaled diagonal damping.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct LevmarResult
{
    std::vector<double> params; // fitted parameters; empty when the fit did not start
    double rms = 0.0;           // sqrt(final cost / m)
    int iterations = 0;         // accepted steps counted as iterations
    bool ok = false;            // the iteration ran, however it ended
    std::string message;        // how the fit ended
};

// Fills r (m residuals) and J (m rows of n derivatives) at p; false when the model
// cannot be evaluated there. r and J arrive sized and zero-filled.
using LevmarModel = std::function<bool(const std::vector<double> &p, std::vector<double> &r,
                                       std::vector<std::vector<double>> &J)>;

LevmarResult levmarFit(int m, int n, const std::vector<double> &start, const LevmarModel &model,
                       int maxIter, double tol);

// The same iteration with J as one row-major block (J[i*n + j]), for models of
// many points: no allocation per row. The results equal levmarFit's bit for bit.
using LevmarFlatModel = std::function<bool(const std::vector<double> &p, std::vector<double> &r,
                                           std::vector<double> &J)>;
LevmarResult levmarFitFlat(int m, int n, const std::vector<double> &start, const LevmarFlatModel &model,
                           int maxIter, double tol);
