// Cost of the whole program to a run, measured from outside: the built varnok-gui is
// started as a process of its own in a virtual X server (the display's under xvfb-run,
// else a private one) on an input file, the run is
// started with its keyboard shortcut, and the program is quit with Ctrl+Q once the input
// has written its last file. The baseline is a small program on the library (this one,
// started again with --library) that runs the same input file with the same engine start
// words, its output written to a file. Rounds alternate; the wall time from start to exit
// and the CPU time of each process (wait4) are compared as medians. The X server draws
// for the program: the server's CPU time over the program's run is counted as the
// program's.
//
// Inputs: the 4,000-atom Lennard-Jones melt with the given steps and thermo interval, on
// each of the given thread counts.
//
// usage: bench_wholerun [rounds] [steps] [threads,...] [thermo] [cells]
//        (defaults 5 5000 1,4 10 10; 10 cells are 4,000 atoms)
// Needs Xvfb and xdotool. VARNOK_GUI names the program (default: beside this build's
// bench folder).
#include "bench/benchsupport.h"
#include "core/constants.h"
#include "engine/enginesetup.h"
#include "engine/varnokwrapper.h"
#include "tests/support/ljmelt.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double seconds(const timeval &tv)
{
    return double(tv.tv_sec) + 1e-6 * double(tv.tv_usec);
}

struct Child {
    pid_t pid = -1;
    bool done = false;
    double wall = -1;
    double cpu = 0;
    // The X server's CPU time over the process's run.
    double serverCpu = 0;
    int status = 0;
};

// User and system CPU time of a process of ours, from /proc; 0 when it cannot be read.
double processCpu(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    // The name in parentheses may hold spaces; the fields after it are numbered from 3.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong())
        / double(sysconf(_SC_CLK_TCK));
}

// Starts `argv` with the environment changes given ("NAME=value", "NAME=" unsets), its
// standard output to `out` (empty: inherited).
pid_t spawn(const QStringList &argv, const QStringList &env, const QString &out)
{
    std::vector<QByteArray> words;
    for (const QString &a : argv) words.push_back(a.toLocal8Bit());
    std::vector<char *> args;
    for (QByteArray &w : words) args.push_back(w.data());
    args.push_back(nullptr);
    const QByteArray outName = out.toLocal8Bit();
    std::vector<QByteArray> envWords;
    for (const QString &e : env) envWords.push_back(e.toLocal8Bit());
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (const QByteArray &e : envWords) {
        const int eq = e.indexOf('=');
        const QByteArray name = e.left(eq), value = e.mid(eq + 1);
        if (value.isEmpty())
            unsetenv(name.constData());
        else
            setenv(name.constData(), value.constData(), 1);
    }
    if (!outName.isEmpty()) {
        const int fd = ::open(outName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            ::close(fd);
        }
    }
    execvp(args[0], args.data());
    _exit(127);
}

// Reaps the child if it has ended; true when it has.
bool reap(Child &child, const QElapsedTimer &clock, bool block)
{
    if (child.done) return true;
    rusage usage{};
    const pid_t got = wait4(child.pid, &child.status, block ? 0 : WNOHANG, &usage);
    if (got != child.pid) return false;
    child.done = true;
    child.wall = clock.nsecsElapsed() / 1e9;
    child.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return true;
}

