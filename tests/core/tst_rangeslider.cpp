/*
 * Tests the two-handle RangeSlider by driving it with synthetic mouse presses and moves, reading
 * the lower and upper values carried by each sliderMoved emission, and tests RangeBandSlider's
 * active range, repaints and drawn colours. A Probe subclass turns values into widget points:
 * handle centres come from the style's handle rectangle, free points from the slider's own
 * position-to-value mapping. Each test gets a fresh 0..100 slider holding 20..60, made in init and
 * destroyed in cleanup, with the signal spy made after the slider is exposed and removed before
 * it.
 */
#include "core/rangeslider.h"

#include "testsupport.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QtTest>

namespace {
struct Probe : RangeSlider {
    using RangeSlider::RangeSlider;
    // Centre of the handle drawn for the value.
    QPoint handleCentre(int value) const
    {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        // Setting sliderPosition asks the style where the handle would be drawn for that value
        // rather than for the current one.
        opt.sliderPosition = value;
        return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this).center();
    }
    // Where the pointer stands for the value: the middle of the pixels that map to it.
    QPoint pointFor(int value) const
    {
        // Scans every column of the widget, so a value no pixel maps to gives x = -1.
        QList<int> xs;
        for (int x = 0; x < width(); ++x)
            if (pixelPosToRangeValue(x) == value) xs << x;
        // Taking the middle of the run of matching pixels keeps the point away from both
        // neighbouring values.
        return {xs.isEmpty() ? -1 : xs[xs.size() / 2], height() / 2};
    }
};

// File-level so the filter and the test share it; the test resets it to 0 before counting.
int paintCount = 0;
struct PaintCounter : QObject {
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) ++paintCount;
        // Never consumes the event, so painting still takes place.
        return false;
    }
};

// Needs an exact colour match on some pixel; blended edge colours do not count.
bool hasColour(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}
} // namespace

class TstRangeSlider : public QObject
{
    Q_OBJECT

    std::unique_ptr<Probe> slider;
    // Made after the slider in init and reset before it in cleanup, since it watches the slider.
    std::unique_ptr<QSignalSpy> spy;

    void press(const QPoint &p, Qt::MouseButton b = Qt::LeftButton) { QTest::mousePress(slider.get(), b, {}, p); }
    void moveTo(const QPoint &p) { QTest::mouseMove(slider.get(), p); }
    // Each sliderMoved emission carries the lower and upper values as its first two arguments.
    QList<int> last() const { return {spy->last().at(0).toInt(), spy->last().at(1).toInt()}; }

private Q_SLOTS:
    // A fixed style keeps handle and groove geometry the same on every platform.
    void initTestCase() { QApplication::setStyle(QStyleFactory::create("Fusion")); }

    void init()
    {
        slider = std::make_unique<Probe>(Qt::Horizontal);
        slider->setRange(0, 100);
        slider->setLowerValue(20);
        slider->setUpperValue(60);
        slider->resize(420, 30);
        slider->show();
        // Waiting for exposure ensures the widget has its final size before any geometry is
        // queried.
        QVERIFY(QTest::qWaitForWindowExposed(slider.get()));
        // Created last so the setup calls above are not counted.
        spy = std::make_unique<QSignalSpy>(slider.get(), &RangeSlider::sliderMoved);
    }
    void cleanup()
    {
        spy.reset();
        slider.reset();
    }

    void defaults()
    {
        RangeSlider fresh;
        QCOMPARE(fresh.lowerValue(), 0);
        // A fresh slider holds 0 and 99 before any range or value is set.
        QCOMPARE(fresh.upperValue(), 99);
        fresh.setUpperValue(1000); // stored unchecked
        QCOMPARE(fresh.upperValue(), 1000);
    }

    void positionToValue()
    {
        // Positions count from the groove's start, over the groove less one handle width.
        QCOMPARE(slider->pixelPosToRangeValue(-1000), 0);
        QCOMPARE(slider->pixelPosToRangeValue(10000), 100);
        int previous = -1;
        for (int x = 0; x < slider->width(); ++x) {
            const int v = slider->pixelPosToRangeValue(x);
            QVERIFY(v >= previous);
            previous = v;
        }
        // Values never decrease from left to right, and the last column reaches the maximum.
        QCOMPARE(previous, 100);
    }

    void movesBeforeAPressAreIgnored()
    {
        // Without a press there is no drag, so nothing is emitted.
        moveTo(slider->pointFor(50));
        QCOMPARE(spy->count(), 0);
        QCOMPARE(slider->lowerValue(), 20);
    }

