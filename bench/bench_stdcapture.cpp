// Throughput of the standard-output capture: the engine prints a thermo row per
// step on the worker thread while this thread takes the captured output once per
// tick, as the main window does, and once more with a taker that never idles.
// Baselines: the same run with standard output on /dev/null, and written to a file.
// Arguments: [steps] [tick in ms].
#include "bench/benchengine.h"
#include "bench/benchsupport.h"

#include <QCoreApplication>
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

struct Captured
{
    bool ok = false;
    double secs = 0;
    std::uint64_t bytes = 0, newlines = 0;
    long ticks = 0;
    double bufferUse = 0;
    std::vector<double> chunkSecs; // sorted
    double chunkMs(double q) const
    {
        return chunkSecs.empty() ? 0.0 : chunkSecs[size_t(q * double(chunkSecs.size() - 1))] * 1e3;
    }
};

// One run of the input with its output captured, read one chunk every tickMs
// milliseconds (0: as fast as the reader can).
Captured runCaptured(VarnokWrapper &w, const QString &path, int tickMs)
{
    Captured out;
    StdCapture cap;
    if (!beginBenchCapture(cap)) return out;
    const auto t0 = Clock::now();
    VarnokRunner r;
    r.setupRun(&w, std::string(), path.toStdString(), true);
    r.start();
    auto next = Clock::now();
    while (!r.isFinished()) {
        next += std::chrono::milliseconds(tickMs);
        const auto c0 = Clock::now();
        const std::string chunk = cap.getChunk();
        out.chunkSecs.push_back(seconds(Clock::now() - c0));
        out.bytes += chunk.size();
        out.newlines += std::uint64_t(std::count(chunk.begin(), chunk.end(), '\n'));
        ++out.ticks;
        if (tickMs > 0)
            std::this_thread::sleep_until(next);
        else if (chunk.empty())
            std::this_thread::yield();
    }
    r.wait();
    cap.endCapture();
    out.secs = seconds(Clock::now() - t0);
    const std::string rest = cap.getCapture();
    out.bytes += rest.size();
    out.newlines += std::uint64_t(std::count(rest.begin(), rest.end(), '\n')) + (rest.empty() ? 0 : 1);
    out.bufferUse = cap.getBufferUse();
    std::sort(out.chunkSecs.begin(), out.chunkSecs.end());
    out.ok = true;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int tickMs = argc > 2 ? std::atoi(argv[2]) : 10;

    QTemporaryDir dir;
    const QString path = writeBenchInput(dir, QStringLiteral("in.bench"), floodInput(lines));
    if (path.isEmpty()) return 1;

    VarnokWrapper w;
    if (!openQuietEngine(w)) return 1;

    // Baseline: output to the null device, nothing reads it.
    silenceStdout();
    const double baseSecs = runToEnd(w, path);
    restoreStdout();
    const QString baseError = w.lastErrorMessage();

    // Second baseline: output written to a file, as a run of the library alone would.
    const double fileSecs = runToEndWritingTo(w, path, dir.filePath("out.txt"));

    // Through the capture, read once per tick as the main window does; then with
    // a reader that polls without pause, which shows the cost of the pipe itself.
    const Captured ticked = runCaptured(w, path, tickMs);
    if (!ticked.ok) return 1;
    const Captured eager = runCaptured(w, path, 0);
    if (!eager.ok) return 1;
    w.close();

    const double mb = double(ticked.bytes) / 1e6;
    std::printf("engine lines printed:      %llu (%ld steps)%s\n",
                (unsigned long long)ticked.newlines, lines,
                baseError.isEmpty() ? "" : qPrintable(" engine error: " + baseError));
    std::printf("output size:               %.1f MB\n", mb);
    std::printf("baseline (/dev/null):      %.3f s, %.1f MB/s\n", baseSecs, mb / baseSecs);
    std::printf("capture, %d ms ticks:      %.3f s, %.1f MB/s (%ld ticks)\n", tickMs, ticked.secs,
                mb / ticked.secs, ticked.ticks);
    std::printf("baseline (file):           %.3f s, %.1f MB/s\n", fileSecs, mb / fileSecs);
    std::printf("ratio to /dev/null:        %.2f (goal >= 0.9)\n", baseSecs / ticked.secs);
    std::printf("ratio to the file:         %.2f (time %.3fx, goal <= 1.05)\n", fileSecs / ticked.secs,
                ticked.secs / fileSecs);
    std::printf("capture, reader not idle:  %.3f s, %.1f MB/s\n", eager.secs,
                double(eager.bytes) / 1e6 / eager.secs);
    std::printf("getChunk time (ticks):     max %.3f ms, p99 %.3f ms, median %.3f ms; buffer use %.0f%%\n",
                ticked.chunkMs(1.0), ticked.chunkMs(0.99), ticked.chunkMs(0.5),
                ticked.bufferUse * 100);
    return 0;
}
