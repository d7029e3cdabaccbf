/*
 * Window helpers around shared globals: the two fonts, the forced layout, the main window's
 * shortcuts and the exec and exit hooks of a relaunch. dockedLayout takes a forced choice before
 * the stored setting; the font, size and screen helpers read the store through its range-checked
 * readers. relaunchApplication runs every registered cleanup, syncs the settings and replaces the
 * process, and relaunchOrExit shows an error and exits only when that exec comes back.
 */
#include "core/windowhelpers.h"

#include "core/constants.h"
#include "core/messages.h"
#include "core/settingdecls.h"
#include "core/settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStyle>
#include <QStyleHints>
#include <QTextDocument>
#include <QWindow>

#include <cstdlib>
#include <unistd.h>

// Null until assigned; monoFontFromSettings then uses the system fixed-width font.
std::unique_ptr<QFont> GUI_MONOFONT;
std::unique_ptr<QFont> GUI_ALLFONT;

// -1 means no forced layout; forceLayout sets 0 or 1, and any other value leaves dockedLayout
// reading the store.
int forcedlayout = -1;
QList<QKeySequence> mainwindow_shortcuts;

// Held in globals so the exec and the exit can be swapped out; execv returns only when it fails,
// with -1.
RelaunchExecFunc relaunchExec = [](const char *path, char *const argv[]) {
    return ::execv(path, argv);
};
RelaunchExitFunc relaunchExit = [](int status) { std::exit(status); };

namespace {
constexpr int TOOL_ICON_SIZE = 24;
constexpr int TOOL_BUTTON_MARGIN = 6;
} // namespace

void forceLayout(bool docked)
{
    forcedlayout = docked ? 1 : 0;
}

bool dockedLayout()
{
    // Unforced, the stored Decl::DOCKED is read from a fresh QSettings on every call.
    if (forcedlayout == 0 || forcedlayout == 1) return forcedlayout == 1;
    return readSetting(QSettings(), Decl::DOCKED);
}

void setMainWindowShortcuts(const QList<QKeySequence> &shortcuts)
{
    mainwindow_shortcuts = shortcuts;
}

bool isMainWindowShortcut(const QKeySequence &seq)
{
    if (seq.isEmpty()) return false;
    return mainwindow_shortcuts.contains(seq);
}

void scopeShortcut(QWidget *widget, QAction *action, const QKeySequence &seq)
{
    if (!widget || !action) return;
    action->setShortcut(seq);
    // With WidgetWithChildrenShortcut the action must belong to the widget, or its key never
    // fires.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    widget->addAction(action);
}

void applyWindowFlags(QWidget *widget)
{
    if (!widget) return;
    Qt::WindowFlags flags = widget->windowFlags();
    flags &= ~Qt::WindowFlags(0x1 | 0x2);
    flags &= ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    flags |= Qt::CustomizeWindowHint;
    widget->setWindowFlags(flags);
}

bool installViewMenuBar(QMenuBar *bar, QMenu *menu, const QList<QMenu *> &menus)
{
    if (!bar) return false;
    if (dockedLayout()) {
        // The main window shows the view's menus in the docked layout.
        bar->setNativeMenuBar(false);
        bar->hide();
        return false;
    }
    if (menu) bar->addMenu(menu);
    for (QMenu *m : menus)
        if (m) bar->addMenu(m);
    return true;
}

void layoutViewMenuBar(QWidget *view, QMenuBar *bar)
{
    if (!view || !bar || bar->isHidden()) return;
    const QRect area = view->contentsRect();
    bar->setGeometry(area.left(), area.top(), area.width(), bar->sizeHint().height());
}

void retireViewMenuBar(QMenuBar *bar)
{
    if (!bar) return;
    bar->setNativeMenuBar(false);
    bar->hide();
}

QPushButton *makeToolButton(const QString &icon, const QString &tip, const QString &name,
                            bool checkable)
{
    auto *button = new QPushButton(QIcon(icon), QString());
    button->setToolTip(tip);
    if (!name.isEmpty()) button->setObjectName(name);
    button->setCheckable(checkable);
    return button;
}

QSize toolButtonSize(const QAbstractButton *button)
{
    const int h = button ? button->minimumSizeHint().height() : 0;
    // A square of the button's minimum height plus 6 pixels; a null button gives 6 by 6.
    return {h + TOOL_BUTTON_MARGIN, h + TOOL_BUTTON_MARGIN};
}

void styleToolButtons(const QSize &size, std::initializer_list<QAbstractButton *> buttons)
{
    for (QAbstractButton *button : buttons) {
        if (!button) continue;
        button->setMinimumSize(size);
        button->setMaximumSize(size);
        button->setIconSize(QSize(TOOL_ICON_SIZE, TOOL_ICON_SIZE));
    }
}

QSize viewerFitSize(const QSize &content, const QSize &available, int frame, int scrollBar)
{
    const int w = content.width() + frame;
    const int h = content.height() + frame;
    const int availW = qMax(0, available.width());
    const int availH = qMax(0, available.height());
    if (h > availH) return {qMin(w + scrollBar, availW), availH};
    // Too wide only: content 1500x400, frame 2, scroll bar 16, available 1000x900 gives 1000x418,
    // the horizontal bar's height added.
    if (w > availW) return {availW, qMin(h + scrollBar, availH)};
    return {w, h};
}

