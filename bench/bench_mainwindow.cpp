// Start-up time of the whole program: from process start until the main window is
// shown with the engine open, offscreen. The program is told to quit right after
// showing by the environment variable VARNOK_GUI_QUIT_AFTER_SHOW, which only this
// measurement sets. Baseline: the same process start with --version.
//
// usage: bench_mainwindow [path/to/varnok-gui] [runs]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Median wall time in ms of `runs` starts; -1 when a start fails.
double medianStart(const QString &program, const QStringList &args, const QProcessEnvironment &env, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProgram(program);
        process.setArguments(args);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start();
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0)
            return -1;
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString program = args.size() > 1
                                ? args.at(1)
                                : QDir(app.applicationDirPath()).filePath("../varnok-gui");
    const int runs = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 7;
    if (!QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "program not found: %s\n", qPrintable(program));
        return 1;
    }
    // A private settings store so that the user's settings play no part.
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("ASAN_OPTIONS", "detect_leaks=0");

    const double baseline = medianStart(program, {"--version"}, env, runs);
    QProcessEnvironment showEnv = env;
    showEnv.insert("VARNOK_GUI_QUIT_AFTER_SHOW", "1");
    // The engine library records every instance it opens: proof that each start
    // measured here opened the engine.
    const QString opened = config.filePath("engine-starts.log");
    showEnv.insert("VARNOK_ENGINE_ARGV_LOG", opened);
    // The first start writes the settings store; measure steady starts after it.
    medianStart(program, {}, showEnv, 1);
    const double startup = medianStart(program, {}, showEnv, runs);
    if (baseline < 0 || startup < 0) {
        std::fprintf(stderr, "a start failed\n");
        return 1;
    }
    QFile log(opened);
    const int engineStarts = log.open(QIODevice::ReadOnly) ? int(log.readAll().count('\n')) : 0;
    if (engineStarts != runs + 1) {
        std::fprintf(stderr, "the engine was opened %d times in %d starts\n", engineStarts, runs + 1);
        return 1;
    }
    std::printf("main window shown with engine open: %.1f ms (median of %d, goal < 1000 ms)\n", startup, runs);
    std::printf("baseline varnok-gui --version:     %.1f ms\n", baseline);
    std::printf("ratio: %.2f\n", startup / baseline);
    return startup < 1000 ? 0 : 2;
}
