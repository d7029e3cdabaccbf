// Axis arithmetic of the plot widget: tick steps of 1, 2 or 5 times a power of ten,
// tick positions, decimals per step and printf-style tick labels. Pure functions:
// bad input gives a defined value (step 1, no ticks, 0 decimals, or the format text
// returned unchanged), never an error.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace PlotAxisMath {

// At most this many values come out of tickValues, however wide the range.
constexpr int MAX_TICKS = 100000;

// A step of 1, 2 or 5 times a power of ten giving about `count` intervals over
// `range`; 1 for a range that is not positive and finite. A count below 1 counts as 1.
double niceTickInterval(double range, int count);
// The same for the range from lo to hi, also when hi - lo exceeds the largest double;
// at most the largest double.
double niceTickInterval(double lo, double hi, int count);

// Ascending multiples of `step` offset by `origin` within [min(a,b), max(a,b)], with a
// tolerance of 1e-9 steps at both ends; values within that tolerance of zero are 0.
// Empty unless the step is positive and all arguments finite; at most MAX_TICKS values,
// all finite.
std::vector<double> tickValues(double a, double b, double step, double origin);

// Decimals needed to tell ticks `step` apart: 0 to 12; 0 for a bad step.
int tickDecimals(double step);

// Prints `value` through the first conversion of the printf-style `format` (UTF-8),
// converted to the type that conversion expects (integer conversions get the value
// rounded half away from zero). An empty format means "%g". A format without a usable
// numeric conversion, or with a width or precision of more than three digits, comes
// back unchanged. Any later conversion is printed as literal text. At most 255 bytes.
std::string formatAxisLabel(double value, const std::string &format);

// The format the tick labels of an axis use: an integer format (one containing 'd' or
// 'i') while the step is at least 1, else "%.Nf" with N = tickDecimals(step). With
// `largest`, the largest tick magnitude, from 1e15 on (where fixed notation runs past
// 16 digits and integers past 64 bits): "%.Ng" with the digits that tell the ticks apart.
QString effectiveFormat(const QString &format, double step, double largest = 0);

// formatAxisLabel on QString.
QString labelText(double value, const QString &format);

} // namespace PlotAxisMath