QString xdotool(const QString &display, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start("xdotool", args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

void pause(int ms)
{
    QThread::msleep(ms);
}

// One run through the program: start, wait for its window, Ctrl+Return, wait for the
// input's last file, Ctrl+Q (again after Escape if the run had not wound up yet and the
// program asked whether to stop it).
Child programRun(const QString &program, const QString &display, const QString &config,
                 const QString &input, const QString &marker)
{
    QFile::remove(marker);
    Child child;
    QElapsedTimer clock;
    clock.start();
    child.pid = spawn({program, input},
                      {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + config, "QT_QPA_PLATFORM=xcb",
                       "OMP_NUM_THREADS="},
                      "/dev/null");
    const QString name = QFileInfo(input).fileName();
    QString window;
    while (window.isEmpty()) {
        if (reap(child, clock, false) || clock.elapsed() > 60000) return child;
        window = xdotool(display,
                         {"search", "--onlyvisible", "--pid", QString::number(child.pid), "--name",
                          name})
                     .section('\n', 0, 0);
        if (window.isEmpty()) pause(10);
    }
    const qint64 shownAt = clock.elapsed();
    xdotool(display, {"windowfocus", window});
    xdotool(display, {"key", "--window", window, "ctrl+Return"});
    while (!QFileInfo::exists(marker)) {
        if (reap(child, clock, false)) return child;
        pause(2);
    }
    const qint64 markedAt = clock.elapsed();
    for (int attempt = 0; !reap(child, clock, false); ++attempt) {
        if (attempt > 0 && attempt % 100 == 0) {
            // A question box (the run still winding up): keep the run, ask again.
            xdotool(display, {"key", "Escape"});
            pause(20);
        }
        if (attempt % 100 == 0) xdotool(display, {"key", "--window", window, "ctrl+q"});
        if (attempt > 3000) {
            kill(child.pid, SIGKILL);
            reap(child, clock, true);
            child.wall = -1;
            return child;
        }
        pause(2);
    }
    if (qEnvironmentVariableIsSet("BENCH_WHOLERUN_TRACE"))
        std::fprintf(stderr, "window %lld ms, end of input %lld ms, exit %lld ms\n", shownAt,
                     markedAt, qint64(child.wall * 1000));
    return child;
}

// The same, with the X server's CPU time over it.
Child programRun(const QString &program, const QString &display, pid_t server,
                 const QString &config, const QString &input, const QString &marker)
{
    const double before = processCpu(server);
    Child child = programRun(program, display, config, input, marker);
    child.serverCpu = processCpu(server) - before;
    return child;
}

Child libraryRun(const QString &self, int threads, const QString &input, const QString &marker,
                 const QString &out)
{
    QFile::remove(marker);
    Child child;
    QElapsedTimer clock;
    clock.start();
    child.pid = spawn({self, "--library", QString::number(threads), input}, {}, out);
    reap(child, clock, true);
    if (!QFileInfo::exists(marker)) child.wall = -1;
    return child;
}

// The baseline program: the engine opened with the program's start words, the input
// file run, the engine closed.
int libraryMain(int threads, const QString &input)
{
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("OMP_PROC_BIND", "false");
    EngineStart start;
    start.accelerator = threads > 1 ? 2 : 0;
    start.threads = engineThreads(start.accelerator, threads);
    setOmpThreadCount(start.threads);
    VarnokWrapper wrapper;
    QList<QByteArray> words{"VARNOK-GUI", "-log", "none"};
    words.append(engineStartArgs(start, wrapper.configHasPackage("OPENMP")));
    std::vector<char *> argv;
    for (QByteArray &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    wrapper.open(int(argv.size()) - 1, argv.data());
    if (wrapper.version() <= 0) return 2;
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly)) return 3;
    wrapper.commandsString(QString::fromUtf8(file.readAll()));
    const bool failed = !wrapper.lastErrorMessage().isEmpty();
    std::fflush(stdout);
    wrapper.close();
    return failed ? 1 : 0;
}

// The X server of a local display (":n" or ":n.s") when it is an Xvfb: its pid from the
// lock file it holds, -1 otherwise.
pid_t displayXvfb(const QString &display)
{
    static const QRegularExpression local(QStringLiteral("^:(\\d+)(\\.\\d+)?$"));
    const QRegularExpressionMatch match = local.match(display);
    if (!match.hasMatch()) return -1;
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(match.captured(1)));
    if (!lock.open(QIODevice::ReadOnly)) return -1;
    const pid_t pid = lock.readAll().trimmed().toInt();
    QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
    if (pid <= 0 || !name.open(QIODevice::ReadOnly) || name.readAll().trimmed() != "Xvfb")
        return -1;
    return pid;
}

