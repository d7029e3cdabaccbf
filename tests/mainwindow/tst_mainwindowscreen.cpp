// The main window shown on a real X server; its picture is kept as a test artefact.
#include "mainwindow/varnokgui.h"

#include "core/windowhelpers.h"
#include "editor/codeeditor.h"
#include "testsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QtTest>

class TestMainWindowScreen : public QObject
{
    Q_OBJECT

private slots:
    void showAndGrab()
    {
        forceLayout(false);
        vgtest::AutoAnswer answer;
        VarnokGui gui(nullptr, QString(), 1000, 600);
        QVERIFY(QTest::qWaitForWindowExposed(&gui));
        QCOMPARE(answer.count(), 0);
        QVERIFY(!gui.engineIcon->isHidden());
        QVERIFY(gui.engineIcon->isVisible());
        QVERIFY(gui.editor->isVisible());
        QTRY_VERIFY(gui.width() >= 400);

        const QImage shot = gui.grab().toImage();
        QVERIFY(!shot.isNull());
        QCOMPARE(shot.size() / shot.devicePixelRatio(), gui.size());
        // The picture shows something: not a single flat colour.
        const QRgb first = shot.pixel(0, 0);
        bool varied = false;
        for (int y = 0; y < shot.height() && !varied; y += 7)
            for (int x = 0; x < shot.width() && !varied; x += 7) varied = shot.pixel(x, y) != first;
        QVERIFY(varied);
        const QString dir = qEnvironmentVariable("VG_BUILD_DIR", QDir::tempPath());
        QVERIFY(shot.save(QDir(dir).filePath("mainwindow-screenshot.png")));
        gui.quit();
    }
};

VG_TEST_MAIN(TestMainWindowScreen)
#include "tst_mainwindowscreen.moc"
