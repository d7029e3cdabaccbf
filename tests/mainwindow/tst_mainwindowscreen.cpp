// The main window shown on a real X server; its picture is kept as a test artefact.
#include "mainwindow/varnokgui.h"

#include "core/layoutmode.h"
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
        // A real X server, not the offscreen platform of the other tests.
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        forceLayout(false);
        vgtest::AutoAnswer answer;
        VarnokGui gui(nullptr, QString(), 1000, 600);
        QVERIFY(QTest::qWaitForWindowExposed(&gui));
        QCOMPARE(answer.count(), 0);
        QVERIFY(gui.engineIcon->isVisible());
        QVERIFY(gui.editor->isVisible());
        QTRY_VERIFY(gui.width() >= 400);
        gui.editor->setPlainText("# screenshot\nunits lj\nlattice fcc 0.8442\nregion box block 0 10 0 10 0 10\n");
        QCoreApplication::processEvents();

        // What the X server shows in the window's place, not a widget rendering.
        QScreen *screen = gui.screen();
        QVERIFY(screen);
        QImage shot;
        QTRY_VERIFY((shot = screen->grabWindow(gui.winId()).toImage(), !shot.isNull() && varied(shot)));
        QCOMPARE(shot.size() / shot.devicePixelRatio(), gui.size());
        const QString dir = qEnvironmentVariable("VG_BUILD_DIR", QDir::tempPath());
        const QString path = QDir(dir).filePath("mainwindow-screenshot.png");
        QVERIFY(shot.save(path));
        qInfo("screenshot saved to %s", qPrintable(path));
        gui.editor->document()->setModified(false);
        gui.quit();
    }

private:
    // The picture shows something: not a single flat colour.
    static bool varied(const QImage &image)
    {
        const QRgb first = image.pixel(0, 0);
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                if (image.pixel(x, y) != first) return true;
        return false;
    }
};

VG_TEST_MAIN(TestMainWindowScreen)
#include "tst_mainwindowscreen.moc"