// A private X server; its display name is returned ("" when none starts).
QString startXvfb(pid_t *pid)
{
    int fds[2];
    if (pipe(fds) != 0) return QString();
    *pid = fork();
    if (*pid == 0) {
        ::close(fds[0]);
        const QByteArray fd = QByteArray::number(fds[1]);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1600x1200x24",
               "-nolisten", "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    ::close(fds[1]);
    QByteArray number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    return number.isEmpty() ? QString() : ":" + QString::fromLatin1(number);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--library"))
        return libraryMain(qMax(1, args.at(2).toInt()), args.at(3));

    const int rounds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 5;
    const int steps = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 5000;
    std::vector<int> threadCounts;
    for (const QString &word : (args.size() > 3 ? args.at(3) : QString("1,4")).split(','))
        threadCounts.push_back(qMax(1, word.toInt()));
    const int thermo = args.size() > 4 ? qMax(1, args.at(4).toInt()) : 10;
    const int cells = args.size() > 5 ? qMax(1, args.at(5).toInt()) : 10;
    QString program = qEnvironmentVariable("VARNOK_GUI");
    if (program.isEmpty())
        program = QDir(app.applicationDirPath()).absoluteFilePath("../varnok-gui");
    if (!QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "program not found: %s (set VARNOK_GUI)\n", qPrintable(program));
        return 1;
    }

    QTemporaryDir work;
    const QString marker = work.filePath("end.data");
    const QString input = work.filePath("wholerun.in");
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        file.write(vgtest::ljMeltInput(vgtest::ljMeltCube(
            cells, "velocity all create 3.0 87287 loop geom",
            "neighbor 0.3 bin\nneigh_modify every 20 delay 0 check no\nfix 1 all nve\nthermo "
                + QByteArray::number(thermo) + "\nrun " + QByteArray::number(steps)
                + "\nwrite_data " + marker.toLocal8Bit() + "\n")));
    }

    // The program's settings: a private store with the update interval, the engine start
    // and no input check before a run.
    const QString config = work.filePath("config");
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    QCoreApplication::setOrganizationName("VARNOK-GUI Developers");
    QCoreApplication::setOrganizationDomain("varnok-gui.example");
    QCoreApplication::setApplicationName("VARNOK-GUI (QT6)");
    // Both sides record the engine's start words, to be compared.
    const QString argvLog = work.filePath("argv.log");
    qputenv("VARNOK_ENGINE_ARGV_LOG", argvLog.toLocal8Bit());

    // The virtual X server of the display this runs on (xvfb-run), else a private one.
    QString display = qEnvironmentVariable("DISPLAY");
    pid_t server = displayXvfb(display);
    pid_t xvfb = -1;
    if (server < 0) {
        display = startXvfb(&xvfb);
        server = xvfb;
    }
    if (display.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }

    int failures = 0;
    bool anyRound = false;
    for (const int threads : threadCounts) {
        storeRunSettings(threads > 1 ? 2 : 0, threads);
        QFile::remove(argvLog);
        std::vector<double> libWall, libCpu, guiWall, guiCpu, serverCpu;
        for (int round = 0; round < rounds; ++round) {
            const Child lib = libraryRun(app.applicationFilePath(), threads, input, marker,
                                         work.filePath("lib.out"));
            const Child gui = programRun(program, display, server, config, input, marker);
            if (lib.wall < 0 || lib.status != 0 || gui.wall < 0 || !WIFEXITED(gui.status)
                || WEXITSTATUS(gui.status) != 0) {
                std::fprintf(
                    stderr,
                    "round %d on %d thread(s) failed (library status %d, program status %d)\n",
                    round + 1, threads, lib.status, gui.status);
                ++failures;
                continue;
            }
            libWall.push_back(lib.wall);
            libCpu.push_back(lib.cpu);
            guiWall.push_back(gui.wall);
            guiCpu.push_back(gui.cpu + gui.serverCpu);
            serverCpu.push_back(gui.serverCpu);
        }
        if (guiWall.empty()) continue;
        anyRound = true;

        // The start words of every engine instance, by side.
        QStringList opens;
        QFile log(argvLog);
        if (log.open(QIODevice::ReadOnly))
            opens = QString::fromLocal8Bit(log.readAll()).split('\n', Qt::SkipEmptyParts);
        opens.removeDuplicates();

        const double lw = median(libWall), lc = median(libCpu), gw = median(guiWall),
                     gc = median(guiCpu);
        std::printf(
            "LJ melt, %d atoms, %d steps, thermo %d, %d thread(s), %zu of %d rounds (medians)\n",
            4 * cells * cells * cells, steps, thermo, threads, guiWall.size(), rounds);
        std::printf(
            "program (own process under Xvfb %s, start to exit): %.3f s wall, %.3f s CPU, of which "
            "the X server %.3f s\n",
            qPrintable(display), gw, gc, median(serverCpu));
        std::printf(
            "baseline, library in a small program, output to a file: %.3f s wall, %.3f s CPU\n", lw,
            lc);
        std::printf("engine start words seen: %s\n", qPrintable(opens.join(" | ")));
        std::printf("ratio program / library, %d thread(s): wall (goal <= 1.05): %.3f\n", threads,
                    gw / lw);
        std::printf(
            "goal, thermo %d, %d thread(s): CPU <= 1.10 (program with X server / library): %.3f\n",
            thermo, threads, gc / lc);
        std::printf("fastest rounds: wall %.3f s / %.3f s, CPU %.3f s / %.3f s\n\n",
                    *std::min_element(guiWall.begin(), guiWall.end()),
                    *std::min_element(libWall.begin(), libWall.end()),
                    *std::min_element(guiCpu.begin(), guiCpu.end()),
                    *std::min_element(libCpu.begin(), libCpu.end()));
        std::fflush(stdout);
    }
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    if (!anyRound) return 1;
    return failures ? 1 : 0;
}
