/*
 * Widget-free arithmetic on sizes and rectangles: fitting a viewer around its content, clamping a
 * frame into an area, and a cascade that wraps into columns.
 */
#include "core/windowgeometry.h"

#include <QtGlobal>

QSize viewerFitSize(const QSize &content, const QSize &available, int frame, int scrollBar)
{
    const int w = content.width() + frame;
    const int h = content.height() + frame;
    const int availW = qMax(0, available.width());
    const int availH = qMax(0, available.height());
    // Too tall wins: content 800x1200, frame 2, scroll bar 16, available 1000x900 gives h 1202
    // over 900, so the size is 818x900.
    if (h > availH) return {qMin(w + scrollBar, availW), availH};
    if (w > availW) return {availW, qMin(h + scrollBar, availH)};
    return {w, h};
}

QRect frameInsideArea(const QRect &frame, const QRect &area)
{
    if (area.isEmpty()) return frame;
    const QSize size = frame.size().boundedTo(area.size());
    const int x = qBound(area.left(), frame.left(), area.right() + 1 - size.width());
    const int y = qBound(area.top(), frame.top(), area.bottom() + 1 - size.height());
    return {QPoint(x, y), size};
}

QPoint cascadePosition(const QRect &area, const QPoint &origin, const QSize &frameSize, int index,
                       int step)
{
    const int s = qMax(1, step);
    const int room = area.bottom() + 1 - frameSize.height() - origin.y();
    // How many steps fit below the origin before a frame would leave the area.
    const int perColumn = qMax(1, room / s + 1);
    const int column = qMax(0, index) / perColumn;
    const int row = qMax(0, index) % perColumn;
    // Each column starts one step further right than the last: with perColumn 3, index 4 is row 1
    // of column 1, at the origin plus (2 steps, 1 step).
    const QPoint wanted(origin.x() + (row + column) * s, origin.y() + row * s);
    return frameInsideArea(QRect(wanted, frameSize), area).topLeft();
}
