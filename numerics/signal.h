// Transforms of sampled data: normalised autocorrelation, continuous Fourier
// transform by the trapezoid rule, and the static structure factor S(q) of a
// radial distribution function. An empty result means unusable input.
//
// Long inputs take fast paths that agree with the direct sums within 1e-12 of
// the largest possible value (r[0] = 1; the integral of |y|): the
// autocorrelation through an FFT, the Fourier transform through a chirp-z
// transform on uniform samples and frequencies and through phase recurrences
// where only one of them is uniform. The direct sums are kept below.
#pragma once

#include "numerics/parallel.h"

#include <vector>

enum class FourierKind { Cosine = 0, Sine = 1, Power = 2 };
enum class FourierWindow { None = 0, Hann = 1 };

// r[0..maxLag] of the mean-removed series, normalised by r[0]; a maxLag below 1 or
// beyond the data means n-1. Empty for fewer than 2 samples, a constant series or
// non-finite values.
std::vector<double> autocorrelation(const std::vector<double> &x, int maxLag,
                                    SumExecution exec = SumExecution::Parallel);
// The same by one direct sum per lag, whatever the length.
std::vector<double> autocorrelationDirect(const std::vector<double> &x, int maxLag,
                                          SumExecution exec = SumExecution::Parallel);

// Per angular frequency of k: twice the cosine or sine integral of y(x), or the
// squared magnitude of the complex integral. Empty for fewer than 2 samples,
// mismatched lengths, an unknown kind, or non-finite inputs or results.
std::vector<double> fourierTransform(const std::vector<double> &x, const std::vector<double> &y,
                                     const std::vector<double> &k, FourierKind kind,
                                     FourierWindow window,
                                     SumExecution exec = SumExecution::Parallel);
// The same with one sincos per sample and frequency, whatever the grids.
std::vector<double> fourierTransformDirect(const std::vector<double> &x, const std::vector<double> &y,
                                           const std::vector<double> &k, FourierKind kind,
                                           FourierWindow window,
                                           SumExecution exec = SumExecution::Parallel);

// S(q) = 1 + 4 pi rho * integral of (g(r) - 1) r^2 sin(q r)/(q r) dr per q.
// Empty for fewer than 2 samples, mismatched lengths, or non-finite inputs or
// results.
std::vector<double> structureFactor(const std::vector<double> &r, const std::vector<double> &g,
                                    double rho, const std::vector<double> &q,
                                    FourierWindow window,
                                    SumExecution exec = SumExecution::Parallel);
