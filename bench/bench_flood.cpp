// A flood of long engine lines through the real capture and the output view, taken
// once per tick on the GUI thread as the main window does, with the resident memory
// sampled at every tick. Baseline in the same run: the library writing the same
// output to a file. Goals: resident memory at most 400 MB over the flood, and the
// flood's wall time at most 1.05 times the baseline's.
// Arguments: [rows] [columns per row] [tick in ms].
#include "bench/benchengine.h"
#include "bench/benchsupport.h"
#include "output/logwindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTimer>

#include <chrono>
#include <cstdio>

using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

struct Flood {
    double secs = 0;
    long peakKiB = 0;
    long ticks = 0;
    qint64 lines = 0;
};

Flood runThroughView(VarnokWrapper &w, const QString &path, int tickMs)
{
    Flood out;
    LogWindow log(QStringLiteral("in.flood"), nullptr);
    // As the main window sets up its output view.
    log.setReadOnly(true);
    log.setCenterOnScroll(true);
    log.setLineWrapMode(QPlainTextEdit::NoWrap);
    log.resize(800, 600);
    log.show();
    QApplication::processEvents();

    StdCapture cap;
    QStringDecoder decoder(QStringDecoder::Utf8);
    if (!beginBenchCapture(cap)) return out;
    const auto t0 = Clock::now();
    VarnokRunner r;
    r.setupRun(&w, std::string(), path.toStdString(), true);
    r.start();
    auto sample = [&] { out.peakKiB = qMax(out.peakKiB, statusKiB("VmRSS:")); };
    QTimer tick;
    tick.setInterval(tickMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const std::string chunk = cap.getChunk();
        if (!chunk.empty()) log.appendEngineOutput(decoder.decode(QByteArrayView(chunk.data(), qsizetype(chunk.size()))));
        ++out.ticks;
        sample();
    });
    tick.start();
    while (!r.isFinished()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick.stop();
    // Ending the run drains the capture while waiting for the worker.
    while (!r.wait(QDeadlineTimer(20))) {
        const std::string chunk = cap.getChunk();
        log.appendEngineOutput(decoder.decode(QByteArrayView(chunk.data(), qsizetype(chunk.size()))));
    }
    cap.endCapture();
    const std::string rest = cap.getCapture();
    log.appendEngineOutput(decoder.decode(QByteArrayView(rest.data(), qsizetype(rest.size()))));
    QApplication::processEvents();
    out.secs = seconds(Clock::now() - t0);
    sample();
    out.lines = log.totalLines();
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(varnokgui); // the icons live in the static library
    const long rows = argc > 1 ? std::atol(argv[1]) : 300000;
    const int columns = argc > 2 ? std::atoi(argv[2]) : 133;
    const int tickMs = argc > 3 ? std::atoi(argv[3]) : 10;

    QTemporaryDir dir;
    const QString path =
        writeBenchInput(dir, QStringLiteral("in.flood"), floodInput(rows, columns));
    if (path.isEmpty()) return 1;

    VarnokWrapper w;
    if (!openQuietEngine(w)) return 1;
    const long before = statusKiB("VmRSS:");

    // Baseline: the library alone, its output written to a file.
    const QString outPath = dir.filePath("out.txt");
    const double fileSecs = runToEndWritingTo(w, path, outPath);
    const qint64 fileBytes = QFileInfo(outPath).size();
    QFile::remove(outPath);

    const Flood flood = runThroughView(w, path, tickMs);
    w.close();
    if (flood.secs <= 0) return 1;

    std::printf("%ld rows of %d columns, %.0f MB of output (%.0f characters a line), %d ms ticks\n", rows,
                columns, double(fileBytes) / 1e6, double(fileBytes) / double(qMax<qint64>(1, flood.lines)),
                tickMs);
    std::printf("baseline (library to a file):  %.3f s\n", fileSecs);
    std::printf("capture and output view:       %.3f s (%ld ticks, %lld lines)\n", flood.secs, flood.ticks,
                static_cast<long long>(flood.lines));
    std::printf("resident memory before the flood: %ld MB\n", before / 1024);
    std::printf("peak resident memory, MB (goal <= 400):        %ld\n", flood.peakKiB / 1024);
    std::printf("flood wall time / library to a file (goal <= 1.05): %.2f\n", flood.secs / fileSecs);
    return 0;
}
