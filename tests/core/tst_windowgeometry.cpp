// Window geometry without widgets: viewer fitting, frames kept inside the available
// area, cascades.
#include "core/windowgeometry.h"

#include "testsupport.h"

#include <QtTest>

class TstWindowGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fitSize_data()
    {
        QTest::addColumn<QSize>("content");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("vertical bar") << QSize(800, 600) << QSize(1000, 500) << QSize(817, 500);
        QTest::newRow("horizontal bar") << QSize(1200, 300) << QSize(1000, 500) << QSize(1000, 317);
        QTest::newRow("fits") << QSize(300, 200) << QSize(1000, 500) << QSize(302, 202);
        QTest::newRow("fits exactly, no bar")
            << QSize(998, 498) << QSize(1000, 500) << QSize(1000, 500);
        QTest::newRow("both too big") << QSize(2000, 2000) << QSize(1000, 500) << QSize(1000, 500);
        QTest::newRow("negative space") << QSize(10, 10) << QSize(-5, -5) << QSize(0, 0);
    }
    void fitSize()
    {
        QFETCH(QSize, content);
        QFETCH(QSize, available);
        QFETCH(QSize, fitted);
        QCOMPARE(viewerFitSize(content, available, 2, 15), fitted);
    }

    // Frames on a 1600x1000 screen with a 40-pixel panel at the top: each lands wholly
    // inside the available area.
    void frameInsideArea_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("inside stays") << QRect(100, 100, 640, 480) << QRect(100, 100, 640, 480);
        QTest::newRow("below the bottom") << QRect(2, 535, 640, 510) << QRect(2, 490, 640, 510);
        QTest::newRow("right and below") << QRect(1000, 615, 800, 430) << QRect(800, 570, 800, 430);
        QTest::newRow("above the panel, left of the edge")
            << QRect(-50, 0, 300, 200) << QRect(0, 40, 300, 200);
        QTest::newRow("larger than the area")
            << QRect(2, 615, 2000, 1200) << QRect(0, 40, 1600, 960);
        QTest::newRow("exactly the area") << QRect(0, 40, 1600, 960) << QRect(0, 40, 1600, 960);
    }
    void frameInsideArea()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, placed);
        const QRect area(0, 40, 1600, 960);
        QCOMPARE(::frameInsideArea(frame, area), placed);
        QVERIFY(area.contains(::frameInsideArea(frame, area)));
        // Without a screen there is no area: the frame stays where it was.
        QCOMPARE(::frameInsideArea(frame, QRect()), frame);
    }

    // A cascade steps down and right from its origin and starts a new column at the
    // top when the next frame would leave the area; every frame stays inside.
    void cascade()
    {
        const QRect area(0, 40, 1600, 960);
        const QSize frame(640, 510);
        QCOMPARE(cascadePosition(area, QPoint(32, 72), frame, 0, 32), QPoint(32, 72));
        QCOMPARE(cascadePosition(area, QPoint(32, 72), frame, 1, 32), QPoint(64, 104));
        // 1000 - 510 - 72 = 418 pixels below the origin: 14 frames a column, the 15th starts the
        // next.
        QCOMPARE(cascadePosition(area, QPoint(32, 72), frame, 13, 32), QPoint(448, 488));
        QCOMPARE(cascadePosition(area, QPoint(32, 72), frame, 14, 32), QPoint(64, 72));
        QList<QPoint> seen;
        for (int i = 0; i < 200; ++i) {
            const QPoint p = cascadePosition(area, QPoint(32, 72), frame, i, 32);
            QVERIFY2(area.contains(QRect(p, frame)), qPrintable(QString::number(i)));
            if (i < 20) {
                QVERIFY(!seen.contains(p));
                seen << p;
            }
        }
        // A negative index is the first frame.
        QCOMPARE(cascadePosition(area, QPoint(32, 72), frame, -3, 32), QPoint(32, 72));
        // A frame taller than the area still gets a place inside it.
        QCOMPARE(cascadePosition(area, QPoint(500, 500), QSize(300, 2000), 3, 32), QPoint(596, 40));
    }
};

VG_TEST_MAIN_CORE(TstWindowGeometry)
#include "tst_windowgeometry.moc"
