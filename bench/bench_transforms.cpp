// The signal transforms and the custom fit against numpy and scipy on the same
// data, in the same run: the data are written to a temporary folder, Debian's
// python3 times its peers on them and writes their results back, and each line
// prints both times, their ratio and how far the results differ.
//
//   autocorrelation of 1e5 and 1e6 points   vs scipy.signal.correlate(method='fft')
//   Fourier power, n samples at n frequencies (1e4 and 1e6), Hann taper:
//     on the FFT's own frequency grid       vs numpy.fft.rfft
//     on another uniform grid               vs scipy.signal.czt
//   fit of a*exp(-b*x)+c on 1e5 points      vs scipy.optimize.curve_fit
//
// Times are the best of several runs on both sides. Ours run with their
// default (parallel) execution; the sequential time is printed beside it.
#include "numerics/customfit.h"
#include "numerics/signal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Vec = std::vector<double>;
// Written out as a literal, so the frequency grids below do not depend on a platform's M_PI.
constexpr double kPi = 3.141592653589793;

// Runs as a separate python3 process. It reads the raw .f64 files main writes and times each peer
// as the fastest of 5 runs. It then writes that run's result as raw float64 to "<name>.peer" and
// prints "name seconds" on standard output. The names must match the row names used in main
// (acf100000, fourgrid10000, fourczt1000000, fit, ...). For the fits, only the parameter vector
// [a, b, c] is written.
const char *const kPeerScript = R"PY(
import sys, time
import numpy as np
from scipy import signal, optimize

d = sys.argv[1]
load = lambda name: np.fromfile(f"{d}/{name}.f64", dtype=np.float64)

def best(f, reps):
    times, out = [], None
    for _ in range(reps):
        t0 = time.perf_counter()
        out = f()
        times.append(time.perf_counter() - t0)
    return min(times), out

def report(name, reps, f):
    t, out = best(f, reps)
    np.asarray(out, dtype=np.float64).tofile(f"{d}/{name}.peer")
    print(name, repr(t), flush=True)

for n in (100000, 1000000):
    x = load(f"acf{n}")
    def acf():
        dd = x - x.mean()
        c = signal.correlate(dd, dd, mode="full", method="fft")[n - 1:]
        return c / c[0]
    report(f"acf{n}", 5, acf)

def weights(x, y):
    taper = (1.0 + np.cos(np.pi * (x - x[0]) / (x[-1] - x[0]))) / 2.0
    dx = np.diff(x)
    tw = np.zeros_like(x)
    tw[:-1] += dx / 2.0
    tw[1:] += dx / 2.0
    return taper * y * tw

for n in (10000, 1000000):
    x, y, k = load(f"four{n}x"), load(f"four{n}y"), load(f"four{n}k")
    def fft_grid():
        f = np.fft.rfft(weights(x, y), n=2 * n)[:n]
        return f.real ** 2 + f.imag ** 2
    report(f"fourgrid{n}", 5, fft_grid)
    h, dk = x[1] - x[0], k[1] - k[0]
    def czt():
        f = signal.czt(weights(x, y), n, w=np.exp(1j * dk * h), a=np.exp(-1j * k[0] * h))
        return f.real ** 2 + f.imag ** 2
    report(f"fourczt{n}", 5, czt)

fx, fy = load("fitx"), load("fity")
model = lambda x, a, b, c: a * np.exp(-b * x) + c
def jac(x, a, b, c):
    e = np.exp(-b * x)
    return np.stack([e, -a * x * e, np.ones_like(x)], axis=1)
report("fit", 5, lambda: optimize.curve_fit(model, fx, fy, p0=[1.0, 1.0, 0.0])[0])
report("fitjac", 5, lambda: optimize.curve_fit(model, fx, fy, p0=[1.0, 1.0, 0.0], jac=jac)[0])
)PY";

// Returns the shortest of `reps` timed calls on the steady clock. The start value exceeds any real
// duration, so the first call always sets it.
double seconds(const std::function<void()> &job, int reps)
{
    double best = 1e300;
    for (int r = 0; r < reps; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        job();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

// Writes the doubles as raw native bytes with no header, the layout numpy's fromfile with float64
// reads. Returns true only when every byte was written.
bool save(const QString &path, const Vec &v)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly)
           && f.write(reinterpret_cast<const char *>(v.data()), qint64(v.size() * sizeof(double)))
                  == qint64(v.size() * sizeof(double));
}

