// The text mode (-t) on a 50 MB log and on files far larger than the viewer reads: a 2 GB log, a gzip file
// that unpacks to gigabytes of text, and one of zeros. Each opening runs in a child
// process of its own, which reports when its window could show, when all its text was in
// and its peak memory; the baseline is the peak of a child that starts the toolkit and
// opens nothing. Argument: [GB of text].
#include "bench/benchsupport.h"
#include "core/startmodes.h"
#include "output/fileviewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Opens the file as -t does; prints "secondsToShow secondsToAll peakKiB characters".
int openInChild(const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    qint64 characters = 0, shownNs = 0;
    if (!path.isEmpty()) {
        const ModeStart start = startTextMode(path);
        if (auto *viewer = qobject_cast<FileViewer *>(start.window)) {
            QApplication::processEvents();
            shownNs = clock.nsecsElapsed();
            while (viewer->isLoading()) QApplication::processEvents();
            characters = viewer->document()->characterCount();
        }
        delete start.window;
    }
    std::printf("%.3f %.3f %ld %lld\n", shownNs / 1e9, clock.nsecsElapsed() / 1e9, statusKiB("VmHWM:"),
                static_cast<long long>(characters));
    return 0;
}

bool shell(const QString &script)
{
    return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), script}) == 0;
}

void measure(const char *name, const QString &path)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("open"), path});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::printf("%-34s failed (exit %d)\n", name, p.exitCode());
        return;
    }
    const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
    if (v.size() != 4) return;
    std::printf("%-34s window after %6.2f s, all after %6.2f s, peak memory %6ld MiB, %lld characters shown\n",
                name, v[0].toDouble(), v[1].toDouble(), v[2].toLong() / 1024, v[3].toLongLong());
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(varnokgui);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "open") return openInChild(args[2]);

    const int gigabytes = args.size() > 1 ? args[1].toInt() : 2;
    QTemporaryDir dir;
    const QString big = dir.filePath("big.log");
    const QString text = dir.filePath("text.log.gz");
    const QString zeros = dir.filePath("zeros.log.gz");
    const QString medium = dir.filePath("medium.log");
    const QString size = QString::number(gigabytes) + "G";
    std::printf("making a %d GB log, gzip files of %d GB of text and of zeros ...\n", gigabytes, 2 * gigabytes);
    if (!shell(QString("yes '  - [100, 1.58548167743278, 6.05595016753123]' | head -c %1 > '%2'").arg(size, big)) ||
        !shell(QString("yes 'Step Temp E_pair TotEng Press' | head -c %1G | gzip -1 > '%2'")
                   .arg(2 * gigabytes)
                   .arg(text)) ||
        !shell(QString("head -c %1G /dev/zero | gzip -1 > '%2'").arg(2 * gigabytes).arg(zeros)) ||
        !shell(QString("head -c 50M '%1' > '%2'").arg(big, medium))) {
        std::fprintf(stderr, "could not make the files\n");
        return 1;
    }
    std::printf("the viewer reads at most %lld MB\n", static_cast<long long>(viewerReadLimit >> 20));
    measure("baseline (nothing opened)", QString());
    measure("-t on a 50 MB log", medium);
    measure(qPrintable(QString("-t on a %1 GB log").arg(gigabytes)), big);
    measure(qPrintable(QString("-t on gzip of %1 GB of text").arg(2 * gigabytes)), text);
    measure(qPrintable(QString("-t on gzip of %1 GB of zeros").arg(2 * gigabytes)), zeros);
    return 0;
}
