// Sizes and places top-level windows on the screen: fitted around their content, kept
// inside the available area, and restored from the settings store.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QScrollArea;
class QWidget;
struct IntSetting;

// Fits the window around its scroll area (see viewerFitSize); the new size when the
// window is visible, an invalid size when it is hidden, `current` when nothing changed.
QSize fitViewerWindow(QWidget *window, QScrollArea *area, const QSize &content,
                      const QSize &available, const QSize &current);

// The window manager's frame around a top-level window; before the window is framed,
// the style's title bar and border widths stand in for it.
QMargins windowFrameMargins(const QWidget *window);
// The available area of the screen that shows the window (the primary screen when
// none does); an empty rectangle without a screen.
QRect availableScreenArea(const QWidget *window);
// Moves a top-level window so that its frame lies inside the available screen area
// (at `frameTopLeft` when that fits), shrinking it where it is larger.
void keepWindowOnScreen(QWidget *window, const QPoint &frameTopLeft);
void keepWindowOnScreen(QWidget *window);

// A window size from the store: a damaged or non-positive extent gives the default,
// one larger than the primary screen's available area is cut to it.
QSize storedWindowSize(const QString &widthKey, const QString &heightKey, const QSize &def);
// The same for declared sizes: their defaults, and the window's own rule above in
// place of the preferences' range (a window stores the size it had when it closed).
QSize storedWindowSize(const IntSetting &width, const IntSetting &height);
