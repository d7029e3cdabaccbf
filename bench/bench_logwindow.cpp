// The output view under a long run's flood: engine lines appended one tick's worth at
// a time, as the main window does, until far past the number of lines the view keeps.
// Baseline in the same run: a plain text view limited to the same number of lines.
// Each view runs in a child process of its own, so that its memory is its own.
//
// Reported per view: lines per second of wall time (appends and painting), the slowest
// tick in CPU time of the GUI thread with the number of ticks over 50 ms (the wall-time
// gap beside it, which a busy machine dominates), the memory growth when the view is
// first full and at the end. The output view is handed the captured bytes, as the
// main window hands them. Goals: memory flat after the cap and at most 1.2 times the
// plain view's at the cap, ingest at least 0.9 times the plain view's, no tick over
// 50 ms of CPU. Arguments: [total lines] [lines per tick]; without them, 1,000,000
// and 3,000,000 lines.
#include "bench/benchsupport.h"
#include "bench/benchtiming.h"
#include "core/memorysetup.h"
#include "output/flagwarnings.h"
#include "output/logwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>

#include <cstdio>

namespace {

QString engineLine(qint64 i)
{
    if (i % 997 == 0)
        return QStringLiteral("WARNING: Shell command 'cd /no/such/folder%1' failed: No such file or directory\n").arg(i);
    if (i % 100003 == 0)
        return QStringLiteral("For more information see https://docs.varnok.example/err0%1\n").arg(i % 10);
    return QStringLiteral("  - [%1, %2, -6.7733681, 0, -5.2911868, -0.52034022]\n")
        .arg(i * 10)
        .arg(1.44 + double(i % 13) * 0.01, 0, 'f', 7);
}

// One view in this process; prints "secs worstGapMs rssAtCapKiB rssEndKiB worstCpuMs
// ticksOver50Ms".
int runView(bool plain, qint64 total, int perTick, int cap)
{
    std::unique_ptr<QPlainTextEdit> view;
    LogWindow *log = nullptr;
    if (plain) {
        view = std::make_unique<QPlainTextEdit>();
        view->setMaximumBlockCount(cap);
    } else {
        log = new LogWindow(QStringLiteral("in.bench"), nullptr);
        log->setMaxLines(cap);
        view.reset(log);
    }
    LogWindow::setUpForRunOutput(*view);
    view->resize(800, 600);
    view->show();
    QApplication::processEvents();

    const long before = statusKiB("VmRSS:");
    long atCap = -1;
    qint64 worstGap = 0;
    qint64 busyNs = 0;
    double worstCpu = 0;
    long slowTicks = 0;
    QString chunk;
    QByteArray bytes;
    for (qint64 done = 0; done < total;) {
        // Making the engine's text is no part of the view's work.
        chunk.clear();
        const qint64 upto = qMin(total, done + perTick);
        for (qint64 i = done; i < upto; ++i) chunk += engineLine(i);
        if (!plain) bytes = chunk.toUtf8();
        done = upto;
        QElapsedTimer turn;
        turn.start();
        const double cpu0 = threadCpuMs();
        if (plain) {
            // The plain view follows the end as such a view does; the output view
            // follows it itself.
            view->moveCursor(QTextCursor::End);
            view->insertPlainText(chunk);
            view->moveCursor(QTextCursor::End);
        } else {
            log->appendCapturedOutput(bytes);
        }
        // The paint and the deferred summary update of this tick.
        QApplication::processEvents();
        const double cpu = threadCpuMs() - cpu0;
        const qint64 ns = turn.nsecsElapsed();
        busyNs += ns;
        worstGap = qMax(worstGap, ns / 1000000);
        worstCpu = qMax(worstCpu, cpu);
        if (cpu > 50) ++slowTicks;
        if (atCap < 0 && done >= cap) atCap = statusKiB("VmRSS:") - before;
    }
    const long atEnd = statusKiB("VmRSS:") - before;
    std::printf("%.6f %lld %ld %ld %.3f %ld\n", double(busyNs) / 1e9,
                static_cast<long long>(worstGap), atCap, atEnd, worstCpu, slowTicks);
    if (log) std::fprintf(stderr, "summary: %s\n", qPrintable(log->summaryLabel()->text()));
    return 0;
}

struct Figures {
    bool ok = false;
    double secs = 0;
    long long gap = 0;
    long atCap = 0, atEnd = 0;
    double worstCpuMs = 0;
    long slowTicks = 0;
};

Figures child(const QString &kind, qint64 total, int perTick, int cap)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {kind, QString::number(total), QString::number(perTick), QString::number(cap)});
    Figures f;
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return f;
    const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
    if (v.size() != 6) return f;
    f.ok = true;
    f.secs = v[0].toDouble();
    f.gap = v[1].toLongLong();
    f.atCap = v[2].toLong();
    f.atEnd = v[3].toLong();
    f.worstCpuMs = v[4].toDouble();
    f.slowTicks = v[5].toLong();
    return f;
}

