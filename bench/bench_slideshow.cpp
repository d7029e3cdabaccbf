// Stepping through a long image series in the slide show against decoding the same
// files one after another in a plain loop, in the same run.
//
// Arguments: number of images (default 2000) and their edge in pixels (default 1000).
// The images are PNG files made before timing. Reported: frames per second of the plain
// loop, of the slide show stepping as fast as it can (the position advances, the image
// is shown and the files ahead are decoded on worker threads), the share of steps that
// took longer than a 25 fps frame (40 ms), and the memory held after the walk.
#include "slideshow/slideshow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdio>

namespace {

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void makeImage(const QString &path, int edge, int index)
{
    QImage image(edge, edge, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(index * 7 % 360, 160, 200));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < 40; ++k) {
        painter.setBrush(QColor::fromHsv((index + k * 31) % 360, 200, 150 + k % 100));
        const int r = edge / 20 + (k * 13 % (edge / 10 + 1));
        painter.drawEllipse(QPoint((k * 97 + index * 5) % edge, (k * 61 + index * 3) % edge), r, r);
    }
    painter.end();
    image.save(path, "PNG");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? qMax(2, QByteArray(argv[1]).toInt()) : 2000;
    const int edge = argc > 2 ? qMax(16, QByteArray(argv[2]).toInt()) : 1000;

    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < count; ++i) files << dir.filePath(QStringLiteral("frame_%1.png").arg(i, 5, 10, QLatin1Char('0')));
    std::printf("making %d PNG images of %dx%d ...\n", count, edge, edge);
    std::fflush(stdout);
    QtConcurrent::blockingMap(files, [&](const QString &path) { makeImage(path, edge, int(files.indexOf(path))); });

    // Baseline: every file decoded in turn, nothing else.
    QElapsedTimer timer;
    timer.start();
    qint64 pixels = 0;
    for (const QString &path : std::as_const(files)) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        pixels += reader.read().width();
    }
    const double plainSeconds = timer.nsecsElapsed() / 1e9;
    const double plainFps = count / plainSeconds;

    const qint64 rssBefore = residentKiB();
    double showFps = 0;
    int slowSteps = 0;
    qint64 heldBytes = 0;
    qint64 budget = 0;
    qint64 rssAfter = 0;
    {
        SlideShow show(files.first(), nullptr);
        show.show();
        for (const QString &path : std::as_const(files)) show.addImage(path, QString());
        QCoreApplication::processEvents();
        timer.restart();
        QElapsedTimer step;
        for (int i = 1; i < count; ++i) {
            step.restart();
            show.next();
            // Decodes finished on the workers reach the window through its event loop.
            QCoreApplication::processEvents();
            if (step.elapsed() > 40) ++slowSteps;
        }
        showFps = (count - 1) / (timer.nsecsElapsed() / 1e9);
        heldBytes = show.prefetcher().bytesHeld();
        budget = show.prefetcher().budget();
        rssAfter = residentKiB();
        if (show.currentIndex() != count - 1) std::printf("warning: the walk ended at %d\n", show.currentIndex());
    }

    std::printf("plain decoding loop:      %8.1f frames/s (baseline)\n", plainFps);
    std::printf("slide show stepping:      %8.1f frames/s (%.2f x baseline; goal: at least 25 frames/s)\n",
                showFps, showFps / plainFps);
    std::printf("steps slower than 40 ms:  %d of %d\n", slowSteps, count - 1);
    std::printf("decoded images held:      %.1f MiB (budget %.1f MiB)\n", heldBytes / 1048576.0,
                budget / 1048576.0);
    std::printf("resident memory:          %.1f MiB before the show, %.1f MiB after the walk\n",
                rssBefore / 1024.0, rssAfter / 1024.0);
    return pixels > 0 ? 0 : 1;
}
