// Cost of the main window to a run: an input run through the main window (update
// interval 10 ms, output view and charts live, the window shown) against the same input
// run directly through the library in the same process, with the same engine start
// words. Rounds alternate between the two; wall time and process CPU time are compared
// as medians (goals: wall <= 1.03, CPU <= 1.08), and the fastest rounds too.
//
// Inputs: "melt" (the 4,000-atom Lennard-Jones melt, thermo 50) and "flood" (one atom,
// a thermo row per step: the engine does little but print). The library side of the
// melt captures its output; that of the flood writes it to a file.
//
// usage: bench_run [rounds] [steps] [threads] [melt|flood]
// The platform is the environment's (for example xcb under xvfb-run), offscreen when
// none is set.
#include "core/constants.h"
#include "editor/codeeditor.h"
#include "engine/enginesetup.h"
#include "engine/stdcapture.h"
#include "engine/varnokwrapper.h"
#include "mainwindow/varnokgui.h"
#include "charts/chartwindow.h"
#include "bench/benchsupport.h"
#include "output/logwindow.h"
#include "tests/support/ljmelt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString meltInput(int steps)
{
    return QString::fromLatin1(vgtest::ljMeltInput(vgtest::ljMeltCube(
        10, "velocity all create 3.0 87287 loop geom",
        "neighbor 0.3 bin\nneigh_modify every 20 delay 0 check no\nfix 1 all nve\nthermo 50\nrun "
            + QByteArray::number(steps) + "\n")));
}

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

struct Timing {
    double wall = -1;
    double cpu = 0;
};

// One run directly through the library: output captured, or written to `outFile`.
Timing directRun(VarnokWrapper &wrapper, StdCapture &capture, const QString &input,
                 const QString &outFile, size_t *bytes)
{
    Timing t;
    QElapsedTimer timer;
    const double cpu0 = cpuSeconds();
    timer.start();
    int saved = -1;
    if (outFile.isEmpty()) {
        capture.beginCapture();
    } else {
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        const int fd = ::open(outFile.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    wrapper.command("clear");
    wrapper.commandsString(input);
    if (outFile.isEmpty()) {
        capture.endCapture();
        *bytes = capture.getCapture().size();
    } else {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
    t.wall = timer.nsecsElapsed() / 1e9;
    t.cpu = cpuSeconds() - cpu0;
    if (!wrapper.lastErrorMessage().isEmpty()) t.wall = -1;
    return t;
}

// From pressing Run until the main window has wound the run up.
Timing windowRun(QApplication &app, VarnokGui &gui)
{
    Timing t;
    QElapsedTimer timer;
    const double cpu0 = cpuSeconds();
    timer.start();
    gui.runBuffer();
    if (!gui.runInProgress()) return t;
    while (gui.runInProgress()) app.processEvents(QEventLoop::WaitForMoreEvents);
    t.wall = timer.nsecsElapsed() / 1e9;
    t.cpu = cpuSeconds() - cpu0;
    if (gui.statusLabel->text() != Cfg::STATUS_READY) t.wall = -1;
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    // A private settings store, so that the user's settings play no part.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Q_INIT_RESOURCE(varnokgui);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 5;
    const int steps = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 500;
    const int threads = args.size() > 3 ? qMax(1, args.at(3).toInt()) : 4;
    const bool flood = args.size() > 4 && args.at(4) == QLatin1String("flood");
    const QString input = flood ? floodInput(steps) : meltInput(steps);
    // OpenMP with the thread count, as the program starts the engine by default; one
    // thread means the plain engine.
    const int accelerator = threads > 1 ? 2 : 0;

    storeRunSettings(accelerator, threads);

    EngineStart start;
    start.accelerator = accelerator;
    start.threads = threads;
    QList<QByteArray> words{"VARNOK-GUI", "-log", "none"};
    words.append(engineStartArgs(start, true));
    std::vector<char *> engineArgs;
    for (QByteArray &word : words) engineArgs.push_back(word.data());
    engineArgs.push_back(nullptr);
    setOmpThreadCount(threads);
    VarnokWrapper wrapper;
    wrapper.open(int(engineArgs.size()) - 1, engineArgs.data());
    StdCapture capture;
    if (wrapper.version() <= 0 || !capture.ok) {
        std::fprintf(stderr, "engine or capture not available\n");
        return 1;
    }
    QTemporaryDir work;
    const QString outFile = flood ? work.filePath("flood.out") : QString();

    // A message box at the end of a run (the buffer warning) is answered and counted.
    QStringList boxes;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&boxes]() {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes << box->windowTitle();
            box->done(0);
        }
    });
    answer.start(50);

    VarnokGui gui;
    gui.show();
    gui.editor->document()->setPlainText(input);

    std::vector<double> direct, window, directCpu, windowCpu;
    size_t bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        const Timing d = directRun(wrapper, capture, input, outFile, &bytes);
        const Timing w = windowRun(app, gui);
        if (d.wall < 0 || w.wall < 0) {
            std::fprintf(stderr, "run failed in round %d\n", round + 1);
            return 1;
        }
        direct.push_back(d.wall);
        window.push_back(w.wall);
        directCpu.push_back(d.cpu);
        windowCpu.push_back(w.cpu);
    }
    wrapper.close();

    const double dm = median(direct), wm = median(window);
    const double dc = median(directCpu), wc = median(windowCpu);
    const double dmin = *std::min_element(direct.begin(), direct.end());
    const double wmin = *std::min_element(window.begin(), window.end());
    const int charts = gui.chartWindow ? int(gui.chartWindow->columns.size()) : 0;
    const long long chars = gui.logWindow ? gui.logWindow->document()->characterCount() : 0;
    std::printf("%s, %d steps, %d thread(s), %d rounds (medians), platform %s\n",
                flood ? "print flood (one atom, thermo every step)" : "LJ melt, 4000 atoms", steps,
                threads, rounds, qPrintable(QGuiApplication::platformName()));
    std::printf("main window (update 10 ms, output view and charts live): %.3f s wall, %.3f s CPU, "
                "%d charts, %lld output characters\n",
                wm, wc, charts, chars);
    std::printf("baseline, library directly, output %s: %.3f s wall, %.3f s CPU\n",
                flood ? "to a file" : "captured", dm, dc);
    std::printf("ratio main window / direct: wall %.3f (goal <= %s), CPU %.3f (goal <= 1.08); "
                "fastest rounds %.3f s / %.3f s = %.3f\n",
                wm / dm, flood ? "1.05" : "1.03", wc / dc, wmin, dmin, wmin / dmin);
    std::printf("message boxes shown by the main window: %lld%s%s\n", (long long)boxes.size(),
                boxes.isEmpty() ? "" : ", ", qPrintable(boxes.join(", ")));
    (void)bytes;
    return 0;
}