QSize fitViewerWindow(QWidget *window, QScrollArea *area, const QSize &content,
                      const QSize &available, const QSize &current)
{
    // A missing widget or empty content leaves nothing to fit, and the caller's current size comes
    // back.
    if (!window || !area || content.width() <= 0 || content.height() <= 0) return current;
    const int frame = 2 * area->frameWidth();
    const int scrollBar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    const QSize fitted = viewerFitSize(content, available, frame, scrollBar);
    if (fitted == current) return current;
    // The minimum makes adjustSize grow the window around the area at the fitted size; clearing it
    // afterwards leaves the window at that size.
    area->setMinimumSize(fitted);
    window->adjustSize();
    // Let the user shrink the window again.
    area->setMinimumSize(0, 0);
    return window->isVisible() ? fitted : QSize();
}

QRect frameInsideArea(const QRect &frame, const QRect &area)
{
    if (area.isEmpty()) return frame;
    const QSize size = frame.size().boundedTo(area.size());
    // right() is inclusive, so right() + 1 - width is the last left edge that keeps the frame
    // inside: an area 1920 wide from 0 and a frame 800 wide give at most 1120.
    const int x = qBound(area.left(), frame.left(), area.right() + 1 - size.width());
    const int y = qBound(area.top(), frame.top(), area.bottom() + 1 - size.height());
    return {QPoint(x, y), size};
}

QPoint cascadePosition(const QRect &area, const QPoint &origin, const QSize &frameSize, int index, int step)
{
    const int s = qMax(1, step);
    // Example: area from 0 and 1080 high, frame 600 high, origin y 100, step 40: room 380, so 10
    // frames per column; a negative room still gives one.
    const int room = area.bottom() + 1 - frameSize.height() - origin.y();
    // How many steps fit below the origin before a frame would leave the area.
    const int perColumn = qMax(1, room / s + 1);
    // A negative index counts as the first frame.
    const int column = qMax(0, index) / perColumn;
    const int row = qMax(0, index) % perColumn;
    const QPoint wanted(origin.x() + (row + column) * s, origin.y() + row * s);
    return frameInsideArea(QRect(wanted, frameSize), area).topLeft();
}

QMargins windowFrameMargins(const QWidget *window)
{
    QMargins frame;
    if (window && window->windowHandle()) frame = window->windowHandle()->frameMargins();
    // When there is no handle or it reports no margins, the style's sub-window frame width and
    // title bar height give an estimate, the title bar added at the top.
    if (frame.isNull() && window) {
        const int edge = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
        const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
        frame = QMargins(edge, title + edge, edge, edge);
    }
    return frame;
}

QRect availableScreenArea(const QWidget *window)
{
    // The window's own screen, else the primary one; with no screen an empty rectangle, which
    // keepWindowOnScreen takes as nothing to do.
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
    // The area limits the whole frame, so the client size is grown by the margins first.
    const QSize outer = window->size().grownBy(frame);
    const QRect placed = frameInsideArea(QRect(frameTopLeft, outer), area);
    if (placed.size() != outer) {
        // Never below the window's own minimum: the frame then starts at the area's edge.
        const QSize inner = placed.size().shrunkBy(frame).expandedTo(window->minimumSize());
        window->resize(inner);
    }
    // Also moved when WA_Moved is unset, so a window that was never placed explicitly gets this
    // place and not one the window system picks.
    if (placed.topLeft() != window->frameGeometry().topLeft() || !window->testAttribute(Qt::WA_Moved))
        window->move(placed.topLeft());
}

void keepWindowOnScreen(QWidget *window)
{
    if (window) keepWindowOnScreen(window, window->frameGeometry().topLeft());
}

void setProgramIcon(QWidget *window)
{
    // The window must not be null: it is used without a check.
    window->setWindowIcon(QIcon(Cfg::MAIN_ICON));
}

void setViewChrome(QWidget *view, const QSize &minimum)
{
    setProgramIcon(view);
    if (!dockedLayout()) view->setMinimumSize(minimum);
}

QFont monoFontFromSettings()
{
    // Family and size default to what the configured or system fixed font resolves to on this
    // machine, through QFontInfo, not to the requested values.
    const QFont base = GUI_MONOFONT ? *GUI_MONOFONT : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontInfo matched(base);
    QSettings settings;
    QFont font;
    const QString family = settingString(settings, Keys::MONOFAMILY, matched.family());
    // A stored empty family falls back like a missing one.
    font.setFamily(family.isEmpty() ? matched.family() : family);
    // A damaged, zero or negative size gives the matched point size; other sizes are held within 4
    // to 72 points.
    font.setPointSize(settingSize(settings, Keys::MONOSIZE, matched.pointSize(), FONT_SIZE_MIN, FONT_SIZE_MAX));
    font.setStyleHint(base.styleHint(), QFont::PreferDefault);
    font.setFixedPitch(true);
    return font;
}

