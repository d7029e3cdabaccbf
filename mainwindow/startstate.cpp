/*
 * Works out the main window's start-up state: a start folder is rejected when it is the root or
 * its path contains AppData or System32 (any case), the default size is capped to the screen, the
 * start-up text and banner style are built once as function-local statics, and the recent list is
 * rebuilt.
 */
#include "mainwindow/startstate.h"

#include <QFileInfo>

bool isUnsuitableStartDir(const QString &path)
{
    return path == QLatin1String("/") || path.contains(QLatin1String("AppData"), Qt::CaseInsensitive)
           || path.contains(QLatin1String("System32"), Qt::CaseInsensitive);
}

QSize defaultMainWindowSize(bool docked, const QSize &available, const QMargins &frame)
{
    // Docked on a 1920x1080 screen with frame (8,31,8,8): the available area shrinks to 1904x1041,
    // so 2048x1024 is capped to 1904x1024.
    QSize size = docked ? QSize(2048, 1024) : QSize(1024, 512);
    // The frame and title bar come on top of the client area: without them subtracted
    // the status bar ends below the screen.
    if (available.isValid()) size = size.boundedTo(available.shrunkBy(frame).expandedTo(QSize(1, 1)));
    return size;
}

const QString &citeMe()
{
    static const QString text = QStringLiteral(
        "# When using VARNOK-GUI in your project, please cite: https://varnok-gui.example/cite\n");
    return text;
}

const QString &bannerStyle()
{
    static const QString style = QStringLiteral(
        "CodeEditor {background-position: center center; padding: 0px; background-repeat: "
        "no-repeat; background-image: url(:/icons/varnok-gui-banner.png);}");
    return style;
}

QStringList updatedRecentList(const QStringList &stored, const QString &path)
{
    QStringList list;
    for (const QString &file : stored)
        if (QFileInfo(file).isReadable()) list.append(file);
    // A path already listed keeps its place instead of moving to the front, and an empty path only
    // prunes unreadable entries; the trim then drops entries from the end.
    if (!path.isEmpty() && !list.contains(path)) list.prepend(path);
    while (list.size() > MAX_RECENT) list.removeLast();
    return list;
}
