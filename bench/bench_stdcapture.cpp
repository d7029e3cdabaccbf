// Throughput of the standard-output capture: the engine prints a thermo row per
// step on the worker thread while this thread reads one chunk per tick, as the main
// window does. Baseline: the same run with standard output on /dev/null.
#include "core/outputsilencer.h"
#include "engine/stdcapture.h"
#include "engine/varnokrunner.h"
#include "engine/varnokwrapper.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int tickMs = argc > 2 ? std::atoi(argv[2]) : 10;

    QTemporaryDir dir;
    const QString path = dir.filePath("in.bench");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        // One atom without forces: the cost is the thermo output, one row per step.
        f.write(QString("units lj\n"
                        "region box block 0 4 0 4 0 4 units box\n"
                        "create_box 1 box\n"
                        "create_atoms 1 single 1 1 1 units box\n"
                        "mass 1 1.0\n"
                        "pair_style zero 2.5\n"
                        "pair_coeff * *\n"
                        "velocity all set 0.1 0 0\n"
                        "fix 1 all nve\n"
                        "thermo_style custom step temp pe ke etotal press\n"
                        "thermo 1\n"
                        "run %1\n")
                    .arg(lines)
                    .toUtf8());
    }

    VarnokWrapper w;
    char a0[] = "VARNOK-GUI", a1[] = "-log", a2[] = "none";
    char *args[] = {a0, a1, a2};
    silenceStdout();
    w.open(3, args);
    restoreStdout();
    if (!w.version()) {
        std::fprintf(stderr, "the engine could not be opened\n");
        return 1;
    }

    // Baseline: output to the null device, nothing reads it.
    silenceStdout();
    auto t0 = Clock::now();
    {
        VarnokRunner r;
        r.setupRun(&w, std::string(), path.toStdString(), true);
        r.start();
        r.wait();
    }
    const double baseSecs = seconds(Clock::now() - t0);
    restoreStdout();
    const QString baseError = w.lastErrorMessage();

    // Through the capture, read once per tick.
    StdCapture cap;
    cap.beginCapture();
    if (!cap.ok) {
        std::fprintf(stderr, "capture not working: %s\n", cap.error.c_str());
        return 1;
    }
    std::uint64_t bytes = 0, newlines = 0;
    std::vector<double> chunkSecs;
    long ticks = 0;
    t0 = Clock::now();
    VarnokRunner r;
    r.setupRun(&w, std::string(), path.toStdString(), true);
    r.start();
    auto next = Clock::now();
    while (!r.isFinished()) {
        next += std::chrono::milliseconds(tickMs);
        const auto c0 = Clock::now();
        const std::string chunk = cap.getChunk();
        chunkSecs.push_back(seconds(Clock::now() - c0));
        bytes += chunk.size();
        newlines += std::uint64_t(std::count(chunk.begin(), chunk.end(), '\n'));
        ++ticks;
        std::this_thread::sleep_until(next);
    }
    r.wait();
    cap.endCapture();
    const double capSecs = seconds(Clock::now() - t0);
    const std::string rest = cap.getCapture();
    bytes += rest.size();
    newlines += std::uint64_t(std::count(rest.begin(), rest.end(), '\n')) + (rest.empty() ? 0 : 1);
    w.close();

    const double mb = double(bytes) / 1e6;
    std::printf("engine lines printed:      %llu (%ld steps)%s\n", (unsigned long long)newlines, lines,
                baseError.isEmpty() ? "" : qPrintable(" engine error: " + baseError));
    std::printf("output size:               %.1f MB\n", mb);
    std::printf("baseline (/dev/null):      %.3f s, %.1f MB/s\n", baseSecs, mb / baseSecs);
    std::printf("capture, %d ms ticks:      %.3f s, %.1f MB/s (%ld ticks)\n", tickMs, capSecs,
                mb / capSecs, ticks);
    std::sort(chunkSecs.begin(), chunkSecs.end());
    const auto at = [&](double q) { return chunkSecs.empty() ? 0.0 : chunkSecs[size_t(q * double(chunkSecs.size() - 1))] * 1e3; };
    std::printf("getChunk time:             max %.3f ms, p99 %.3f ms, median %.3f ms; buffer use %.0f%%\n",
                at(1.0), at(0.99), at(0.5), cap.getBufferUse() * 100);
    return 0;
}