void print(const char *name, const Figures &f, qint64 total)
{
    std::printf("%-26s %9.0f lines/s, slowest tick %6.1f ms CPU (%ld over 50 ms), worst "
                "event-loop gap %4lld ms, memory +%ld MiB when full, +%ld MiB at the end\n",
                name, double(total) / f.secs, f.worstCpuMs, f.slowTicks, f.gap, f.atCap / 1024,
                f.atEnd / 1024);
}
} // namespace

int main(int argc, char **argv)
{
    // The program's own memory set-up; VG_BENCH_PLAIN_ALLOCATOR=1 measures without it.
    if (!qEnvironmentVariableIsSet("VG_BENCH_PLAIN_ALLOCATOR")) setUpAllocatorForLargeBuffers();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(varnokgui); // the icons live in the static library
    const QStringList args = app.arguments();
    if (args.size() == 5 && (args[1] == "plain" || args[1] == "log"))
        return runView(args[1] == "plain", args[2].toLongLong(), args[3].toInt(), args[4].toInt());

    // Without arguments: one million and three million lines, both far past the cap.
    QList<qint64> totals{1000000, 3000000};
    if (args.size() > 1) totals = {args[1].toLongLong()};
    const int perTick = args.size() > 2 ? args[2].toInt() : 5000;
    const int cap = LogWindow::defaultMaxLines;
    if (totals.first() <= 0 || perTick <= 0) {
        std::fprintf(stderr, "usage: %s [total lines] [lines per tick]\n", argv[0]);
        return 2;
    }
    for (const qint64 total : totals) {
        std::printf("%lld engine lines, %d per tick, views keep %d lines; load %s\n",
                    static_cast<long long>(total), perTick, cap, benchLoadAverage().constData());
        const Figures plain = child(QStringLiteral("plain"), total, perTick, cap);
        const Figures log = child(QStringLiteral("log"), total, perTick, cap);
        if (!plain.ok || !log.ok) {
            std::fprintf(stderr, "a view run failed\n");
            return 1;
        }
        print("baseline (plain view)", plain, total);
        print("output view", log, total);
        std::printf("ingest ratio (goal >= 0.9):             %.2f\n", plain.secs / log.secs);
        std::printf("memory ratio when full (goal <= 1.2):   %.2f\n", double(log.atCap) / double(plain.atCap));
        std::printf("memory growth after full (goal flat):   %+ld MiB (plain view %+ld MiB)\n",
                    (log.atEnd - log.atCap) / 1024, (plain.atEnd - plain.atCap) / 1024);
        std::printf("slowest tick, GUI-thread CPU (goal <= 50 ms): %.1f ms (%ld ticks over 50 ms; "
                    "wall gap %lld ms)\n",
                    log.worstCpuMs, log.slowTicks, log.gap);
    }
    return 0;
}
