// Charts on a real X server: a data-file plot and the live charts of a run, checked
// for drawn series pixels inside the plot area; the pictures are kept as artefacts.
#include "charts/chartviewer.h"
#include "charts/chartpalette.h"
#include "charts/chartwindow.h"

#include "core/constants.h"
#include "core/layoutmode.h"
#include "core/settingdecls.h"
#include "core/startmodes.h"
#include "editor/codeeditor.h"
#include "mainwindow/varnokgui.h"
#include "plotdata/plotreaders.h"
#include "tests/support/ljmelt.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QtTest>

namespace {

// The input is built once for all tests; its thermo and run lines give the live test rows to watch
// arriving.
const QByteArray LJ_MELT = vgtest::ljMeltInput(
    vgtest::ljMeltCube(4, "velocity all create 3.0 87287", "neighbor 0.3 bin\nfix 1 all nve\nthermo 10\nrun 400\n"));

QString fixture(const QString &name)
{
    // Fixtures are found under VG_TEST_DATA/charts/fixtures.
    return QDir(qEnvironmentVariable("VG_TEST_DATA")).filePath("charts/fixtures/" + name);
}

// What the X server shows of the window.
QImage shotOf(QWidget *window)
{
    QScreen *screen = window->screen();
    // With no screen the image is empty, which counts zero series pixels, so a QTRY loop simply
    // grabs again.
    return screen ? screen->grabWindow(window->winId()).toImage() : QImage();
}

// Pixels of about the raw series' colour inside the viewer's part of the window.
int seriesPixels(const QImage &shot, ChartWindow *window, ChartViewer *viewer)
{
    const QColor color = configuredChartColor(Decl::RAWBRUSH);
    // Viewer geometry is in logical pixels and is scaled to image pixels: at ratio 2, a viewer at
    // (10, 20) of 300×200 covers (20, 40) to 620×440.
    const qreal ratio = shot.devicePixelRatio();
    const QRect area(viewer->mapTo(window, QPoint(0, 0)) * ratio, viewer->size() * ratio);
    int count = 0;
    // The scan stops at the image edges even if the viewer area reaches past them.
    for (int y = area.top(); y <= area.bottom() && y < shot.height(); ++y)
        for (int x = area.left(); x <= area.right() && x < shot.width(); ++x) {
            const QColor p = shot.pixelColor(x, y);
            // A pixel counts when every channel is within 23 of the raw colour, which admits
            // antialiased edge pixels.
            if (qAbs(p.red() - color.red()) < 24 && qAbs(p.green() - color.green()) < 24
                && qAbs(p.blue() - color.blue()) < 24)
                ++count;
        }
    return count;
}

void keep(const QImage &shot, const QString &name)
{
    // Pictures go to VG_BUILD_DIR, or the temporary directory if that is unset; a failed save only
    // skips the message.
    const QString path = QDir(qEnvironmentVariable("VG_BUILD_DIR", QDir::tempPath())).filePath(name);
    if (shot.save(path)) qInfo("screenshot saved to %s", qPrintable(path));
}

} // namespace

class TestChartScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // These checks need real X server output, so any other platform fails at once.
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        forceLayout(false);
    }

    void dataPlot()
    {
        QString error;
        const PlotData data = loadPlotData(fixture("thermo.csv"), &error);
        // An empty error string is how loadPlotData reports success.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto *window = new ChartWindow(fixture("thermo.csv"), nullptr);
        // close() then deletes the window, so the test needs no explicit delete.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->loadData(data, 0, {1, 2}, PlotErrors());
        window->resize(640, 480);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QImage shot;
        // The comma expression grabs afresh on every retry until more than 50 series pixels
        // appear, and `shot` keeps the last grab for saving.
        QTRY_VERIFY((shot = shotOf(window), seriesPixels(shot, window, window->currentChart()) > 50));
        keep(shot, "chart-data-screenshot.png");
        window->close();
    }

    // The program's -c mode: the column dialog (accepted as offered), then the chart.
    void chartMode()
    {
        vgtest::AutoAnswer answer;
        const ModeStart start = startChartMode(fixture("thermo.csv"));
        QCOMPARE(start.status, 0);
        auto *window = qobject_cast<ChartWindow *>(start.window);
        QVERIFY(window);
        // Exactly one dialog is answered, and it is the column dialog.
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen.front().className, QString("PlotDataDialog"));
        QVERIFY(!window->columns.empty());
        // The fixture's first column yields six points.
        QCOMPARE(window->columns.front()->raw->points.size(), qsizetype(6));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QImage shot;
        QTRY_VERIFY((shot = shotOf(window), seriesPixels(shot, window, window->currentChart()) > 50));
        keep(shot, "chart-mode-screenshot.png");
        window->close();
    }

    // A live run of the LJ melt: the temperature chart grows while the engine runs.
    void liveRun()
    {
        QSettings().setValue(Keys::UPDCHART, 0); // every tick refreshes the shown chart
        QSettings().setValue(Keys::LINTCHECK, false);
        // The variable is set before the run starts and removed only after the run has stopped.
        qputenv("VARNOK_ENGINE_STEP_DELAY_US", "3000");
        vgtest::AutoAnswer answer;
        VarnokGui gui(nullptr, QString(), 1000, 600);
        QVERIFY(QTest::qWaitForWindowExposed(&gui));
        gui.editor->setPlainText(LJ_MELT);
        gui.runBuffer();
        // The chart window exists only once the run has produced output, so the test waits up to a
        // minute for it and for four temperature points.
        QTRY_VERIFY_WITH_TIMEOUT(gui.chartWindow && !gui.chartWindow->columns.empty()
                                     && gui.chartWindow->columns.front()->raw->points.size() >= 4,
                                 60000);
        ChartWindow *charts = gui.chartWindow;
        QCOMPARE(charts->columnsCombo->itemText(0), QString("Temp"));
        QVERIFY(QTest::qWaitForWindowExposed(charts));
        // A reference to the live points container, so later size checks see the rows the run
        // adds.
        const auto &temp = charts->columns.front()->raw->points;
        QImage early;
        QTRY_VERIFY((early = shotOf(charts), seriesPixels(early, charts, charts->currentChart()) > 20));
        const qsizetype seen = temp.size();
        keep(early, "chart-live-early.png");
        // The chart must grow by at least five rows beyond what the first picture showed.
        QTRY_VERIFY_WITH_TIMEOUT(temp.size() >= seen + 5, 60000);
        // The repaint that shows the new rows may come a tick after them.
        QImage later;
        // QImage comparison is pixel by pixel, so this waits for a frame that actually differs
        // from the early one.
        QTRY_VERIFY((later = shotOf(charts), later != early && seriesPixels(later, charts, charts->currentChart()) > 20));
        keep(later, "chart-live-later.png");
        // The run is stopped and confirmed finished before the environment variable is removed and
        // the window quits.
        gui.stopRun();
        QTRY_VERIFY_WITH_TIMEOUT(!gui.runInProgress(), 60000);
        qunsetenv("VARNOK_ENGINE_STEP_DELAY_US");
        // The editor still holds the pasted script, so it is marked unmodified before quitting.
        gui.editor->document()->setModified(false);
        gui.quit();
    }
};

VG_TEST_MAIN(TestChartScreen)
#include "tst_chartscreen.moc"
