/*
 * Computes tick steps, tick positions, label decimals and label text for the plot axes, guarding
 * non-finite or non-positive input before any arithmetic. niceTickInterval picks the step,
 * tickValues lays multiples of it across the range, and tickDecimals and effectiveFormat derive a
 * printf format from the step and the largest tick. formatAxisLabel prints one tick through that
 * format. It isolates the first real conversion, rebuilds it with a length suited to the argument
 * it passes, and escapes everything after it, so snprintf never reads a missing argument.
 */
#include "charts/plotaxismath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace PlotAxisMath {

double niceTickInterval(double range, int count)
{
    // The negated test also catches NaN, zero and negative ranges.
    if (!(range > 0) || std::isinf(range)) return 1.0;
    const double raw = range / (count <= 0 ? 1 : count);
    // m is the power of ten at or below raw, so r lies in [1, 10). Range 100 over 4 intervals: raw
    // 25, m 10, r 2.5, step 20.
    const double m = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / m;
    if (r < 1.5) return m;
    if (r < 3) return 2 * m;
    if (r < 7) return 5 * m;
    return 10 * m;
}

double niceTickInterval(double lo, double hi, int count)
{
    const double range = hi - lo;
    // Only finite ends whose difference overflows take the path below; everything else uses the
    // plain range.
    if (!std::isinf(range) || !std::isfinite(lo) || !std::isfinite(hi))
        return niceTickInterval(range, count);
    // Half the range over half the intervals: the same raw step, computed without overflow.
    const int n = count <= 1 ? 1 : count;
    constexpr double LARGEST = std::numeric_limits<double>::max();
    // Halving each end first keeps the sum finite: lo -1.5e308, hi 1.5e308, n 4 gives 0.75e308 +
    // 0.75e308 = 1.5e308, / 4 * 2 = 7.5e307.
    const double raw = std::min((0.5 * hi - 0.5 * lo) / n * 2, LARGEST);
    // Rounding up to 10 times a power of ten can overflow, e.g. raw 1.7e308 becomes 2e308 = inf,
    // hence the clamp.
    return std::min(niceTickInterval(raw, 1), LARGEST);
}

std::vector<double> tickValues(double a, double b, double step, double origin)
{
    std::vector<double> ticks;
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(a) || !std::isfinite(b)
        || !std::isfinite(origin))
        return ticks;
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    const double eps = step * 1e-9;
    // The 1e-9 slack keeps a quotient like 3.0000000000000004, produced by rounding, from skipping
    // the tick that sits on lo.
    const double k0 = std::ceil((lo - origin) / step - 1e-9);
    for (int i = 0; i < MAX_TICKS; ++i) {
        double v = (k0 + i) * step + origin;
        // Near the largest double the tolerance makes the end infinite: a multiple that
        // overflowed would pass it.
        if (v > hi + eps || std::isinf(v)) break;
        // An offset origin can leave rounding residue: 3 * 0.1 + (-0.3) is about 5.6e-17, which
        // would print as a tiny number instead of 0.
        if (std::fabs(v) < eps) v = 0.0;
        ticks.push_back(v);
    }
    return ticks;
}

int tickDecimals(double step)
{
    if (!(step > 0) || !std::isfinite(step)) return 0;
    // Step 0.05: -log10 is 1.30, ceil 2 decimals. Step 0.1 gives 1; the slack stops a result just
    // above 1 from becoming 2. Steps of 10 and more clamp to 0.
    const double d = std::ceil(-std::log10(step) - 1e-9);
    return static_cast<int>(std::clamp(d, 0.0, 12.0));
}

namespace {

bool isFlagOrDigit(char c)
{
    // '*' is not accepted here. A '*' width therefore ends up as the conversion character, which
    // no branch handles, so the format returns unchanged.
    return c == ' ' || c == '#' || c == '+' || c == '-' || c == '0' || c == '.'
           || (c >= '0' && c <= '9');
}

// Widths and precisions this long only make the C library work hard on a 256-byte label.
bool hasLongNumber(const std::string &spec)
{
    int run = 0;
    for (char c : spec) {
        // Counts consecutive digits only: "%.999f" passes, "%.1000f" is rejected.
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        if (run > 3) return true;
    }
    return false;
}

// Later conversions have no argument: make every lone '%' a literal one.
std::string escapeLonePercents(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            out += "%%";
            ++i;
        } else {
            out += "%%";
        }
    }
    return out;
}

