// A scroll bar of the output view. While a run appends a few lines per tick, the range
// and the value change every time but the handle moves a pixel only now and then; a
// repaint of the whole bar on every change (whose fill the toolkit spreads over its
// thread pool) is paid for nothing. This bar repaints when what it draws changes: the
// handle, or an end reached or left. Both bars of the view are of this kind.
#pragma once

#include <QRect>
#include <QScrollBar>

class OutputScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override;
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Look {
        bool valid = false;
        QRect handle;
        bool atStart = false;
        bool atEnd = false;
        bool operator==(const Look &o) const
        {
            return valid == o.valid && handle == o.handle && atStart == o.atStart
                && atEnd == o.atEnd;
        }
    };
    Look shown() const;
    void repaintIfChanged();

    Look drawn;
    bool checkQueued = false;
    int grownCheck = 0;
};
