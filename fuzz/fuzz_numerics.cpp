// Arbitrary numbers (NaN, infinities, huge and tiny values, equal and unsorted
// abscissae) through the fits, the smoother and the transforms: they must keep
// their shape contracts and never report non-finite results as a success.
#include "numerics/fits.h"
#include "numerics/floatmat.h"
#include "numerics/sgsmooth.h"
#include "numerics/signal.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Hands out the input bytes in order and returns 0 once they run out, so every input, even an
// empty one, yields vectors of the requested length.
struct Reader
{
    const uint8_t *p;
    size_t left;
    uint8_t byte()
    {
        if (!left)
            return 0;
        --left;
        return *p++;
    }
    double number()
    {
        // Half the time a small integer, so that equal values and exact fits occur.
        const uint8_t tag = byte();
        // An odd tag gives a signed byte over 4, a value from -32 to 31.75 in steps of 0.25; byte
        // 0xFE, for example, gives -2 / 4 = -0.5.
        if (tag & 1)
            return static_cast<double>(static_cast<int8_t>(byte())) / 4.0;
        double d = 0.0;
        uint8_t raw[8] = {};
        for (uint8_t &b : raw)
            b = byte();
        // Copies the eight bytes as raw bits, so any double can appear, including NaN, infinities
        // and denormals; bytes past the end count as zero.
        std::memcpy(&d, raw, sizeof d);
        return d;
    }
    std::vector<double> numbers(size_t n)
    {
        std::vector<double> v(n);
        for (double &d : v)
            d = number();
        return v;
    }
};

void check(bool cond)
{
    if (!cond)
        std::abort();
}

bool allFinite(const std::vector<double> &v)
{
    for (double d : v)
        if (!std::isfinite(d))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in{data, size};
    // The first byte picks one of the seven cases below, and the second picks a length from 0 to
    // 39.
    const uint8_t op = in.byte() % 7;
    const size_t n = in.byte() % 40;
    const std::vector<double> a = in.numbers(n);
    // When the byte is a multiple of 3, b gets one value fewer than a, so mismatched lengths reach
    // the code under test; the `&& n` keeps n - 1 from wrapping when n is 0.
    const std::vector<double> b = in.numbers(n - (in.byte() % 3 == 0 && n ? 1 : 0));
    const int param = static_cast<int8_t>(in.byte());

    switch (op) {
    case 0: {
        const PolyFit fit = polynomialFit(a, b, param % 8);
        if (fit.ok)
            check(fit.coeffs.size() == size_t(param % 8) + 1 && allFinite(fit.coeffs) && std::isfinite(fit.rms));
        else
            check(fit.coeffs.empty());
        break;
    }
    case 1: {
        const EosFit fit = birchMurnaghanFit(a, b);
        if (fit.ok)
            check(fit.vol0 > 0 && fit.bulk0 > 0 && std::isfinite(fit.vol0) && std::isfinite(fit.bulk0)
                  && std::isfinite(fit.energy0) && std::isfinite(fit.bulk0Prime) && std::isfinite(fit.rms));
        else
            check(fit.vol0 == 0 && fit.rms == 0);
        break;
    }
    case 2: {
        // The window comes from the unsigned byte mod 12 (0 to 11), and the second argument from
        // param / 16 (-8 to 7); param -20 gives 236 % 12 = 8 and -1.
        const std::vector<double> s = sg_smooth(a, static_cast<uint8_t>(param) % 12, param / 16);
        check(s.size() == a.size());
        break;
    }
    case 3: {
        const std::vector<double> r = autocorrelation(a, param);
        if (!r.empty()) {
            check(r.size() >= 2 && r.size() <= a.size());
            // Lag zero is normalised to 1, so it must come out as 1 within rounding.
            check(r[0] > 0.999999 && r[0] < 1.000001);
            for (double v : r)
                check(std::isfinite(v) && std::fabs(v) <= 1.000001);
        }
        break;
    }
    case 4: {
        const std::vector<double> k = in.numbers(in.byte() % 8);
        // Bits 0–1 of param choose the transform kind and bit 2 the window.
        const auto kind = static_cast<FourierKind>(param & 3);
        const std::vector<double> f = fourierTransform(a, b, k, kind, static_cast<FourierWindow>((param >> 2) & 1),
                                                       SumExecution::Sequential);
        check(f.empty() || (f.size() == k.size() && allFinite(f)));
        // Written as !(v < 0) so that only negative powers fail.
        if (!f.empty() && kind == FourierKind::Power)
            for (double v : f)
                check(!(v < 0));
        break;
    }
    case 5: {
        // A square system from the first values; the solution has B's shape.
        size_t m = 1;
        // m grows to the largest size whose m*m matrix entries plus m right-hand values fit in a;
        // with 13 values, m stops at 3 (12 ≤ 13, 20 > 13).
        while ((m + 1) * (m + 1) + (m + 1) <= a.size())
            ++m;
        if (m * m + m > a.size())
            break;
        float_mat A(m, m, 0.0), B(m, 1, 0.0);
        for (size_t i = 0; i < m; ++i) {
            for (size_t j = 0; j < m; ++j)
                A[i][j] = a[i * m + j];
            B[i][0] = a[m * m + i];
        }
        // Only the shape of the solution is checked, since singular or non-finite systems have no
        // meaningful values.
        const float_mat X = lin_solve(A, B);
        check(X.size() == m && X[0].size() == 1);
        break;
    }
    case 6: {
        const std::vector<double> q = in.numbers(in.byte() % 8);
        const std::vector<double> s = structureFactor(a, b, in.number(), q,
                                                      static_cast<FourierWindow>(param & 1),
                                                      SumExecution::Sequential);
        check(s.empty() || (s.size() == q.size() && allFinite(s)));
        break;
    }
    }
    return 0;
}