// A missing file gives an empty vector, and trailing bytes short of a whole double are dropped. An
// empty result makes deviation() return NaN.
Vec load(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray raw = f.readAll();
    Vec v(std::size_t(raw.size()) / sizeof(double));
    std::memcpy(v.data(), raw.constData(), v.size() * sizeof(double));
    return v;
}

// Largest difference relative to the largest peer value.
double deviation(const Vec &ours, const Vec &peer)
{
    // A size mismatch or an empty peer result gives NaN rather than a number. Example: ours {1.0,
    // 2.1}, peer {1.0, 2.0} gives diff 0.1 and scale 2.0, so 0.05. If every peer value is zero,
    // the division gives infinity or NaN.
    if (ours.size() != peer.size() || peer.empty())
        return std::nan("");
    double diff = 0.0, scale = 0.0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        diff = std::max(diff, std::fabs(ours[i] - peer[i]));
        scale = std::max(scale, std::fabs(peer[i]));
    }
    return diff / scale;
}

// One benchmark case: the fastest sequential and parallel times and the output of the last
// parallel run. That output is compared with the peer's file of the same name.
struct Row
{
    std::string name, peer;
    double parallel = 0.0, sequential = 0.0;
    Vec result;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const auto file = [&](const std::string &name) { return dir.filePath(QString::fromStdString(name)); };
    std::vector<Row> rows;
    // Times the sequential execution first, then the parallel one. Only the parallel runs store
    // their output, so the row keeps the result of the last one. The finished row is copied into
    // `rows` in call order, which is the order of the printed table.
    const auto run = [&](const std::string &name, const std::string &peer, int reps,
                         const std::function<Vec(SumExecution)> &job) {
        Row row;
        row.name = name;
        row.peer = peer;
        row.sequential = seconds([&] { job(SumExecution::Sequential); }, reps);
        row.parallel = seconds([&] { row.result = job(SumExecution::Parallel); }, reps);
        rows.push_back(row);
    };