QSize storedWindowSize(const QString &widthKey, const QString &heightKey, const QSize &def)
{
    // The stored size is capped at 16384 pixels and, when a GUI application has a primary screen,
    // at that screen's available size.
    QSize limit(WINDOW_EXTENT_MAX, WINDOW_EXTENT_MAX);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            limit = limit.boundedTo(screen->availableGeometry().size());
    const QSettings settings;
    // qMax(1, ...) keeps the range valid when a screen reports no size; a stored width of 3000 on
    // a 1920 by 1040 area gives 1920.
    return {settingSize(settings, widthKey, def.width(), 1, qMax(1, limit.width())),
            settingSize(settings, heightKey, def.height(), 1, qMax(1, limit.height()))};
}

QSize storedWindowSize(const IntSetting &width, const IntSetting &height)
{
    // Only top-level declarations: their keys are read without a group, which debug builds assert
    // is empty.
    Q_ASSERT(width.group.isEmpty() && height.group.isEmpty());
    return storedWindowSize(width.key, height.key, QSize(width.def, height.def));
}

void reassertMonoFont(QTextDocument *doc)
{
    if (!doc) return;
    const QFont font = monoFontFromSettings();
    if (doc->defaultFont() != font) doc->setDefaultFont(font);
}

bool isLightTheme()
{
    // The toolkit's colour-scheme hint needs a newer toolkit; compare the palette.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return true;
    const QPalette palette = QGuiApplication::palette();
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    return text.black() > window.black();
}

QImage grayscaleImage(const QImage &image)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb p = line[x];
            const int g = (11 * qRed(p) + 16 * qGreen(p) + 5 * qBlue(p)) / 32;
            const int v = static_cast<int>((g - 145) * 0.4 + 145 + 0.5);
            line[x] = qRgba(v, v, v, qAlpha(p));
        }
    }
    return result;
}

QPixmap grayscalePixmap(const QPixmap &pixmap)
{
    return QPixmap::fromImage(grayscaleImage(pixmap.toImage()));
}

namespace {

QList<QPair<const void *, std::function<void()>>> &relaunchCleanups()
{
    // A function-local static is built on first use, so registering works whatever the order of
    // global initialisation.
    static QList<QPair<const void *, std::function<void()>>> cleanups;
    return cleanups;
}

} // namespace

void openUrlOrWarn(QWidget *parent, const QUrl &url)
{
    if (QDesktopServices::openUrl(url)) return;
    // The address stays selectable, and one button puts it on the clipboard, so that
    // it can be pasted into a browser by hand.
    const QString address = url.toString();
    QMessageBox box(parent);
    box.setWindowTitle("VARNOK-GUI Warning");
    box.setText("Cannot open a web browser for the address:");
    // Escaped so that characters such as & or < in the address show as they are in the rich-text
    // paragraph.
    box.setInformativeText(QString("<p>%1</p>").arg(address.toHtmlEscaped()));
    setDialogIcons(box, ":/icons/warning.svg");
    QAbstractButton *copy = box.addButton("Copy Address", QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    // Found by the toolkit's internal object name of the informative label; when it is not found
    // the text stays unselectable.
    if (auto *label = box.findChild<QLabel *>("qt_msgbox_informativelabel"))
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
    if (box.clickedButton() == copy) QGuiApplication::clipboard()->setText(address);
}

void setRelaunchCleanup(const void *owner, std::function<void()> cleanup)
{
    auto &cleanups = relaunchCleanups();
    // One cleanup per owner: registering again replaces it and moves it to the end, and an empty
    // function only removes it.
    cleanups.removeIf([owner](const auto &entry) { return entry.first == owner; });
    if (cleanup) cleanups.append({owner, std::move(cleanup)});
}

void relaunchApplication(const QString &inputFile)
{
    // Cleanups run in registration order and before the settings are flushed, so whatever they
    // write to the store is saved.
    for (const auto &entry : relaunchCleanups()) entry.second();
    QSettings().sync();
    const QByteArray path = QCoreApplication::applicationFilePath().toUtf8();
    const QStringList args = QCoreApplication::arguments();
    const QByteArray argv0 = args.isEmpty() ? path : args.first().toLocal8Bit();
    // The new process starts without options; an absolute input path cannot be taken
    // for one.
    const QByteArray file = QFile::encodeName(QFileInfo(inputFile).absoluteFilePath());
    // The last entry stays null as the terminator; without an input file the second is null too
    // and the new process gets only argv[0].
    char *argv[] = {const_cast<char *>(argv0.constData()), nullptr, nullptr};
    if (!inputFile.isEmpty()) argv[1] = const_cast<char *>(file.constData());
    // With execv a success replaces this process and never returns; a failure returns here and the
    // function ends.
    relaunchExec(path.constData(), argv);
}

void relaunchOrExit(QWidget *parent, const QString &inputFile)
{
    // Getting past this call means the exec failed.
    relaunchApplication(inputFile);
    critical(parent, "VARNOK-GUI Error", "Relaunching VARNOK-GUI failed.",
             "The changed settings have been saved and take effect when VARNOK-GUI is started "
             "again. Click on 'Close' to exit.");
    relaunchExit(1);
}
