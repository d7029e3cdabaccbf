// Output of "seq 1 2000000" through bash into the command window, against the same
// output read by a plain QProcess into a byte array. Prints wall times and the
// longest stretch the event loop went without running a 1 ms probe timer.
#include "core/constants.h"
#include "output/commandwindow.h"
#include "output/shellprompt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Another command may be given as the first argument.
const char *command = "seq 1 2000000";

// Longest interval between two ticks of a 1 ms timer while it runs.
struct GapProbe {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    GapProbe()
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
};

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(varnokgui); // the icons live in the static library
    if (argc > 1) command = argv[1];
    QCoreApplication::setOrganizationName("VARNOK-GUI-bench");
    QCoreApplication::setApplicationName("bench_commandwindow");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    const QString bash = QStandardPaths::findExecutable("bash");
    if (bash.isEmpty()) {
        std::printf("bash not found\n");
        return 1;
    }
    QSettings().setValue(Keys::SHELL, bash);

    // Baseline: a plain QProcess, output gathered in a byte array by the event loop.
    double baseMs = 0;
    qint64 baseGap = 0;
    {
        QProcess p;
        QByteArray data;
        QObject::connect(&p, &QProcess::readyReadStandardOutput, [&] { data += p.readAllStandardOutput(); });
        GapProbe probe;
        QElapsedTimer t;
        t.start();
        p.start(bash, {"-c", command});
        if (!waitFor([&] { return p.state() == QProcess::NotRunning; }, 120000)) return 1;
        data += p.readAllStandardOutput();
        baseMs = t.nsecsElapsed() / 1e6;
        baseGap = probe.worst;
        std::printf("baseline: %lld bytes\n", static_cast<long long>(data.size()));
    }

    CommandWindow w(nullptr);
    w.show();
    if (!waitFor([&] { return w.isShellRunning() && !w.isSyncing(); }, 20000)) return 1;
    GapProbe probe;
    QElapsedTimer t;
    t.start();
    w.prompt()->setText(command);
    w.submit();
    if (!waitFor([&] { return !w.isBusy(); }, 300000)) return 1;
    const double ms = t.nsecsElapsed() / 1e6;
    const QString text = w.outputView()->toPlainText();
    const bool complete = argc > 1 || text.contains("\n2000000");

    std::printf("command window: %.1f ms wall, worst event-loop gap %lld ms, last line %s\n", ms,
                static_cast<long long>(probe.worst), complete ? "shown" : "MISSING");
    std::printf("baseline QProcess: %.1f ms wall, worst event-loop gap %lld ms\n", baseMs,
                static_cast<long long>(baseGap));
    std::printf("ratio: %.2f\n", ms / baseMs);
    return complete ? 0 : 1;
}
