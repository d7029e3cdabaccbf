#include "output/outputscrollbar.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimerEvent>

#include <utility>

// An append changes the range, then the value: the look is compared once both are done,
// so that the passing state in between (the end left) costs no repaint. In a short
// output every line moves the handle: a new range is shown a few times a second, a new
// value (the user's, or the view following) at once.
void OutputScrollBar::sliderChange(SliderChange change)
{
    if (!drawn.valid || (change != SliderRangeChange && change != SliderValueChange)) {
        QScrollBar::sliderChange(change);
        return;
    }
    if (change == SliderRangeChange) {
        if (grownCheck == 0) grownCheck = startTimer(100);
        return;
    }
    if (checkQueued) return;
    checkQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            checkQueued = false;
            repaintIfChanged();
        },
        Qt::QueuedConnection);
}

void OutputScrollBar::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != grownCheck) {
        QScrollBar::timerEvent(event);
        return;
    }
    killTimer(std::exchange(grownCheck, 0));
    repaintIfChanged();
}

void OutputScrollBar::paintEvent(QPaintEvent *event)
{
    drawn = shown();
    QScrollBar::paintEvent(event);
}

OutputScrollBar::Look OutputScrollBar::shown() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        true,
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
}

void OutputScrollBar::repaintIfChanged()
{
    if (!(shown() == drawn)) update();
}