    void handlesStopBeforeEachOther()
    {
        press(slider->handleCentre(20));
        moveTo(slider->pointFor(35));
        QCOMPARE(last(), QList<int>({35, 60}));
        // The lower handle stops one below the upper, at 59.
        moveTo(slider->pointFor(90)); // past the upper handle
        QCOMPARE(last(), QList<int>({59, 60}));
        QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, slider->pointFor(90));

        slider->setLowerValue(20); // apart again: the lower handle wins where they overlap
        press(slider->handleCentre(60));
        // The upper handle, dragged below the lower at 20, stops one above it, at 21.
        moveTo(slider->pointFor(5)); // below the lower handle
        QCOMPARE(last(), QList<int>({20, 21}));
        moveTo(slider->pointFor(80));
        QCOMPARE(last(), QList<int>({20, 80}));
    }

    void dragTheSpan()
    {
        // A press between the handles grabs both; moving by +10 shifts 20..60 to 30..70.
        press(slider->pointFor(40)); // on the groove between the handles
        moveTo(slider->pointFor(50));
        QCOMPARE(last(), QList<int>({30, 70}));
        moveTo(slider->pointFor(100)); // the span stops at the end, keeping its width
        // The width of 40 is kept: with the upper at 100, the lower is 60.
        QCOMPARE(last(), QList<int>({60, 100}));
        moveTo(slider->pointFor(0));
        // At the other end the lower stops at 0 and the upper at 40.
        QCOMPARE(last(), QList<int>({0, 40}));
    }

    void everyMoveEmitsOnce()
    {
        press(slider->handleCentre(20));
        // Both moves map to value 20, yet each emits, giving two emissions with unchanged values.
        moveTo(slider->pointFor(20));
        moveTo(slider->pointFor(20) + QPoint(0, 1));
        QCOMPARE(spy->count(), 2);
        QCOMPARE(last(), QList<int>({20, 60}));
    }

    void rightButtonGrabsNothing()
    {
        press(slider->handleCentre(60)); // grab the upper handle
        QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, slider->handleCentre(60));
        // A right press on the lower handle leaves the earlier grab in place, so the move still
        // drives the upper handle to 70.
        press(slider->handleCentre(20), Qt::RightButton);
        moveTo(slider->pointFor(70));
        QCOMPARE(last(), QList<int>({20, 70})); // still the upper handle
    }

    void bandRange()
    {
        RangeBandSlider band;
        // Reversed arguments are stored ordered: low 3, high 7.
        band.setActiveRange(7, 3);
        QCOMPARE(band.activeLow(), 3);
        QCOMPARE(band.activeHigh(), 7);

        band.resize(300, 30);
        band.show();
        QVERIFY(QTest::qWaitForWindowExposed(&band));
        PaintCounter counter;
        band.installEventFilter(&counter);
        // Flushes the paints caused by showing before counting starts.
        QCoreApplication::processEvents();
        paintCount = 0;
        // Setting the range it already has schedules no repaint.
        band.setActiveRange(3, 7);
        QCoreApplication::processEvents();
        QCOMPARE(paintCount, 0);
        band.setActiveRange(3, 8);
        // QTRY_VERIFY keeps processing events until the scheduled paint arrives or it times out.
        QTRY_VERIFY(paintCount > 0);
    }

    void bandPainting()
    {
        RangeBandSlider band;
        band.setRange(0, 100);
        band.resize(300, 30);
        // The band colour must fill the whole bar while no active range is set, and the outside
        // colour must be absent.
        const QColor inside = band.bandColor(), outside = band.outsideColor();

        QImage whole = band.grab().toImage(); // band beyond the maximum covers all
        QVERIFY(hasColour(whole, inside));
        QVERIFY(!hasColour(whole, outside));

        band.setActiveRange(40, 60);
        QImage part = band.grab().toImage();
        QVERIFY(hasColour(part, inside));
        QVERIFY(hasColour(part, outside));

        band.setActiveRange(50, 50); // narrower than the bar: still drawn
        QVERIFY(hasColour(band.grab().toImage(), inside));

        RangeBandSlider vertical(Qt::Vertical);
        vertical.setRange(0, 100);
        vertical.setActiveRange(40, 60);
        vertical.resize(30, 300);
        // A vertical band draws neither band colour at all.
        const QImage v = vertical.grab().toImage();
        QVERIFY(!hasColour(v, inside));
        QVERIFY(!hasColour(v, outside));
    }
};

VG_TEST_MAIN(TstRangeSlider)
#include "tst_rangeslider.moc"
