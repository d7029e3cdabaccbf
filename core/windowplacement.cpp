/*
 * Sizes and places top-level windows. fitViewerWindow grows a window around its scroll area's
 * content. keepWindowOnScreen combines availableScreenArea, windowFrameMargins and frameInsideArea
 * to move the outer frame, not the client area, inside the screen. storedWindowSize reads a saved
 * size and limits it to the primary screen. The functions share no state; each reads the widget or
 * the settings store when it is called.
 */
#include "core/windowplacement.h"

#include "core/settingdecls.h"
#include "core/settings.h"
#include "core/windowgeometry.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStyle>
#include <QWidget>
#include <QWindow>

QSize fitViewerWindow(QWidget *window, QScrollArea *area, const QSize &content,
                      const QSize &available, const QSize &current)
{
    // Without a window, an area or a positive content size, nothing is changed and the caller
    // keeps `current`.
    if (!window || !area || content.width() <= 0 || content.height() <= 0) return current;
    // The area's frame is counted on both sides of the content.
    const int frame = 2 * area->frameWidth();
    const int scrollBar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    const QSize fitted = viewerFitSize(content, available, frame, scrollBar);
    if (fitted == current) return current;
    // A temporary minimum makes adjustSize grow the window until the area fits the content.
    area->setMinimumSize(fitted);
    window->adjustSize();
    // Let the user shrink the window again.
    area->setMinimumSize(0, 0);
    // A hidden window gives an invalid size, so the caller does not take the fitted size as
    // applied.
    return window->isVisible() ? fitted : QSize();
}

QMargins windowFrameMargins(const QWidget *window)
{
    QMargins frame;
    if (window && window->windowHandle()) frame = window->windowHandle()->frameMargins();
    // Before the window manager frames the window its margins are null, so the style estimates
    // them: an edge of 4 and a title of 20 give margins 4, 24, 4, 4.
    if (frame.isNull() && window) {
        const int edge =
            window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
        const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
        frame = QMargins(edge, title + edge, edge, edge);
    }
    return frame;
}

QRect availableScreenArea(const QWidget *window)
{
    const QScreen *screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void keepWindowOnScreen(QWidget *window, const QPoint &frameTopLeft)
{
    if (!window || !window->isWindow()) return;
    const QRect area = availableScreenArea(window);
    if (area.isEmpty()) return;
    const QMargins frame = windowFrameMargins(window);
    const QSize outer = window->size().grownBy(frame);
    // The frame's outer rectangle, client size plus margins, is what must lie inside the area.
    const QRect placed = frameInsideArea(QRect(frameTopLeft, outer), area);
    if (placed.size() != outer) {
        // Never below the window's own minimum: the frame then starts at the area's edge.
        const QSize inner = placed.size().shrunkBy(frame).expandedTo(window->minimumSize());
        window->resize(inner);
    }
    // A window without WA_Moved has never been placed explicitly, so it is moved even when its
    // frame already sits at the target.
    if (placed.topLeft() != window->frameGeometry().topLeft()
        || !window->testAttribute(Qt::WA_Moved))
        window->move(placed.topLeft());
}

void keepWindowOnScreen(QWidget *window)
{
    if (window) keepWindowOnScreen(window, window->frameGeometry().topLeft());
}

QSize storedWindowSize(const QString &widthKey, const QString &heightKey, const QSize &def)
{
    QSize limit(WINDOW_EXTENT_MAX, WINDOW_EXTENT_MAX);
    // The screen limit applies only in a GUI application; a core-only process keeps the fixed
    // maximum.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            limit = limit.boundedTo(screen->availableGeometry().size());
    const QSettings settings;
    // qMax keeps each range at least 1 wide when the screen reports an empty area.
    return {settingSize(settings, widthKey, def.width(), 1, qMax(1, limit.width())),
            settingSize(settings, heightKey, def.height(), 1, qMax(1, limit.height()))};
}

QSize storedWindowSize(const IntSetting &width, const IntSetting &height)
{
    // Only the bare keys are passed on, so settings with a group are not supported here.
    Q_ASSERT(width.group.isEmpty() && height.group.isEmpty());
    return storedWindowSize(width.key, height.key, QSize(width.def, height.def));
}