long long roundToInt64(double value)
{
    // NaN prints as 0; values beyond the 64-bit range saturate instead of reaching llround.
    if (std::isnan(value)) return 0;
    // 2^63 is exact as a double; llround is undefined beyond the range.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit) return std::numeric_limits<long long>::max();
    if (value <= -limit) return std::numeric_limits<long long>::min();
    return std::llround(value);
}

} // namespace

std::string formatAxisLabel(double value, const std::string &formatIn)
{
    const std::string format = formatIn.empty() ? std::string("%g") : formatIn;
    const std::size_t n = format.size();
    std::size_t pos = 0;
    // "%%" pairs are stepped over to find the first real conversion. A format with none comes back
    // unchanged, its "%%" pairs not collapsed.
    for (;;) {
        pos = format.find('%', pos);
        if (pos == std::string::npos) return format;
        if (pos + 1 < n && format[pos + 1] == '%') {
            pos += 2;
            continue;
        }
        break;
    }
    // The prefix keeps its "%%" pairs, which snprintf prints as single '%'.
    const std::string prefix = format.substr(0, pos);
    std::size_t i = pos + 1;
    while (i < n && isFlagOrDigit(format[i])) ++i;
    const std::string spec = format.substr(pos, i - pos);
    while (i < n && std::string("Lhjlqtz").find(format[i]) != std::string::npos) ++i;
    // A format that ends inside its conversion, such as "%5", comes back unchanged.
    if (i >= n) return format;
    const char c = format[i];
    const std::string suffix = escapeLonePercents(format.substr(i + 1));
    if (hasLongNumber(spec)) return format;

    char buf[256];
    buf[0] = '\0';
    int written = -1;
    const std::string floatConv = "aAeEfFgG";
    const std::string intConv = "dioxXu";
    if (floatConv.find(c) != std::string::npos) {
        const std::string f = prefix + spec + c + suffix;
        written = std::snprintf(buf, sizeof buf, f.c_str(), value);
    } else if (intConv.find(c) != std::string::npos) {
        // The integer value is passed as long long for d and i and as unsigned long long for o, x,
        // X and u, to match the "ll" length.
        const std::string f = prefix + spec + "ll" + c + suffix;
        const long long v = roundToInt64(value);
        if (c == 'd' || c == 'i')
            written = std::snprintf(buf, sizeof buf, f.c_str(), v);
        else
            written = std::snprintf(buf, sizeof buf, f.c_str(), static_cast<unsigned long long>(v));
    } else if (c == 'c') {
        const std::string f = prefix + spec + 'c' + suffix;
        const long long v = roundToInt64(value);
        // %c takes an int through varargs, so the rounded value is clamped into the int range
        // first.
        const int code = static_cast<int>(std::clamp<long long>(
            v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        written = std::snprintf(buf, sizeof buf, f.c_str(), code);
    } else {
        return format;
    }
    // snprintf reports an encoding failure as a negative count; output longer than the buffer is
    // cut to 255 bytes.
    if (written < 0) return format;
    return std::string(buf);
}

QString effectiveFormat(const QString &format, double step, double largest)
{
    // 2^63: integer conversions hold the ticks below it.
    constexpr double INTEGER_LIMIT = 9223372036854775808.0;
    // Any 'd' or 'i' in the text counts as an integer format. It is kept only for whole steps and
    // ticks below 2^63: with "%d" and step 0.5, the labels fall back to "%.1f".
    if (!format.isEmpty() && (format.contains(QLatin1Char('d')) || format.contains(QLatin1Char('i')))
        && step >= 1 && !(largest >= INTEGER_LIMIT))
        return format;
    if (largest >= 1e15 && std::isfinite(largest) && step > 0 && std::isfinite(step)) {
        // Significant digits needed to tell ticks apart: largest 3e15, step 1e14 gives ratio 30,
        // ceil(1.48) + 1 = 3, so "%.3g".
        const double digits = std::ceil(std::log10(largest / step) - 1e-9) + 1;
        return QStringLiteral("%.%1g").arg(int(std::clamp(digits, 1.0, 17.0)));
    }
    // Fixed notation with the step's decimals, e.g. step 0.05 gives "%.2f".
    return QStringLiteral("%.%1f").arg(tickDecimals(step));
}

QString labelText(double value, const QString &format)
{
    // toStdString and fromStdString convert through UTF-8, so non-ASCII text around the conversion
    // survives.
    return QString::fromStdString(formatAxisLabel(value, format.toStdString()));
}

} // namespace PlotAxisMath
