// Layout mode, application fonts, shortcut registry, view-window helpers and the
// relaunch of the program.
#pragma once

#include <functional>

#include <QUrl>

#include <QAction>
#include <QFont>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QMargins>
#include <QMenu>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <initializer_list>
#include <memory>

class QAbstractButton;
class QImage;
class QMenuBar;
class QPixmap;
class QPushButton;
class QScrollArea;
class QTextDocument;
class QWidget;
struct IntSetting;

// The application fonts; created by the program entry, deleted at exit. Null before.
extern std::unique_ptr<QFont> GUI_MONOFONT;
extern std::unique_ptr<QFont> GUI_ALLFONT;

// Layout forced by the command line: -1 not forced, 0 individual windows, 1 docked.
extern int forcedlayout;
void forceLayout(bool docked);
// The forced layout, else the "docked" setting read anew on every call.
bool dockedLayout();

// Key sequences of the main window's actions; views must not reuse them.
extern QList<QKeySequence> mainwindow_shortcuts;
void setMainWindowShortcuts(const QList<QKeySequence> &shortcuts);
bool isMainWindowShortcut(const QKeySequence &seq);
// Gives the action the shortcut, active only while the focus is inside the widget.
void scopeShortcut(QWidget *widget, QAction *action, const QKeySequence &seq);

// Plain top-level window without minimise and maximise buttons.
void applyWindowFlags(QWidget *widget);

// Fills a view's own menu bar unless the docked layout shows the menus instead;
// true when the bar is in use.
bool installViewMenuBar(QMenuBar *bar, QMenu *menu, const QList<QMenu *> &menus);
// Places a visible menu bar across the top of the view's contents.
void layoutViewMenuBar(QWidget *view, QMenuBar *bar);
void retireViewMenuBar(QMenuBar *bar);

// A tool button: an icon without text, with its tip; named `name` when one is given.
QPushButton *makeToolButton(const QString &icon, const QString &tip,
                            const QString &name = QString(), bool checkable = false);
QSize toolButtonSize(const QAbstractButton *button);
void styleToolButtons(const QSize &size, std::initializer_list<QAbstractButton *> buttons);

// Window content size that shows `content` within `available`, with room for the
// scroll bar that is needed.
QSize viewerFitSize(const QSize &content, const QSize &available, int frame, int scrollBar);
// Fits the window around its scroll area; the new size when the window is visible,
// an invalid size when it is hidden, `current` when nothing changed.
QSize fitViewerWindow(QWidget *window, QScrollArea *area, const QSize &content,
                      const QSize &available, const QSize &current);

// The frame rectangle moved into `area` and, where it is larger, cut to it; a window
// placed there is wholly on the screen.
QRect frameInsideArea(const QRect &frame, const QRect &area);
// The frame's top-left of the `index`-th of a cascade that starts at `origin` and
// steps `step` pixels down and right, inside `area`: a step that would push a frame
// of `frameSize` out of the area starts a new column at the area's top.
QPoint cascadePosition(const QRect &area, const QPoint &origin, const QSize &frameSize, int index, int step);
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
// The program's icon on a window, dialog or message box.
void setProgramIcon(QWidget *window);
// An output view: the program's icon and, as an individual window, at least `minimum`
// (in the combined layout its panel decides the size).
void setViewChrome(QWidget *view, const QSize &minimum = QSize(400, 300));

// The monospace font of the settings, falling back to the matched GUI_MONOFONT.
QFont monoFontFromSettings();
// A window size from the store: a damaged or non-positive extent gives the default,
// one larger than the primary screen's available area is cut to it.
QSize storedWindowSize(const QString &widthKey, const QString &heightKey, const QSize &def);
// The same for declared sizes: their defaults, and the window's own rule above in
// place of the preferences' range (a window stores the size it had when it closed).
QSize storedWindowSize(const IntSetting &width, const IntSetting &height);
void reassertMonoFont(QTextDocument *doc);

bool isLightTheme();
QImage grayscaleImage(const QImage &image);
QPixmap grayscalePixmap(const QPixmap &pixmap);

// Replaces the process by a fresh start of the program (settings synced first),
// without options and with the input file as its only argument when one is given;
// returns only on failure.
void relaunchApplication(const QString &inputFile = QString());
// Hands the address to the desktop's browser; when none takes it, says so in a
// warning box that shows the address, so that a click never does nothing.
void openUrlOrWarn(QWidget *parent, const QUrl &url);

// Registers (or, with an empty function, removes) what `owner` must undo before the
// process image is replaced: relaunchApplication runs every cleanup first, so that the
// new program does not start with standard output on a capture pipe that dies with
// this process.
void setRelaunchCleanup(const void *owner, std::function<void()> cleanup);
// Relaunches, or shows an error box and exits with status 1 (returns only when a
// test replaced the exit).
void relaunchOrExit(QWidget *parent, const QString &inputFile = QString());
// Seams for tests: the process-image replacement (execv by default) and the exit
// used by relaunchOrExit (std::exit by default; a replacement must not return).
using RelaunchExecFunc = int (*)(const char *path, char *const argv[]);
using RelaunchExitFunc = void (*)(int status);
extern RelaunchExecFunc relaunchExec;
extern RelaunchExitFunc relaunchExit;

// Adds an action with text and optional icon to the menu, connected to a member slot.
template <class Receiver, class Slot>
QAction *addMenuAction(QMenu *menu, const QString &text, const QString &iconPath,
                       Receiver *receiver, Slot slot)
{
    auto *action = menu->addAction(text);
    if (!iconPath.isEmpty()) action->setIcon(QIcon(iconPath));
    QObject::connect(action, &QAction::triggered, receiver, slot);
    return action;
}
