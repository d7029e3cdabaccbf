// Savitzky-Golay smoothing of equally spaced samples.
#pragma once

#include "numerics/parallel.h"

#include <cstdint>
#include <vector>

// Smooths v by least-squares polynomials of order deg over windows of 2w+1
// samples; the ends use the fits to the first and last full window. Order 0 is a
// moving average whose end windows grow by one sample per step. The order is
// limited to 2w (a higher one has no unique fit); a negative order counts as 0.
// A series shorter than 2w+1 gives that many zeros.
std::vector<double> sg_smooth(const std::vector<double> &v, std::uint64_t w, int deg,
                              SumExecution exec = SumExecution::Parallel);
