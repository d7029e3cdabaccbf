/*
 * Wraps FFTW for three transforms: the autocorrelation of a real series, the half spectrum of a
 * real series, and the circular convolution of two complex sequences, each at a length the caller
 * chooses. Each function allocates its buffers through FftwBuffer and builds its plans through
 * Plan. Plan holds one process-wide mutex around plan creation and destruction, because the FFTW
 * planner is not thread-safe while executing a finished plan is. fastFftLength picks a length
 * whose only prime factors are 2, 3, 5 and 7.
 */
#include "numerics/fft.h"

#include <QtConcurrent/QtConcurrentRun>

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

namespace numerics {

namespace {

std::mutex &plannerLock()
{
    static std::mutex lock;
    return lock;
}

// A buffer from the library's allocator: aligned the same way on every call, so
// that the same plan (and so the same rounding) is chosen each time.
template<class T>
class FftwBuffer
{
public:
    explicit FftwBuffer(std::size_t count)
        : m_data(static_cast<T *>(fftw_malloc(sizeof(T) * std::max<std::size_t>(count, 1))))
    {
        if (!m_data)
            throw std::bad_alloc();
    }
    ~FftwBuffer() { fftw_free(m_data); }
    FftwBuffer(const FftwBuffer &) = delete;
    FftwBuffer &operator=(const FftwBuffer &) = delete;
    T *data() const { return m_data; }
    T &operator[](std::size_t i) const { return m_data[i]; }

private:
    T *m_data;
};

class Plan
{
public:
    template<class Make>
    explicit Plan(const Make &make)
    {
        std::lock_guard<std::mutex> guard(plannerLock());
        m_plan = make();
    }
    ~Plan()
    {
        std::lock_guard<std::mutex> guard(plannerLock());
        fftw_destroy_plan(m_plan);
    }
    Plan(const Plan &) = delete;
    Plan &operator=(const Plan &) = delete;
    void execute() const { fftw_execute(m_plan); }

private:
    fftw_plan m_plan = nullptr;
};

// FFTW takes lengths as int, so a larger length is reported as an allocation failure.
int asInt(std::size_t n)
{
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::bad_alloc();
    return static_cast<int>(n);
}

} // namespace

std::size_t fastFftLength(std::size_t atLeast)
{
    // Both 0 and 1 give 1.
    if (atLeast <= 1)
        return 1;
    std::size_t best = std::numeric_limits<std::size_t>::max();
    // Capping each factor at max/8 keeps the next multiplication by 7 from overflowing. The loops
    // return the smallest product of powers of 2, 3, 5 and 7 that is at least atLeast. For
    // example, 11 gives 12 and 97 gives 98.
    const std::size_t limit = std::numeric_limits<std::size_t>::max() / 8;
    for (std::size_t a = 1; a < best && a <= limit; a *= 2)
        for (std::size_t b = a; b < best && b <= limit; b *= 3)
            for (std::size_t c = b; c < best && c <= limit; c *= 5)
                for (std::size_t d = c; d < best && d <= limit; d *= 7)
                    if (d >= atLeast)
                        best = d;
    return best;
}

std::vector<double> fftAutocorrelation(const double *in, std::size_t n, std::size_t length,
                                       std::size_t count)
{
    // n must not exceed length. With length at least 2n − 1 the zero padding keeps the circular
    // wrap out, so out[k] is the plain lag-k sum of in[i]·in[i+k].
    const int N = asInt(length);
    const std::size_t half = length / 2 + 1;
    FftwBuffer<double> real(length);
    FftwBuffer<fftw_complex> spectrum(half);
    const Plan forward([&] { return fftw_plan_dft_r2c_1d(N, real.data(), spectrum.data(), FFTW_ESTIMATE); });
    const Plan backward([&] { return fftw_plan_dft_c2r_1d(N, spectrum.data(), real.data(), FFTW_ESTIMATE); });

    std::copy(in, in + n, real.data());
    std::fill(real.data() + n, real.data() + length, 0.0);
    forward.execute();
    for (std::size_t i = 0; i < half; ++i) {
        const double re = spectrum[i][0], im = spectrum[i][1];
        // The power spectrum |X|² is real, which makes the backward transform the autocorrelation.
        spectrum[i][0] = re * re + im * im;
        spectrum[i][1] = 0.0;
    }
    backward.execute();
    std::vector<double> out(std::min(count, length));
    // FFTW's backward transform is unnormalised and scales by length, which this factor undoes.
    const double scale = 1.0 / static_cast<double>(length);
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = real[k] * scale;
    return out;
}

std::vector<std::complex<double>> fftRealSpectrum(const double *in, std::size_t n, std::size_t length)
{
    const int N = asInt(length);
    const std::size_t half = length / 2 + 1;
    FftwBuffer<double> real(length);
    FftwBuffer<fftw_complex> spectrum(half);
    const Plan forward([&] { return fftw_plan_dft_r2c_1d(N, real.data(), spectrum.data(), FFTW_ESTIMATE); });
    // Input longer than length is truncated, and shorter input is zero-padded. The result has
    // length/2 + 1 bins, for example 5 for length 8.
    std::copy(in, in + std::min(n, length), real.data());
    std::fill(real.data() + std::min(n, length), real.data() + length, 0.0);
    forward.execute();
    std::vector<std::complex<double>> out(half);
    for (std::size_t b = 0; b < half; ++b)
        out[b] = {spectrum[b][0], spectrum[b][1]};
    return out;
}

std::vector<std::complex<double>> fftConvolution(const std::vector<std::complex<double>> &a,
                                                 const std::vector<std::complex<double>> &b,
                                                 std::size_t count, bool parallel)
{
    const std::size_t length = a.size();
    const int N = asInt(length);
    // a's size sets the transform length. b is zero-padded or truncated to it.
    FftwBuffer<fftw_complex> fa(length), fb(length);
    // std::complex<double> has the library's layout of two doubles.
    std::memcpy(fa.data(), a.data(), sizeof(fftw_complex) * length);
    const std::size_t nb = std::min(length, b.size());
    std::memcpy(fb.data(), b.data(), sizeof(fftw_complex) * nb);
    for (std::size_t i = nb; i < length; ++i)
        fb[i][0] = fb[i][1] = 0.0;
    // FFTW_ESTIMATE planning does not overwrite the arrays, so the data copied in above survive.
    const Plan forwardA([&] { return fftw_plan_dft_1d(N, fa.data(), fa.data(), FFTW_FORWARD, FFTW_ESTIMATE); });
    const Plan forwardB([&] { return fftw_plan_dft_1d(N, fb.data(), fb.data(), FFTW_FORWARD, FFTW_ESTIMATE); });
    const Plan backward([&] { return fftw_plan_dft_1d(N, fa.data(), fa.data(), FFTW_BACKWARD, FFTW_ESTIMATE); });

    if (parallel) {
        // The two forward plans use separate buffers and can run at once. The wait must finish
        // before the product reads fb.
        QFuture<void> other = QtConcurrent::run([&forwardB] { forwardB.execute(); });
        forwardA.execute();
        other.waitForFinished();
    } else {
        forwardA.execute();
        forwardB.execute();
    }
    // The 1/length normalisation is folded into the pointwise product, so one pass serves both.
    const double scale = 1.0 / static_cast<double>(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double re = fa[i][0] * fb[i][0] - fa[i][1] * fb[i][1];
        const double im = fa[i][0] * fb[i][1] + fa[i][1] * fb[i][0];
        fa[i][0] = re * scale;
        fa[i][1] = im * scale;
    }
    backward.execute();
    std::vector<std::complex<double>> out(std::min(count, length));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = {fa[i][0], fa[i][1]};
    return out;
}

} // namespace numerics
