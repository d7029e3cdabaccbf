// Sliders that show a range: a two-handle slider and a slider with a highlighted band.
#pragma once

#include <QColor>
#include <QSlider>
#include <QStyle>

class RangeSlider : public QSlider
{
    Q_OBJECT

public:
    explicit RangeSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

    int lowerValue() const { return m_lowerValue; }
    int upperValue() const { return m_upperValue; }
    // Stored as given (no clamping, no signal).
    void setLowerValue(int value);
    void setUpperValue(int value);

    // Slider value at a pixel position along the slider's axis.
    int pixelPosToRangeValue(int pos) const;

Q_SIGNALS:
    // After every handled mouse move.
    void sliderMoved(int lower, int upper);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_lowerValue;
    int m_upperValue;
    QStyle::SubControl m_pressedControl = QStyle::SC_None;
    int m_lastPosition = 0;
    // What the last left press grabbed: -1 the span, 0 the lower, 1 the upper handle.
    int m_activeHandle = 0;
};

class RangeBandSlider : public QSlider
{
public:
    explicit RangeBandSlider(Qt::Orientation orientation = Qt::Horizontal,
                             QWidget *parent = nullptr);

    // Stores the ordered pair; repaints only when it changed.
    void setActiveRange(int a, int b);
    int activeLow() const { return m_activeLow; }
    int activeHigh() const { return m_activeHigh; }
    QColor bandColor() const { return m_bandColor; }
    QColor outsideColor() const { return m_outsideColor; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_activeLow = 0;
    // Above every maximum in use, so a new slider shows the whole groove as band.
    int m_activeHigh = 1 << 30;
    QColor m_bandColor{42, 130, 218};
    QColor m_outsideColor{176, 74, 74};
};