    // Correlated noise with a slow trend.
    for (std::size_t n : {100000u, 1000000u}) {
        Vec x(n);
        // Each value is 0.95 times the previous level plus a bounded sine term, so neighbouring
        // samples are correlated. The trend adds 1e-5 per sample, e.g. 10 at i = 1e6.
        double level = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            level = 0.95 * level + std::sin(i * 12.9898) * 0.5;
            x[i] = level + 1e-5 * double(i);
        }
        const std::string name = "acf" + std::to_string(n);
        save(file(name + ".f64"), x);
        run(name, "scipy correlate fft", 5, [&](SumExecution e) { return autocorrelation(x, 0, e); });
        // The direct lag sums are timed only once and only for 1e5 points. They are printed on
        // their own, with no peer.
        if (n == 100000) {
            const auto t0 = std::chrono::steady_clock::now();
            autocorrelationDirect(x, 0);
            std::printf("(direct lag sums of 1e5 points, parallel: %.3f s)\n",
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
    }

    // A damped oscillation over [0, 20); frequencies either the FFT's own grid
    // (spacing 2 pi / (2 n h)) or 0.7 times that spacing from an offset.
    for (std::size_t n : {10000u, 1000000u}) {
        // With n h = 20 the FFT grid spacing 2 pi / (2 n h) is pi/20, about 0.157, for either n.
        // The other grid starts at 0.25 and steps 0.7 times that, about 0.110. Only the other grid
        // is written (as "k"), because the peer's rfft padded to 2n lands on the FFT grid by
        // itself.
        const double h = 20.0 / double(n);
        Vec x(n), y(n), grid(n), other(n);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = double(i) * h;
            y[i] = std::exp(-0.2 * x[i]) * std::cos(3.0 * x[i]) + 0.3 * std::sin(17.0 * x[i]);
            grid[i] = double(i) * 2.0 * kPi / (2.0 * double(n) * h);
            other[i] = 0.25 + double(i) * 0.7 * 2.0 * kPi / (2.0 * double(n) * h);
        }
        const std::string tag = std::to_string(n);
        save(file("four" + tag + "x.f64"), x);
        save(file("four" + tag + "y.f64"), y);
        save(file("four" + tag + "k.f64"), other);
        run("fourgrid" + tag, "numpy rfft", 5, [&](SumExecution e) {
            return fourierTransform(x, y, grid, FourierKind::Power, FourierWindow::Hann, e);
        });
        run("fourczt" + tag, "scipy czt", 5, [&](SumExecution e) {
            return fourierTransform(x, y, other, FourierKind::Power, FourierWindow::Hann, e);
        });
        // The direct sums take n times n terms, so they are timed only for n = 1e4.
        if (n == 10000) {
            const auto t0 = std::chrono::steady_clock::now();
            fourierTransformDirect(x, y, other, FourierKind::Power, FourierWindow::Hann);
            std::printf("(direct sincos sums, 1e4 x 1e4, parallel: %.3f s)\n",
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
    }

    // x runs from 0 to 4.99995 in steps of 5e-5; y is 2 exp(-1.3 x) + 0.5 plus a ripple of
    // amplitude 0.01. The starting values a = 1, b = 1, c = 0 match the peer's p0.
    Vec fx(100000), fy(100000);
    for (std::size_t i = 0; i < fx.size(); ++i) {
        fx[i] = double(i) * 5e-5;
        fy[i] = 2.0 * std::exp(-1.3 * fx[i]) + 0.5 + 0.01 * std::sin(double(i) * 0.7);
    }
    save(file("fitx.f64"), fx);
    save(file("fity.f64"), fy);
    int fitIterations = 0;
    run("fit", "scipy curve_fit", 5, [&](SumExecution e) {
        const CustomFit fit = fitCustomCurve("a*exp(-b*x)+c", {{"a", 1.0}, {"b", 1.0}, {"c", 0.0}}, fx, fy,
                                             0.0, 5.0, 200, "x", {}, e);
        // Overwritten on every run, so the printed count is the one from the last parallel run.
        fitIterations = fit.iterations;
        Vec p;
        for (const FitParam &q : fit.params)
            p.push_back(q.value);
        return p;
    });

    // The peers, on the files written above.
    const QString script = dir.filePath("peers.py");
    {
        QFile f(script);
        // If the script cannot be written, the benchmark ends with status 1 before the peers run.
        if (!f.open(QIODevice::WriteOnly) || f.write(kPeerScript) < 0)
            return 1;
    }
    QProcess python;
    // The peer's error output goes straight to this process's stderr. Only its standard output is
    // kept, for parsing the times.
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start("/usr/bin/python3", {script, dir.path()});
    // Waits with no time limit. A failed start, a crash or a nonzero exit code ends the benchmark
    // with status 1.
    if (!python.waitForFinished(-1) || python.exitCode() != 0) {
        std::fprintf(stderr, "the numpy/scipy side failed\n");
        return 1;
    }
    std::map<std::string, double> peerTime;
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // Only lines of exactly two space-separated fields are taken as name and time, so the
        // empty line after the last newline is skipped.
        if (parts.size() == 2)
            peerTime[parts[0].toStdString()] = parts[1].toDouble();
    }

    std::printf("threads: %d; times are the best of 5 runs\n", QThread::idealThreadCount());
    std::printf("%-16s %-20s %11s %11s %11s %8s %10s\n", "case", "peer", "ours", "ours seq", "peer", "ratio",
                "deviation");
    const auto print = [&](const Row &row, const std::string &peerName, const char *peerLabel) {
        // A case the peer did not report gets NaN, which makes its ratio NaN as well.
        const double tp = peerTime.count(peerName) ? peerTime[peerName] : std::nan("");
        const double dev = deviation(row.result, load(file(peerName + ".peer")));
        std::printf("%-16s %-20s %9.4f s %9.4f s %9.4f s %8.2f %10.1e\n", row.name.c_str(), peerLabel,
                    row.parallel, row.sequential, tp, row.parallel / tp, dev);
    };
    // The fit row is printed twice, against curve_fit without and with the analytic Jacobian,
    // comparing the same parameter vector with each peer result.
    for (const Row &row : rows) {
        print(row, row.name, row.peer.c_str());
        if (row.name == "fit")
            print(row, "fitjac", "curve_fit with jac");
    }
    std::printf("fit: %d iterations; ratio = ours (parallel) / peer, below 1 means faster\n", fitIterations);
    return 0;
}
