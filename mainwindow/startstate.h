// The main window's state at start-up: its folder, its size, the editor's start-up
// text, and the recent-files list it keeps.
#pragma once

#include <QMargins>
#include <QSize>
#include <QString>
#include <QStringList>

// A start folder that is no place for user files becomes the home folder.
bool isUnsuitableStartDir(const QString &path);

// Default main-window size (client area) for the layout, capped so that the window
// with its frame and title (`frame`) fits the available screen size (an invalid size
// means no screen).
QSize defaultMainWindowSize(bool docked, const QSize &available, const QMargins &frame = QMargins());

// The editor's start-up text: one comment line asking for a citation.
const QString &citeMe();
// Editor style sheet while the buffer shows the start-up text.
const QString &bannerStyle();

constexpr int MAX_RECENT = 5;
// The recent list after an update: unreadable files dropped, `path` in front when new,
// at most MAX_RECENT entries.
QStringList updatedRecentList(const QStringList &stored, const QString &path);
