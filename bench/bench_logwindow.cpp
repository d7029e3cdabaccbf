// Ingest rate of the output view: engine lines appended in the chunks the main
// window's update timer hands over (one insertPlainText per 10 ms tick), with the
// warning marking, against a plain text view without it.
//
// The simulated engine writes at a fixed rate (first argument, lines per second,
// default 100000, the goal); each tick appends everything written since the last
// one. Reported: the rate the view kept up with, its capacity (lines per second of
// time spent inside the appends), the worst event-loop gap and the memory growth.
#include "output/flagwarnings.h"
#include "output/logwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>

namespace {
constexpr int totalLines = 1000000;
constexpr int tickMs = 10;

QString engineLine(int i)
{
    if (i % 997 == 0)
        return QStringLiteral("WARNING: Bond/angle/dihedral extent > half of periodic box length (src/ntopo.cpp:%1)\n").arg(i);
    if (i % 100003 == 0)
        return QStringLiteral("For more information see https://docs.varnok.example/err0%1.\n").arg(i % 10);
    return QStringLiteral("%1   %2   -6.7733681    0   -5.2911868   -0.52034022\n")
        .arg(i * 10, 10)
        .arg(1.44 + (i % 13) * 0.01, 0, 'f', 7);
}

// The engine's whole output, made before timing; the capture hands out slices.
struct EngineOutput {
    QString text;
    QList<qsizetype> lineEnd; // offset just past each line
    EngineOutput()
    {
        for (int i = 0; i < totalLines; ++i) {
            text += engineLine(i);
            lineEnd.append(text.size());
        }
    }
};

long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

struct Result {
    double linesPerSecond = 0;
    double capacity = 0;
    qint64 worstGapMs = 0;
    long rssGrowthKiB = 0;
};

Result run(QPlainTextEdit *view, const EngineOutput &engine, double rate)
{
    // As the main window sets up its output view.
    view->setReadOnly(true);
    view->setCenterOnScroll(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->resize(800, 600);
    view->show();
    QApplication::processEvents();

    const long rssBefore = rssKiB();
    Result result;
    int appended = 0;
    qint64 appendNs = 0;
    QElapsedTimer clock;
    QTimer tick;
    QEventLoop loop;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const int due = qMin(totalLines, int(clock.elapsed() * rate / 1000.0));
        if (due <= appended) return;
        const qsizetype from = appended ? engine.lineEnd[appended - 1] : 0;
        const QString chunk = engine.text.mid(from, engine.lineEnd[due - 1] - from);
        appended = due;
        QElapsedTimer inside;
        inside.start();
        view->moveCursor(QTextCursor::End);
        view->insertPlainText(chunk);
        view->moveCursor(QTextCursor::End);
        appendNs += inside.nsecsElapsed();
        if (appended >= totalLines) loop.quit();
    });
    // The worst time between two turns of the event loop.
    QElapsedTimer sinceProbe;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout,
                     [&] { result.worstGapMs = qMax(result.worstGapMs, sinceProbe.restart()); });
    clock.start();
    sinceProbe.start();
    tick.start(tickMs);
    probe.start(1);
    loop.exec();
    QApplication::processEvents(); // the summary update and paint of the last chunk
    result.linesPerSecond = totalLines / (clock.nsecsElapsed() / 1e9);
    result.capacity = totalLines / (appendNs / 1e9);
    result.worstGapMs = qMax(result.worstGapMs, sinceProbe.elapsed());
    result.rssGrowthKiB = rssKiB() - rssBefore;
    return result;
}

void print(const char *name, const Result &r)
{
    std::printf("%-28s kept up with %8.0f lines/s, capacity %8.0f lines/s, worst event-loop gap "
                "%4lld ms, memory +%ld MiB\n",
                name, r.linesPerSecond, r.capacity, static_cast<long long>(r.worstGapMs),
                r.rssGrowthKiB / 1024);
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(varnokgui); // the icons live in the static library
    const double rate = argc > 1 ? QByteArray(argv[1]).toDouble() : 100000.0;
    if (rate <= 0) {
        std::fprintf(stderr, "usage: %s [engine lines per second]\n", argv[0]);
        return 2;
    }

    std::printf("%d engine lines, one append per %d ms tick, engine writing %.0f lines/s\n",
                totalLines, tickMs, rate);
    std::printf("goals: at least 100000 lines/s, no event-loop gap over 50 ms\n");
    const EngineOutput engine;
    {
        QPlainTextEdit plain;
        print("baseline (plain text view)", run(&plain, engine, rate));
    }
    {
        LogWindow view(QStringLiteral("in.bench"), nullptr);
        print("output view with marking", run(&view, engine, rate));
        std::printf("summary: %s\n", qPrintable(view.summaryLabel()->text()));
    }
    return 0;
}
