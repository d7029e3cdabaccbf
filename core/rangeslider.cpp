/*
 * Drives and draws two range widgets built on the toolkit's slider. RangeSlider keeps a lower and
 * an upper value of its own beside the base slider's value. A left press grabs the handle under
 * the pointer, or the whole span when it lands beside both. Each later move turns the pointer into
 * a value through pixelPosToRangeValue, updates the grabbed value or values, repaints and emits
 * sliderMoved. RangeBandSlider paints its horizontal groove as a rounded bar whose stretch between
 * the active low and high values has a colour of its own.
 */
#include "core/rangeslider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <cmath>

// Both values start at the ends of the range the slider has at construction.
RangeSlider::RangeSlider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent), m_lowerValue(minimum()), m_upperValue(maximum())
{
}

void RangeSlider::setLowerValue(int value)
{
    m_lowerValue = value;
    update();
}

void RangeSlider::setUpperValue(int value)
{
    m_upperValue = value;
    update();
}

int RangeSlider::pixelPosToRangeValue(int pos) const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    // Positions run over the groove minus one handle length, the distance a handle can travel. A
    // groove at x 10 and 220 wide with a 20-pixel handle gives span 200, so for range 0..100 a
    // pointer at 110 is 100 pixels in and reads as 50.
    int start, span;
    if (orientation() == Qt::Horizontal) {
        start = groove.x();
        span = groove.width() - handle.width();
    } else {
        start = groove.y();
        span = groove.height() - handle.height();
    }
    // Positions before the start or past the span read as the range's ends, and upsideDown swaps
    // which end is which.
    return QStyle::sliderValueFromPosition(minimum(), maximum(), pos - start, span, opt.upsideDown);
}

void RangeSlider::mousePressEvent(QMouseEvent *event)
{
    // Other buttons go to the base slider unchanged.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        QSlider::mousePressEvent(event);
        return;
    }
    event->accept();
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // Stays -1 when no handle is hit, which marks a grab of the whole span.
    m_activeHandle = -1;
    const QPoint pos = event->position().toPoint();
    const int values[2] = {m_lowerValue, m_upperValue};
    // The lower handle wins when both lie under the pointer.
    for (int which = 0; which < 2 && m_activeHandle < 0; ++which) {
        // The style knows only one handle, so each handle is hit-tested by moving the option's
        // position to that handle's value.
        opt.sliderPosition = values[which];
        const auto hit = style()->hitTestComplexControl(QStyle::CC_Slider, &opt, pos, this);
        if (hit == QStyle::SC_SliderHandle) {
            m_activeHandle = which;
            m_pressedControl = QStyle::SC_SliderHandle;
            triggerAction(QAbstractSlider::SliderMove);
            // No auto-repeat while the button is held.
            setRepeatAction(QAbstractSlider::SliderNoAction, 500, 50);
            setSliderDown(true);
        }
    }
    if (m_activeHandle < 0) {
        // A press beside the handles grabs the whole span.
        m_pressedControl = QStyle::SC_SliderHandle;
        const qreal along = orientation() == Qt::Horizontal ? event->position().x() : event->position().y();
        // The value under the press becomes the reference from which the next move's delta is
        // measured.
        m_lastPosition = pixelPosToRangeValue(qRound(along));
        triggerAction(QAbstractSlider::SliderMove);
        setRepeatAction(QAbstractSlider::SliderNoAction, 500, 50);
    }
    QSlider::mousePressEvent(event);
}

void RangeSlider::mouseMoveEvent(QMouseEvent *event)
{
    // Every left press sets the pressed control, so only moves after some other kind of press are
    // ignored here.
    if (m_pressedControl != QStyle::SC_SliderHandle) {
        event->ignore();
        return;
    }
    event->accept();
    const qreal along = orientation() == Qt::Horizontal ? event->position().x() : event->position().y();
    const int v = pixelPosToRangeValue(qRound(along));
    if (m_activeHandle < 0) {
        // Range 0..100, values 10 and 30, reference 50, pointer now at 30: d is -20, which gives
        // -10 and 10, and the shift of 10 brings them to 0 and 20.
        const int d = v - m_lastPosition;
        m_lowerValue += d;
        m_upperValue += d;
        // The span keeps its width at either end of the range.
        if (m_lowerValue < minimum()) {
            const int shift = minimum() - m_lowerValue;
            m_lowerValue += shift;
            m_upperValue += shift;
        }
        if (m_upperValue > maximum()) {
            const int shift = m_upperValue - maximum();
            m_lowerValue -= shift;
            m_upperValue -= shift;
        }
        m_lastPosition = v;
    } else if (m_activeHandle == 0) {
        // The lower value stays below the upper one: with upper 40 and the pointer at 45, lower
        // becomes 39.
        m_lowerValue = v < m_upperValue ? v : m_upperValue - 1;
        m_lastPosition = m_lowerValue;
    } else {
        // The upper value stays above the lower one: with lower 20 and the pointer at 15, upper
        // becomes 21.
        m_upperValue = v > m_lowerValue ? v : m_lowerValue + 1;
        m_lastPosition = m_upperValue;
    }
    update();
    // Emitted even when the values did not change.
    emit sliderMoved(m_lowerValue, m_upperValue);
}

void RangeSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // The groove is drawn alone, at position 0 and without the handle subcontrol, so the style
    // draws no handle of its own.
    opt.sliderPosition = 0;
    opt.sliderValue = 0;
    opt.subControls = QStyle::SC_SliderGroove;
    if (tickPosition() != QSlider::NoTicks) opt.subControls |= QStyle::SC_SliderTickmarks;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
    QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);

    // The rectangle the style gives the handle when it sits at the given value.
    auto handleRect = [this](int value) {
        QStyleOptionSlider o;
        initStyleOption(&o);
        o.sliderPosition = value;
        return style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderHandle, this);
    };
    const QRect lowRect = handleRect(m_lowerValue);
    const QRect highRect = handleRect(m_upperValue);
    const QPoint lowCenter((lowRect.left() + lowRect.right()) / 2, (lowRect.top() + lowRect.bottom()) / 2);
    const QPoint highCenter((highRect.left() + highRect.right()) / 2,
                            (highRect.top() + highRect.bottom()) / 2);

    QRect span;
    if (orientation() == Qt::Horizontal) {
        // The groove loses one pixel at its far end; the bar is clipped to it below, so the
        // highlight never runs past it.
        groove.adjust(0, 0, -1, 0);
        // Across the axis the bar is four pixels thick, from m-2 to m+1 inclusive, centred on the
        // mean of the two handle centres.
        const int m = (lowCenter.y() + highCenter.y()) / 2;
        span = QRect(QPoint(qMin(lowCenter.x(), highCenter.x()), m - 2),
                     QPoint(qMax(lowCenter.x(), highCenter.x()), m + 1));
    } else {
        groove.adjust(0, 0, 0, -1);
        const int m = (lowCenter.x() + highCenter.x()) / 2;
        span = QRect(QPoint(m - 2, qMin(lowCenter.y(), highCenter.y())),
                     QPoint(m + 1, qMax(lowCenter.y(), highCenter.y())));
    }
    const QColor highlight = palette().color(QPalette::Highlight);
    painter.setBrush(QBrush(highlight));
    // A zero-width pen draws a one-pixel outline in the same colour as the fill.
    painter.setPen(QPen(highlight, 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(span.intersected(groove));

    // The handles are drawn after the bar so that they cover its ends. The upper handle comes last
    // and lies on top where they overlap. Both show the pressed state.
    for (int value : {m_lowerValue, m_upperValue}) {
        QStyleOptionSlider o;
        initStyleOption(&o);
        o.subControls = QStyle::SC_SliderHandle;
        if (tickPosition() != QSlider::NoTicks) o.subControls |= QStyle::SC_SliderTickmarks;
        o.activeSubControls = m_pressedControl;
        o.sliderPosition = value;
        o.sliderValue = value;
        style()->drawComplexControl(QStyle::CC_Slider, &o, &painter, this);
    }
}

RangeBandSlider::RangeBandSlider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
}

// Order of the arguments does not matter: (70, 20) stores 20 and 70.
void RangeBandSlider::setActiveRange(int a, int b)
{
    const int low = qMin(a, b);
    const int high = qMax(a, b);
    if (low == m_activeLow && high == m_activeHigh) return;
    m_activeLow = low;
    m_activeHigh = high;
    update();
}

void RangeBandSlider::paintEvent(QPaintEvent *event)
{
    // A vertical slider gets the base drawing, with no band.
    if (orientation() != Qt::Horizontal) {
        QSlider::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect g = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect h = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int span = g.width() - h.width();
    int lo = qBound(minimum(), m_activeLow, maximum());
    int hi = qBound(minimum(), m_activeHigh, maximum());
    if (lo > hi) std::swap(lo, hi);

    const int gh = g.height();
    // Bar thickness and offset: a 30-pixel groove gives t 10 and o -5, so the bar starts 4 pixels
    // above the groove's middle row; grooves under 15 pixels get a 4-pixel bar.
    const int t = gh < 15 ? 4 : gh / 3;
    const int o = gh < 15 ? -2 : -(gh / 6);
    const int top = (g.top() + g.bottom()) / 2 + 1 + o;
    // The bar runs between the handle centre at the minimum and the handle centre at the maximum.
    const int left = g.left() + h.width() / 2;
    const int right = left - 1 + span;
    // Half the thickness, so both ends are fully round.
    const qreal radius = t / 2.0;

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The band covers only part of the range: the whole bar goes down in the outside colour first
    // and the band is painted over it.
    if (lo > minimum() || hi < maximum()) {
        painter.setBrush(m_outsideColor);
        painter.drawRoundedRect(QRect(left, top, span, t), radius, radius, Qt::AbsoluteSize);
        const int pLo = QStyle::sliderPositionFromValue(minimum(), maximum(), lo, span, opt.upsideDown);
        const int pHi = QStyle::sliderPositionFromValue(minimum(), maximum(), hi, span, opt.upsideDown);
        int xLo = g.left() + pLo + h.width() / 2;
        int xHi = g.left() + pHi + h.width() / 2;
        // With t 10 and o -5, ends at 100 and 104 give a piece from 97 to 107.
        if (pHi - pLo < t) {
            // Too short to see: a piece of the bar's thickness centred between the ends.
            xLo = (xLo + xHi) / 2 + o;
            xHi = xLo + t;
        }
        // Clamping can make the piece empty at an end of the bar, and then no band is painted.
        xLo = qBound(left, xLo, right);
        xHi = qBound(left, xHi, right);
        if (xLo < xHi) {
            painter.setBrush(m_bandColor);
            painter.drawRoundedRect(QRect(xLo, top, xHi - xLo, t), radius, radius, Qt::AbsoluteSize);
        }
    } else {
        // The band fills the whole range, so the bar is all band colour.
        painter.setBrush(m_bandColor);
        painter.drawRoundedRect(QRect(left, top, span, t), radius, radius, Qt::AbsoluteSize);
    }
    // Only the handle is drawn by the style; the bar stands in for the groove.
    opt.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
}
