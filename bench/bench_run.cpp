// Cost of the main window to a run: the Lennard-Jones melt run through the main window
// (offscreen, update interval 10 ms, output view and charts live) against the same
// input run directly through the library with its output captured, in one process.
// Rounds alternate between the two; the medians are compared (goal: ratio <= 1.05), and
// the fastest rounds too, which a busy machine disturbs less.
//
// usage: bench_run [rounds] [steps]
#include "core/constants.h"
#include "editor/codeeditor.h"
#include "engine/stdcapture.h"
#include "engine/varnokwrapper.h"
#include "mainwindow/varnokgui.h"
#include "charts/chartwindow.h"
#include "output/logwindow.h"
#include "tests/support/ljmelt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString meltInput(int steps)
{
    return QString::fromLatin1(vgtest::ljMeltInput(vgtest::ljMeltCube(
        10, "velocity all create 3.0 87287 loop geom",
        "neighbor 0.3 bin\nneigh_modify every 20 delay 0 check no\nfix 1 all nve\nthermo 50\nrun "
            + QByteArray::number(steps) + "\n")));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds for one run directly through the library, output captured; -1 on an error.
double directRun(VarnokWrapper &wrapper, StdCapture &capture, const QString &input, size_t *bytes)
{
    QElapsedTimer timer;
    timer.start();
    capture.beginCapture();
    wrapper.command("clear");
    wrapper.commandsString(input);
    capture.endCapture();
    const double seconds = timer.nsecsElapsed() / 1e9;
    *bytes = capture.getCapture().size();
    return wrapper.lastErrorMessage().isEmpty() ? seconds : -1.0;
}

// Seconds from pressing Run until the main window has wound the run up; -1 on failure.
double windowRun(QApplication &app, VarnokGui &gui)
{
    QElapsedTimer timer;
    timer.start();
    gui.runBuffer();
    if (!gui.runInProgress()) return -1.0;
    while (gui.runInProgress()) app.processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = timer.nsecsElapsed() / 1e9;
    return gui.statusLabel->text() == Cfg::STATUS_READY ? seconds : -1.0;
}

} // namespace

int main(int argc, char **argv)
{
    // A private settings store, so that the user's settings play no part.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Q_INIT_RESOURCE(varnokgui);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 5;
    const int steps = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 500;
    const QString input = meltInput(steps);

    {
        QSettings settings;
        settings.setValue(Keys::UPDFREQ, 10);
        // Both sides run the plain engine on one thread.
        settings.setValue(Keys::ACCELERATOR, 0);
    }

    VarnokWrapper wrapper;
    QByteArray a0 = "VARNOK-GUI", a1 = "-log", a2 = "none";
    char *engineArgs[] = {a0.data(), a1.data(), a2.data(), nullptr};
    wrapper.open(3, engineArgs);
    StdCapture capture;
    if (wrapper.version() <= 0 || !capture.ok) {
        std::fprintf(stderr, "engine or capture not available\n");
        return 1;
    }

    VarnokGui gui;
    gui.editor->document()->setPlainText(input);

    std::vector<double> direct, window;
    size_t bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        const double d = directRun(wrapper, capture, input, &bytes);
        const double w = windowRun(app, gui);
        if (d < 0 || w < 0) {
            std::fprintf(stderr, "run failed in round %d\n", round + 1);
            return 1;
        }
        direct.push_back(d);
        window.push_back(w);
    }
    wrapper.close();

    const double atomSteps = 4000.0 * steps;
    const double dm = median(direct);
    const double wm = median(window);
    const double dmin = *std::min_element(direct.begin(), direct.end());
    const double wmin = *std::min_element(window.begin(), window.end());
    const int charts = gui.chartWindow ? int(gui.chartWindow->columns.size()) : 0;
    const long long chars = gui.logWindow ? gui.logWindow->document()->characterCount() : 0;
    std::printf("LJ melt, 4000 atoms, %d steps, %d rounds (medians)\n", steps, rounds);
    std::printf("main window (offscreen, update 10 ms, output view and charts live): %.3f s, "
                "%.3g atom-steps/s, %d charts, %lld output characters\n",
                wm, atomSteps / wm, charts, chars);
    std::printf("baseline, library directly with captured output: %.3f s, %.3g atom-steps/s, "
                "%zu bytes captured\n",
                dm, atomSteps / dm, bytes);
    std::printf("ratio main window / direct: %.3f (goal <= 1.05); fastest rounds: %.3f s / %.3f s = %.3f\n",
                wm / dm, wmin, dmin, wmin / dmin);
    return 0;
}
