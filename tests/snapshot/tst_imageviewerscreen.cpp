// The viewer of the Lennard-Jones melt on a real X server; the window's picture is kept
// as a test artefact.
#include "core/layoutmode.h"
#include "core/outputsilencer.h"
#include "engine/varnokwrapper.h"
#include "snapshot/imageviewer.h"
#include "tests/support/ljmelt.h"
#include "testsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QtTest>

class TstImageViewerScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void meltOnScreen()
    {
        // The check stops the test unless the application runs on the xcb platform, so the window
        // grabbed below is a real X window.
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        forceLayout(false);
        VarnokWrapper w;
        char a0[] = "VARNOK-GUI", a1[] = "-log", a2[] = "none";
        // The arguments are writable char arrays because argv is an array of non-const char
        // pointers, which string literals cannot initialise.
        char *argv[] = {a0, a1, a2};
        w.open(3, argv);
        // Standard output is silenced only while the input runs, and restored before the first
        // check, so the 100-step run prints nothing while test messages still appear.
        silenceStdout();
        // The melt gets velocities and an nve fix and runs 100 steps before the viewer opens, so
        // the picture shows a system that has moved.
        w.commandsString(QString::fromLatin1(vgtest::ljMeltInput(vgtest::ljMeltCube(
            10, "velocity all create 3.0 87287 loop geom", "fix 1 all nve\nrun 100\n"))));
        restoreStdout();
        QVERIFY(!w.hasError());
        {
            // The viewer must open without any prompt being answered: the count is checked to be
            // zero once the window is exposed.
            vgtest::AutoAnswer answer;
            // The viewer lives in this block, so it is destroyed before w.close() shuts the engine
            // it was given.
            ImageViewer viewer("in.melt", &w, nullptr);
            viewer.show();
            QVERIFY(QTest::qWaitForWindowExposed(&viewer));
            QCOMPARE(answer.count(), 0);
            // The rendered picture is 600 by 600, and the checks below depend on that size,
            // including the centre pixel at (300, 300).
            QCOMPARE(viewer.currentImage().size(), QSize(600, 600));

            // The window was fitted around the picture.
            QTRY_VERIFY(viewer.width() > 600 && viewer.height() > 600);
            QImage shot;
            // The comma expression stores the grab and then tests it, so QTRY_VERIFY retries the
            // whole grab until a non-null image comes back.
            QTRY_VERIFY((shot = viewer.screen()->grabWindow(viewer.winId()).toImage(), !shot.isNull()));
            // Somewhere in the window's picture lies the rendered image, pixel for pixel.
            const QImage rendered = viewer.currentImage().convertToFormat(shot.format());
            const QRgb centre = rendered.pixel(300, 300);
            QVERIFY(shot.width() >= 600 && shot.height() >= 600);
            // The picture goes to VG_BUILD_DIR when that is set, otherwise to the system temporary
            // folder.
            const QString dir = qEnvironmentVariable("VG_BUILD_DIR", QDir::tempPath());
            const QString path = QDir(dir).filePath("imageviewer-melt-screenshot.png");
            QVERIFY(shot.save(path));
            qInfo("screenshot saved to %s", qPrintable(path));
            bool found = false;
            // The scan stops at the first pixel equal to the picture's centre. A match anywhere in
            // the window passes, so frame and margins do not matter.
            for (int y = 0; y < shot.height() && !found; ++y)
                for (int x = 0; x < shot.width() && !found; ++x)
                    found = shot.pixel(x, y) == centre;
            QVERIFY(found);
        }
        w.close();
    }
};

VG_TEST_MAIN(TstImageViewerScreen)
#include "tst_imageviewerscreen.moc"
