// Thin wrappers over the FFT library for the transforms in signal.cpp: aligned
// buffers and one-shot plans. Plans are made and freed under one lock, since the
// library's planner is not thread-safe; executing them needs no lock.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace numerics {

// The smallest length >= atLeast whose only prime factors are 2, 3, 5 and 7,
// where the transforms are fastest. 1 for atLeast <= 1.
std::size_t fastFftLength(std::size_t atLeast);

// Circular autocorrelation of the real sequence in[0..n) zero-padded to length:
// out[k] = sum over i of in[i]·in[i+k] for k < count. length must be at least
// n + count - 1 for the sums to be linear ones.
std::vector<double> fftAutocorrelation(const double *in, std::size_t n, std::size_t length,
                                       std::size_t count);

// The forward transform sum over i of in[i]·exp(-2 pi i b i / length) of the real
// sequence in[0..n) zero-padded to length, for b = 0 .. length/2.
std::vector<std::complex<double>> fftRealSpectrum(const double *in, std::size_t n, std::size_t length);

// Circular convolution of a and b (equal lengths): its first count values.
// parallel transforms the two inputs at the same time; the result is the same.
std::vector<std::complex<double>> fftConvolution(const std::vector<std::complex<double>> &a,
                                                 const std::vector<std::complex<double>> &b,
                                                 std::size_t count, bool parallel);

} // namespace numerics
