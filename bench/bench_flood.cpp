// A flood of long engine lines (an input printing a line of thousands of characters in
// a loop) through the real capture and the output view, taken tick by tick on the GUI
// thread as the main window takes it. Baseline in the same run: the library writing
// the same output to a file. Three rounds, the order of baseline and flood
// alternating. Goals: the slowest tick at most 50 ms of the GUI thread's CPU time, the
// process's resident high-water mark over the flood at most 400 MB, the flood's CPU time
// (all threads) at most 1.5 times the baseline's and its wall time at most 1.10 times.
// Arguments: [lines] [characters per line] [tick in ms].
#include "bench/benchengine.h"
#include "bench/benchsupport.h"
#include "bench/benchtiming.h"
#include "core/memorysetup.h"
#include "engine/outputpacing.h"
#include "output/logwindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Prints `lines` lines of `columns` characters and a counter, one per pass of a loop.
QString printLoopInput(long lines, int columns)
{
    return QString("variable i loop %1\n"
                   "label l\n"
                   "print \"%2 $i\"\n"
                   "next i\n"
                   "jump SELF l\n")
        .arg(lines)
        .arg(QString(columns, QLatin1Char('X')));
}

struct Phase {
    double secs = 0;
    double cpuSecs = 0;
};

struct Flood : Phase {
    long peakKiB = -1;
    long ticks = 0;
    double slowestTickMs = 0;
    long slowTicks = 0; // over 50 ms of GUI-thread CPU
    qint64 lines = 0;
};

// What the main window does with a part of the captured output.
void show(LogWindow &log, std::string_view bytes, std::size_t following = 0)
{
    log.appendCapturedOutput(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                             qint64(following));
}

Phase runToFile(VarnokWrapper &w, const QString &path, const QString &outPath)
{
    const double cpu0 = processCpuSecs();
    Phase out;
    out.secs = runToEndWritingTo(w, path, outPath);
    out.cpuSecs = processCpuSecs() - cpu0;
    return out;
}

Flood runThroughView(VarnokWrapper &w, const QString &path, int tickMs)
{
    Flood out;
    LogWindow log(QStringLiteral("in.flood"), nullptr);
    LogWindow::setUpForRunOutput(log);
    log.resize(800, 600);
    log.show();
    QApplication::processEvents();

    StdCapture cap;
    if (!beginBenchCapture(cap)) return out;
    OutputPacing pacing(cap);
    const bool peakKnown = resetPeakResident();
    const double cpu0 = processCpuSecs();
    const auto t0 = Clock::now();
    VarnokRunner r;
    r.setupRun(&w, std::string(), path.toStdString(), true);
    r.start();
    QTimer tick;
    tick.setInterval(tickMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double c0 = threadCpuMs();
        const OutputTake take = pacing.take();
        if (!take.bytes.empty()) show(log, take.bytes, take.following);
        // The paint of this tick's output is part of it.
        QApplication::processEvents();
        const double ms = threadCpuMs() - c0;
        out.slowestTickMs = std::max(out.slowestTickMs, ms);
        if (ms > 50) ++out.slowTicks;
        ++out.ticks;
        tick.setInterval(take.moreWaits ? 0 : tickMs);
    });
    tick.start();
    // The end of a run as the main window sees it: after the worker's end the ticks
    // take a backlog, then the rest of the ended capture is shown.
    while (!r.isFinished() || pacing.backlog())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick.stop();
    r.wait();
    cap.endCapture();
    pacing.drainEnded([&](std::string_view piece) { show(log, piece); });
    // As at the end of a run in the main window.
    releaseFreedMemory();
    QApplication::processEvents();
    out.secs = seconds(Clock::now() - t0);
    out.cpuSecs = processCpuSecs() - cpu0;
    if (peakKnown) out.peakKiB = peakResidentKiB();
    out.lines = log.totalLines();
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // The program's own memory set-up; VG_BENCH_PLAIN_ALLOCATOR=1 measures without it.
    if (!qEnvironmentVariableIsSet("VG_BENCH_PLAIN_ALLOCATOR")) setUpAllocatorForLargeBuffers();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(varnokgui); // the icons live in the static library
    const long lines = argc > 1 ? std::atol(argv[1]) : 150000;
    const int columns = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int tickMs = argc > 3 ? std::atoi(argv[3]) : 10;
    if (lines <= 0 || columns <= 0 || tickMs < 0) {
        std::fprintf(stderr, "usage: %s [lines] [characters per line] [tick in ms]\n", argv[0]);
        return 2;
    }

    QTemporaryDir dir;
    const QString path =
        writeBenchInput(dir, QStringLiteral("in.flood"), printLoopInput(lines, columns));
    if (path.isEmpty()) return 1;

    VarnokWrapper w;
    if (!openQuietEngine(w)) return 1;
    const long before = statusKiB("VmRSS:");
    const QString outPath = dir.filePath("out.txt");
    qint64 fileBytes = 0;

    std::printf("%ld lines of %d characters, %d ms ticks; load %s\n", lines, columns, tickMs,
                benchLoadAverage().constData());
    std::printf("resident memory before the rounds: %ld MB\n", before / 1024);
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    long peakKiB = -1;
    double slowestTickMs = 0;
    long slowTicks = 0, ticks = 0;
    for (int round = 1; round <= 3; ++round) {
        Phase file;
        Flood flood;
        // The second round runs the flood first, so that neither phase always has the
        // warm start.
        for (int part = 0; part < 2; ++part) {
            if ((part == 0) == (round != 2)) {
                file = runToFile(w, path, outPath);
                fileBytes = QFileInfo(outPath).size();
                QFile::remove(outPath);
            } else {
                flood = runThroughView(w, path, tickMs);
                if (flood.secs <= 0) return 1;
            }
        }
        ratios.push_back(flood.secs / file.secs);
        cpuRatios.push_back(flood.cpuSecs / file.cpuSecs);
        peakKiB = std::max(peakKiB, flood.peakKiB);
        slowestTickMs = std::max(slowestTickMs, flood.slowestTickMs);
        slowTicks += flood.slowTicks;
        ticks += flood.ticks;
        std::printf("round %d: library to a file %.3f s (CPU %.3f s); capture and output view "
                    "%.3f s (CPU %.3f s), %ld ticks, slowest %.1f ms GUI-thread CPU, %ld over "
                    "50 ms, peak %ld MB, %lld lines\n",
                    round, file.secs, file.cpuSecs, flood.secs, flood.cpuSecs, flood.ticks,
                    flood.slowestTickMs, flood.slowTicks, flood.peakKiB / 1024,
                    static_cast<long long>(flood.lines));
    }
    w.close();

    std::printf("%.0f MB of output a round\n", double(fileBytes) / 1e6);
    std::printf("slowest tick, GUI-thread CPU ms (goal <= 50):         %.1f "
                "(%ld of %ld ticks over 50 ms)\n",
                slowestTickMs, slowTicks, ticks);
    std::printf("peak resident over the flood, MB (goal <= 400):       %ld\n", peakKiB / 1024);
    std::printf("flood CPU / library to a file, median (goal <= 1.5):   %.2f\n", median(cpuRatios));
    std::printf("flood wall / library to a file, median (goal <= 1.10): %.2f\n", median(ratios));
    return 0;
}
