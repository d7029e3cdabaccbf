// Render-to-display time of the snapshot viewer on a 32,000-atom system against the
// engine's render alone (the same image command sent straight to the library), in one
// process. Rounds alternate between the two; medians and fastest rounds are compared.
// The viewer adds reading the picture back, showing it and cleaning up.
//
// usage: bench_imageviewer [rounds]
#include "core/outputsilencer.h"
#include "engine/enginecommands.h"
#include "engine/varnokwrapper.h"
#include "snapshot/imageviewer.h"
#include "snapshot/rendercycle.h"
#include "tests/support/ljmelt.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // A private settings store, so that the user's snapshot settings play no part.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Q_INIT_RESOURCE(varnokgui);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    VarnokWrapper w;
    char a0[] = "VARNOK-GUI", a1[] = "-log", a2[] = "none";
    char *args[] = {a0, a1, a2};
    w.open(3, args);
    silenceStdout();
    w.commandsString(QString::fromLatin1(vgtest::ljMeltInput(vgtest::ljMeltCube(20, {}, {}, QByteArray()))));
    restoreStdout();
    std::printf("atoms: %d\n", w.extractSetting("nlocal"));

    ImageViewer viewer("in.melt", &w, nullptr);
    if (viewer.currentImage().isNull()) {
        std::fprintf(stderr, "the viewer rendered nothing\n");
        return 1;
    }
    const QString dumpArgs = viewer.lastDumpArguments();
    const QString dumpModify = viewer.lastDumpModifyText();
    QTemporaryDir scratch;
    const QString pattern = quoteForEngine(scratch.filePath("bench.*.ppm"));

    std::vector<double> engineTimes, viewerTimes;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        silenceStdout();
        w.command("dump WRITE_DUMP all image 1 " + pattern + dumpArgs);
        w.command("dump_modify WRITE_DUMP first yes pad 0" + dumpModify);
        w.command("run 0 post no");
        w.command("undump WRITE_DUMP");
        restoreStdout();
        engineTimes.push_back(t.nsecsElapsed() * 1e-9);
        removeRenderFiles(scratch.path());

        t.restart();
        viewer.createImage();
        QCoreApplication::processEvents();
        viewerTimes.push_back(t.nsecsElapsed() * 1e-9);
    }
    const double e = median(engineTimes), v = median(viewerTimes);
    const double eMin = *std::min_element(engineTimes.begin(), engineTimes.end());
    const double vMin = *std::min_element(viewerTimes.begin(), viewerTimes.end());
    std::printf("engine render alone (600x600, 32000 atoms): median %.3f s, fastest %.3f s\n", e, eMin);
    std::printf("viewer render to display:                   median %.3f s, fastest %.3f s\n", v, vMin);
    std::printf("ratio viewer/engine: median %.3f, fastest %.3f (%d rounds)\n", v / e, vMin / eMin, rounds);
    w.close();
    return 0;
}
