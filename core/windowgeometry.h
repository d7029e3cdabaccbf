// Window geometry without widgets: the size that fits a viewer around its content, and
// frames placed inside a screen's available area.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Window content size that shows `content` within `available`, with room for the
// scroll bar that is needed.
QSize viewerFitSize(const QSize &content, const QSize &available, int frame, int scrollBar);

// The frame rectangle moved into `area` and, where it is larger, cut to it; a window
// placed there is wholly on the screen. An empty area leaves the frame as it is.
QRect frameInsideArea(const QRect &frame, const QRect &area);
// The frame's top-left of the `index`-th of a cascade that starts at `origin` and
// steps `step` pixels down and right, inside `area`: a step that would push a frame
// of `frameSize` out of the area starts a new column at the area's top.
QPoint cascadePosition(const QRect &area, const QPoint &origin, const QSize &frameSize, int index,
                       int step);
