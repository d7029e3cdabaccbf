// Live charts as a run feeds them: 50 thermo columns get one row per 10 ms tick of the
// main window, with smoothing on ("Both") and the window shown, so that every throttled
// refresh smooths and paints. Reports the total and the worst tick (rows added and
// the events they cause processed) and memory per point, against appending the same
// (step, value) pairs to bare vectors in the same run. The ticks are fed back to back,
// far faster than every 10 ms, so the bench lets the shown chart's throttle expire on
// every 50th tick: one refresh per 500 ms of a real run, as with the default interval.
// Usage: bench_charts [steps [thin]] (default 1000000 steps); "thin" draws the series
// with 1-pixel lines instead of the default 3, which separates the cost of stroking
// wide lines in the plot widget from the rest.
//
// Measured on the 8-core development machine (optimised g++ build, offscreen, 3-pixel
// lines): 1,000,000 steps take 77.9 s in all against 8.1 s for bare vectors, worst tick
// 13.0 ms, mean tick 0.078 ms; memory 21.5 B/point against 16.0 for the raw pairs
// (1.35x). With 1-pixel lines: total 77 to 99 s, worst tick 18 to 30 ms from run to run
// (thin lines keep the antialiased polyline; the worst ticks are those where a list's
// growth meets a refresh). Where the time went before: stroking a dense 3-pixel line as one polyline
// (20,000 steps: 38.5 s in all, worst tick 193 ms; now 1.1 s and 6.5 ms), the 50 lists
// doubling their buffers in the same tick (with the line fixed, 1,000,000 steps: worst
// tick 148 ms at 524,287 rows), and the smoothed series copied whole, its summaries
// rebuilt and its extremes rescanned on every refresh (ticks of 12 ms at 150,000 rows).
#include "charts/chartviewer.h"
#include "charts/chartwindow.h"
#include "core/constants.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <utility>
#include <vector>

namespace {

constexpr int COLUMNS = 50;

double rssMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

double value(int column, qint64 step)
{
    return std::sin(0.001 * double(step) * (1 + column % 7)) * (column + 1) + 0.01 * double(step % 13);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true); // never the user's settings
    Q_INIT_RESOURCE(varnokgui);
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const qint64 steps = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;

    // Baseline: the raw pairs in bare vectors.
    malloc_trim(0);
    double before = rssMiB();
    QElapsedTimer timer;
    timer.start();
    std::vector<std::vector<std::pair<qint64, double>>> bare(COLUMNS);
    for (qint64 step = 0; step < steps; ++step)
        for (int c = 0; c < COLUMNS; ++c) bare[std::size_t(c)].emplace_back(step, value(c, step));
    const double bareSeconds = timer.nsecsElapsed() * 1e-9;
    const double bareMiB = rssMiB() - before;
    const double points = double(steps) * COLUMNS;
    const double pairBytes = points * 16.0;

    QSettings settings;
    settings.clear();
    settings.beginGroup(Keys::GROUP_CHARTS);
    settings.setValue(Keys::SMOOTHCHOICE, 2);
    const bool thin = argc > 2 && QByteArray(argv[2]) == "thin";
    if (thin) {
        settings.setValue(Keys::RAWWIDTH, 1);
        settings.setValue(Keys::SMOOTHWIDTH, 1);
    }
    settings.endGroup();

    malloc_trim(0);
    before = rssMiB();
    double worst = 0;
    double total = 0;
    {
        ChartWindow window(QStringLiteral("in.bench"), nullptr);
        window.resize(800, 600);
        window.show();
        QApplication::processEvents();
        for (int c = 0; c < COLUMNS; ++c) window.addChart(QStringLiteral("c_%1").arg(c), c + 1);
        QApplication::processEvents(); // the first layout and paint are not a tick
        ChartViewer *viewer = window.currentChart();
        QElapsedTimer tick;
        for (qint64 step = 0; step < steps; ++step) {
            viewer->updateInterval = step % 50 == 0 ? -1 : 1 << 30;
            tick.start();
            window.addData(step, double(step), 0);
            for (int c = 0; c < COLUMNS; ++c) window.addData(step, value(c, step), c + 1);
            QApplication::processEvents();
            const double t = tick.nsecsElapsed() * 1e-6;
            total += t;
            if (t > worst) worst = t;
        }
        window.resetZoom();
        QApplication::processEvents();
        const double chartsMiB = rssMiB() - before;
        const ChartColumn &shown = *window.columns.front();
        std::printf("charts: %d columns x %lld steps, %s lines, shown chart smoothed: %s\n", COLUMNS,
                    static_cast<long long>(steps), thin ? "1-pixel" : "3-pixel",
                    shown.smooth ? "yes" : "no");
        std::printf("charts: total %.2f s, worst tick %.2f ms (goal 16 ms), mean tick %.4f ms\n",
                    total * 1e-3, worst, total / double(steps));
        std::printf("bare vectors: total %.2f s\n", bareSeconds);
        std::printf("memory: charts %.1f MiB = %.1f B/point, bare vectors %.1f MiB = %.1f B/point, "
                    "raw pairs %.1f B/point; charts / raw pairs = %.2f (goal 2)\n",
                    chartsMiB, chartsMiB * 1048576.0 / points, bareMiB, bareMiB * 1048576.0 / points,
                    pairBytes / points, chartsMiB * 1048576.0 / pairBytes);
    }
    return 0;
}
