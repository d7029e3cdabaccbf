// Timings of the numerical core, each run sequentially (the baseline) and with
// its independent outer loops on the thread pool: autocorrelation of 100,000
// points at the default lag, a Fourier transform of 10,000 samples on 10,000
// frequencies, Savitzky-Golay of 1,000,000 points (half-width 50, order 4), and
// a three-parameter fit of 100,000 points.
#include "numerics/customfit.h"
#include "numerics/sgsmooth.h"
#include "numerics/signal.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Runs the job in both modes; the results must agree bitwise.
void measure(const char *name, const std::function<std::vector<double>(SumExecution)> &job)
{
    using Clock = std::chrono::steady_clock;
    // Each mode runs once, sequential first, and the clock is read between the two calls so ts and
    // tp split the wall time cleanly.
    auto t0 = Clock::now();
    const std::vector<double> seq = job(SumExecution::Sequential);
    auto t1 = Clock::now();
    const std::vector<double> par = job(SumExecution::Parallel);
    auto t2 = Clock::now();
    const double ts = std::chrono::duration<double>(t1 - t0).count();
    const double tp = std::chrono::duration<double>(t2 - t1).count();
    // memcmp compares raw bytes, so 0.0 against -0.0 differs and NaNs with equal bits match; the
    // size test comes first so memcmp never reads past the shorter buffer.
    const bool same = seq.size() == par.size()
                      && std::memcmp(seq.data(), par.data(), seq.size() * sizeof(double)) == 0;
    // A parallel run that measures zero seconds prints a speed-up of 0.00 instead of dividing by
    // zero.
    std::printf("%-44s sequential %8.3f s   parallel %8.3f s   speed-up %5.2f   %s\n", name, ts, tp,
                tp > 0 ? ts / tp : 0.0, same ? "identical" : "RESULTS DIFFER");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("threads: %d\n", QThread::idealThreadCount());

    std::vector<double> series(100000);
    for (std::size_t i = 0; i < series.size(); ++i)
        series[i] = std::sin(i * 0.01) + 0.3 * std::sin(i * 0.37 + 1.0);
    measure("autocorrelation, 100000 points, lag n-1",
            [&](SumExecution e) { return autocorrelation(series, 0, e); });

    std::vector<double> x(10000), y(10000), k(10000);
    // x runs from 0 to 19.998 and k from 0 to 49.995 in equal steps; y is a cosine of angular
    // frequency 3 decaying as exp(-x).
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = i * 0.002;
        y[i] = std::exp(-x[i]) * std::cos(3.0 * x[i]);
        k[i] = i * 0.005;
    }
    measure("Fourier power, 10000 samples x 10000 points",
            [&](SumExecution e) { return fourierTransform(x, y, k, FourierKind::Power, FourierWindow::Hann, e); });

    std::vector<double> noisy(1000000);
    // The slow sine has a period of about 62,832 points and the 0.1 ripple one of about 3.7, far
    // shorter than a window of 50 points each side.
    for (std::size_t i = 0; i < noisy.size(); ++i)
        noisy[i] = std::sin(i * 1e-4) + 0.1 * std::sin(i * 1.7);
    measure("Savitzky-Golay, 1000000 points, w 50, order 4",
            [&](SumExecution e) { return sg_smooth(noisy, 50, 4, e); });

    std::vector<double> fx(100000), fy(100000);
    for (std::size_t i = 0; i < fx.size(); ++i) {
        fx[i] = i * 5e-5;
        // The data follow a=2, b=1.3, c=0.5 plus a 0.01 ripple, on fx from 0 to 4.99995, while the
        // fit below starts from a=1, b=1, c=0.
        fy[i] = 2.0 * std::exp(-1.3 * fx[i]) + 0.5 + 0.01 * std::sin(i * 0.7);
    }
    measure("fit a*exp(-b*x)+c, 100000 points", [&](SumExecution e) {
        const CustomFit fit = fitCustomCurve("a*exp(-b*x)+c", {{"a", 1.0}, {"b", 1.0}, {"c", 0.0}}, fx, fy,
                                             0.0, 5.0, 200, "x", {}, e);
        // Packing rms, iteration count and every parameter value lets measure's bitwise check
        // cover the whole fit, not just one number.
        std::vector<double> out{fit.rms, double(fit.iterations)};
        for (const FitParam &p : fit.params)
            out.push_back(p.value);
        return out;
    });
    return 0;
}
