/*
 * Arranges the program's views either as docks around the main window or as separate top-level
 * windows, chosen once by the layout mode. Six fixed slots each hold one view. In docked mode
 * every slot gets its dock up front, and extra views get auxiliary docks tabbed beside a slot's
 * dock. presenter returns the dock or the bare view, so show, hide and raise act on whatever the
 * user sees. Dock sizes are kept as shares of the main window's width and height: user resizes
 * update them in eventFilter, a deferred applySplit and main-window resizes apply them again, and
 * saveState stores them. The suppressActivation flag stops visibility changes made by code from
 * taking the keyboard focus.
 */
#include "mainwindow/windowlayout.h"

#include "core/constants.h"
#include "core/settings.h"
#include "core/shortcutregistry.h"
#include "core/windowgeometry.h"
#include "core/windowplacement.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QSettings>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>

namespace {

// These object names let updateDockChrome find a dock's two title bars with findChild and swap
// them.
const QString EMPTY_TITLE_NAME = QStringLiteral("dockEmptyTitle");
const QString TAB_TITLE_NAME = QStringLiteral("dockTabTitle");

// The entries are indexed by the ViewSlot value, so their order must match the enum. The titles
// also form the dock object names that restoreState matches on, so renaming a title loses that
// dock's saved arrangement.
const char *const SLOT_TITLES[VIEW_SLOT_COUNT] = {"Output",    "Charts",   "Image",
                                                  "Slide Show", "Variables", "Commands"};

// Marks a view window the individual layout has placed once; later shows keep its place.
const char *const PLACED_PROPERTY = "vgWindowPlaced";
// Offset between cascaded windows, in pixels.
constexpr int CASCADE_STEP = 32;

// Saved-state format version of the dock arrangement.
constexpr int DOCK_STATE_VERSION = 2;

// Assumes the enum values run from 0 to VIEW_SLOT_COUNT - 1, as the arrays indexed by it require.
int index(ViewSlot slot)
{
    return static_cast<int>(slot);
}

// Spaces are removed and the result is lowercased; for example, "Slide Show" becomes
// "dock_slideshow".
QString dockObjectName(const QString &title)
{
    QString name = title;
    name.remove(QLatin1Char(' '));
    return QStringLiteral("dock_") + name.toLower();
}

} // namespace

// Docks are made only in docked mode with a main window. Otherwise the docks stay null, and
// presenter returns the view itself.
WindowLayout::WindowLayout(QMainWindow *mainWindow, LayoutMode mode)
    : QObject(mainWindow), mainWindow(mainWindow), mode(mode)
{
    if (mode == LayoutMode::Docked && mainWindow) createDocks();
}

WindowLayout::~WindowLayout() = default;

// Shares are written only when they are positive, so an unset share does not overwrite a stored
// one.
void WindowLayout::saveState() const
{
    if (mode != LayoutMode::Docked || !mainWindow) return;
    QSettings settings;
    settings.setValue(Keys::DOCKSTATE, mainWindow->saveState(DOCK_STATE_VERSION));
    if (rightShare > 0) settings.setValue(Keys::DOCKSPLITH, rightShare);
    if (bottomShare > 0) settings.setValue(Keys::DOCKSPLITV, bottomShare);
}

void WindowLayout::createDocks()
{
    // Hiding docks and restoring state emit visibilityChanged; the guard stops those signals from
    // moving focus while the docks are being built.
    const QScopedValueRollback<bool> guard(suppressActivation, true);
    // The bottom corners go to the bottom area, so the bottom docks run the full width under the
    // right-hand docks.
    mainWindow->setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    mainWindow->setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
    mainWindow->setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::North);

    const ViewSlot order[] = {ViewSlot::Chart, ViewSlot::Image,     ViewSlot::Slides,
                              ViewSlot::Log,   ViewSlot::Variables, ViewSlot::Command};
    for (ViewSlot slot : order) {
        const QString title = QString::fromLatin1(SLOT_TITLES[index(slot)]);
        auto *dock = new QDockWidget(title, mainWindow);
        dock->setObjectName(dockObjectName(title));
        dock->setAllowedAreas(Qt::AllDockWidgetAreas);
        // Slot docks cannot be closed, moved or floated by the user; only code shows and hides
        // them.
        dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        makeDockChrome(dock, title);
        connectDockVisibility(dock);
        const bool right = slot == ViewSlot::Chart || slot == ViewSlot::Image || slot == ViewSlot::Slides;
        mainWindow->addDockWidget(right ? Qt::RightDockWidgetArea : Qt::BottomDockWidgetArea, dock);
        // Each dock stays hidden until a view is placed in it.
        dock->hide();
        docks[index(slot)] = dock;
    }
    // This builds two tab groups: Chart, Image and Slides on the right, and Log, Variables and
    // Command at the bottom.
    mainWindow->tabifyDockWidget(docks[index(ViewSlot::Chart)], docks[index(ViewSlot::Image)]);
    mainWindow->tabifyDockWidget(docks[index(ViewSlot::Image)], docks[index(ViewSlot::Slides)]);
    mainWindow->tabifyDockWidget(docks[index(ViewSlot::Log)], docks[index(ViewSlot::Variables)]);
    mainWindow->tabifyDockWidget(docks[index(ViewSlot::Variables)], docks[index(ViewSlot::Command)]);

    // The filters catch resizes, which update the shares, and closes, which are turned into hides.
    mainWindow->installEventFilter(this);
    for (QDockWidget *dock : docks) dock->installEventFilter(this);

    QSettings settings;
    settings.remove(Keys::DOCKSTATE_LEGACY);
    const QVariant stored = settings.value(Keys::DOCKSTATE);
    // A stored value of any other type is treated as no saved state.
    const QByteArray state = stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : QByteArray();
    if (!state.isEmpty() && mainWindow->restoreState(state, DOCK_STATE_VERSION)) {
        // restoreState can show docks that have no view yet; those are hidden again.
        for (QDockWidget *dock : docks)
            if (!dock->widget()) dock->hide();
    }
    // A share must leave room for the editor; anything else is a damaged setting.
    rightShare = settingDouble(settings, Keys::DOCKSPLITH, 0.5);
    // For example, a stored 1.3 or 0 falls back to 0.5.
    if (rightShare <= 0 || rightShare >= 1) rightShare = 0.5;
    bottomShare = settingDouble(settings, Keys::DOCKSPLITV, 0.25);
    if (bottomShare <= 0 || bottomShare >= 1) bottomShare = 0.25;
    scheduleSplit();
}

void WindowLayout::connectDockVisibility(QDockWidget *dock)
{
    // This fires for each visibility change, whatever caused it. Focus moves and viewActivated is
    // emitted only when the dock became visible outside a suppressed change and holds a view.
    connect(dock, &QDockWidget::visibilityChanged, this, [this, dock](bool visible) {
        updateDockChrome();
        if (visible && !suppressActivation && dock->widget()) {
            dock->widget()->setFocus(Qt::OtherFocusReason);
            emit viewActivated(dock->widget());
        }
    });
}

void WindowLayout::makeDockChrome(QDockWidget *dock, const QString &title)
{
    // Two title bars are made: an empty one, used while the dock is tabbed because the tab bar
    // already names it, and a tab-shaped label, used while it stands alone. The empty bar is set
    // first.
    auto *empty = new QWidget(dock);
    empty->setObjectName(EMPTY_TITLE_NAME);
    auto *emptyLayout = new QHBoxLayout(empty);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->setSpacing(0);

    auto *tab = new QWidget(dock);
    tab->setObjectName(TAB_TITLE_NAME);
    auto *tabLayout = new QHBoxLayout(tab);
    tabLayout->setContentsMargins(2, 2, 2, 0);
    tabLayout->setSpacing(0);
    auto *label = new QLabel(title, tab);
    label->setObjectName(QStringLiteral("dockTabTitleLabel"));
    label->setStyleSheet(QStringLiteral(
        "QLabel#dockTabTitleLabel {  border: 1px solid palette(dark);  border-bottom: none;  "
        "border-top-left-radius: 4px;  border-top-right-radius: 4px;  padding: 3px 12px;  "
        "background: palette(button);}"));
    tabLayout->addWidget(label);
    tabLayout->addStretch();
    tab->hide();

    dock->setTitleBarWidget(empty);
}

void WindowLayout::updateDockChrome()
{
    if (mode != LayoutMode::Docked || !mainWindow) return;
    QList<QDockWidget *> all;
    for (QDockWidget *dock : docks)
        if (dock) all.append(dock);
    all.append(auxDocks);
    for (QDockWidget *dock : all) {
        bool tabbed = false;
        // A dock counts as tabbed when any dock in its tab group is visible, since a tab bar then
        // shows the names.
        for (QDockWidget *other : mainWindow->tabifiedDockWidgets(dock))
            if (other->isVisible()) tabbed = true;
        auto *wanted = dock->findChild<QWidget *>(tabbed ? EMPTY_TITLE_NAME : TAB_TITLE_NAME,
                                                  Qt::FindDirectChildrenOnly);
        // Nothing changes when the wanted bar is missing or already in use.
        if (!wanted || dock->titleBarWidget() == wanted) continue;
        if (QWidget *current = dock->titleBarWidget()) current->hide();
        dock->setTitleBarWidget(wanted);
        wanted->show();
    }
}

void WindowLayout::place(ViewSlot slot, QWidget *view)
{
    const int i = index(slot);
    // Placing the same view again returns early, so its connections are not made twice.
    if (views[i] == view) return;
    const QScopedValueRollback<bool> guard(suppressActivation, true);
    // The old view's destroyed signal is disconnected so that its later deletion does not clear
    // the slot's new view.
    if (views[i]) disconnect(views[i], &QObject::destroyed, this, nullptr);
    views[i] = view;
    if (view) connect(view, &QObject::destroyed, this, &WindowLayout::forget);
    // A window that grows itself must not grow off the screen.
    if (view && mode == LayoutMode::Individual) view->installEventFilter(this);
    if (mode == LayoutMode::Docked && docks[i]) {
        if (view) {
            prepareDockedView(view);
            docks[i]->setWidget(view);
        } else {
            // A null view empties the dock and hides it.
            docks[i]->setWidget(nullptr);
            docks[i]->hide();
        }
        updateDockChrome();
        scheduleSplit();
    }
}

void WindowLayout::show(ViewSlot slot)
{
    QWidget *shown = presenter(slot);
    if (!shown) return;
    const QScopedValueRollback<bool> guard(suppressActivation, true);
    scheduleSplit();
    // Views shown by a run must not take the keyboard from the editor, where the
    // Stop shortcut is typed next; an explicit raise() activates them instead.
    if (shown->isWindow()) shown->setAttribute(Qt::WA_ShowWithoutActivating);
    // Only acts in individual mode; a window already placed is just kept on screen.
    placeWindow(shown);
    shown->show();
}

void WindowLayout::hide(ViewSlot slot)
{
    const QScopedValueRollback<bool> guard(suppressActivation, true);
    scheduleSplit();
    if (QWidget *shown = presenter(slot)) shown->hide();
}

void WindowLayout::setVisible(ViewSlot slot, bool visible)
{
    if (visible)
        show(slot);
    else
        hide(slot);
}

void WindowLayout::raise(ViewSlot slot)
{
    QWidget *shown = presenter(slot);
    if (!shown) return;
    {
        const QScopedValueRollback<bool> guard(suppressActivation, true);
        scheduleSplit();
        placeWindow(shown);
        shown->show();
    }
    const QScopedValueRollback<bool> guard(suppressActivation, false);
    shown->raise();
    if (shown->isWindow()) shown->activateWindow();
    // Focus goes to the view itself, even in docked mode where shown is the dock.
    views[index(slot)]->setFocus(Qt::OtherFocusReason);
    // In individual mode no signal is emitted here.
    if (mode == LayoutMode::Docked) emit viewActivated(views[index(slot)]);
}

bool WindowLayout::isVisible(ViewSlot slot) const
{
    QWidget *shown = presenter(slot);
    return shown && shown->isVisible();
}

bool WindowLayout::toggle(ViewSlot slot)
{
    // An empty slot returns false and changes nothing.
    QWidget *target = view(slot);
    if (!target) return false;
    bool result;
    // A docked view that is visible but does not hold focus, for example one behind another tab,
    // is raised rather than hidden. It returns true without storing the setting.
    if (mode == LayoutMode::Docked && isVisible(slot)) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || (focus != target && !target->isAncestorOf(focus))) {
            raise(slot);
            return true;
        }
    }
    if (isVisible(slot)) {
        hide(slot);
        result = false;
    } else {
        raise(slot);
        result = true;
    }
    // Only the Log and Chart visibility is remembered between sessions.
    if (slot == ViewSlot::Log) QSettings().setValue(Keys::VIEWLOG, result);
    if (slot == ViewSlot::Chart) QSettings().setValue(Keys::VIEWCHART, result);
    return result;
}

QWidget *WindowLayout::view(ViewSlot slot) const
{
    return views[index(slot)];
}

QWidget *WindowLayout::presenter(ViewSlot slot) const
{
    const int i = index(slot);
    // An empty slot has no presenter, even when its dock exists.
    if (!views[i]) return nullptr;
    if (docks[i]) return docks[i];
    return views[i];
}

QDockWidget *WindowLayout::dock(ViewSlot slot) const
{
    return docks[index(slot)];
}

// The object is only compared by address, since it is being destroyed. The slot is cleared and its
// dock hidden without taking focus.
void WindowLayout::forget(QObject *object)
{
    for (int i = 0; i < VIEW_SLOT_COUNT; ++i) {
        if (views[i] != object) continue;
        views[i] = nullptr;
        if (docks[i]) {
            const QScopedValueRollback<bool> guard(suppressActivation, true);
            docks[i]->hide();
        }
    }
}

void WindowLayout::addAuxiliaryView(QWidget *view, ViewSlot tabWith, const QString &title)
{
    if (!view) return;
    view->setAttribute(Qt::WA_DeleteOnClose);
    // Without docks the view is placed as its own window and kept on screen when it resizes.
    if (mode != LayoutMode::Docked || !mainWindow) {
        view->installEventFilter(this);
        placeWindow(view);
        view->show();
        return;
    }
    const QScopedValueRollback<bool> guard(suppressActivation, true);
    auto *dock = new QDockWidget(title, mainWindow);
    // The counter gives each auxiliary dock a distinct object name.
    dock->setObjectName(QStringLiteral("dock_aux_%1").arg(++auxCounter));
    dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    dock->setFeatures(QDockWidget::DockWidgetClosable);
    makeDockChrome(dock, title);
    mainWindow->addDockWidget(Qt::RightDockWidgetArea, dock);
    // The dock is tabbed with the slot's dock when that dock exists; otherwise it sits alone in
    // the right area.
    if (QDockWidget *sibling = docks[index(tabWith)]) mainWindow->tabifyDockWidget(sibling, dock);
    dock->setWidget(view);
    prepareDockedView(view);
    auxDocks.append(dock);
    dock->installEventFilter(this);
    scheduleSplit();
    connectDockVisibility(dock);
    // QPointer turns null if the dock is deleted first, so the handler below skips a dock that is
    // already gone.
    QPointer<QDockWidget> guarded(dock);
    connect(view, &QObject::destroyed, this, [this, guarded]() {
        if (!guarded) return;
        auxDocks.removeAll(guarded.data());
        guarded->deleteLater();
        scheduleSplit();
    });
    // The dock is raised in front of its tab siblings so that the new view is the one shown.
    dock->show();
    dock->raise();
    updateDockChrome();
    emit viewActivated(view);
}

// Areas are visited in the order right, bottom, left, top. Within an area, slot docks come first
// in slot order, then auxiliary docks in creation order. Only visible docks holding a view are
// listed.
QList<QDockWidget *> WindowLayout::orderedPanels() const
{
    QList<QDockWidget *> candidates;
    for (QDockWidget *dock : docks)
        if (dock) candidates.append(dock);
    candidates.append(auxDocks);
    QList<QDockWidget *> panels;
    if (!mainWindow) return panels;
    const Qt::DockWidgetArea areas[] = {Qt::RightDockWidgetArea, Qt::BottomDockWidgetArea,
                                        Qt::LeftDockWidgetArea, Qt::TopDockWidgetArea};
    for (Qt::DockWidgetArea area : areas)
        for (QDockWidget *dock : candidates)
            if (dock->isVisible() && dock->widget() && mainWindow->dockWidgetArea(dock) == area)
                panels.append(dock);
    return panels;
}

void WindowLayout::focusNextPane(bool forward)
{
    if (mode != LayoutMode::Docked || !mainWindow) return;
    const QList<QDockWidget *> panels = orderedPanels();
    const int n = panels.size();
    if (n == 0) return;
    QWidget *focus = QApplication::focusWidget();
    // Position 0 is the editor, and the panels are 1 to n. Focus outside every panel counts as 0.
    int current = 0;
    for (int i = 0; i < n && focus; ++i) {
        if (panels[i] == focus || panels[i]->isAncestorOf(focus)) {
            current = i + 1;
            break;
        }
    }
    // Going back adds n, which is -1 modulo n + 1. Example with n = 3: from 0 back gives 3, the
    // last panel; from 3 forward gives 4 % 4 = 0, the editor.
    const int next = (current + (forward ? 1 : n)) % (n + 1);
    if (next > 0) {
        QDockWidget *panel = panels[next - 1];
        panel->raise();
        panel->widget()->setFocus(Qt::OtherFocusReason);
    } else if (QWidget *central = mainWindow->centralWidget()) {
        central->setFocus(Qt::OtherFocusReason);
    }
}

// Shortcuts and actions in the view whose keys isMainWindowShortcut reports are disabled or
// cleared, so that inside a dock the main window's action takes those keys.
void WindowLayout::deferShortcutsToMainWindow(QWidget *view)
{
    if (!view) return;
    for (QShortcut *shortcut : view->findChildren<QShortcut *>())
        if (isMainWindowShortcut(shortcut->key())) shortcut->setEnabled(false);
    for (QAction *action : view->findChildren<QAction *>())
        if (!action->shortcut().isEmpty() && isMainWindowShortcut(action->shortcut()))
            action->setShortcut(QKeySequence());
}

void WindowLayout::prepareDockedView(QWidget *view)
{
    if (!view) return;
    view->installEventFilter(this);
    // The minimum size and layout constraint are cleared so the dock can shrink the view below its
    // own minimum.
    view->setMinimumSize(0, 0);
    if (QLayout *layout = view->layout()) layout->setSizeConstraint(QLayout::SetNoConstraint);
    deferShortcutsToMainWindow(view);
    // With click focus, Tab does not move into the view; focusNextPane and clicks do.
    view->setFocusPolicy(Qt::ClickFocus);
}

// Returns the first visible dock among the candidates, in the given order, or null.
QDockWidget *WindowLayout::sizingDock(std::initializer_list<ViewSlot> candidates) const
{
    for (ViewSlot slot : candidates) {
        QDockWidget *dock = docks[index(slot)];
        if (dock && dock->isVisible()) return dock;
    }
    return nullptr;
}

void WindowLayout::scheduleSplit()
{
    // splitPending folds many calls made in one pass into a single applySplit.
    if (mode != LayoutMode::Docked || !mainWindow || splitPending) return;
    splitPending = true;
    // A zero timeout runs the split after the current events, once the docks have settled. Using
    // mainWindow as the context drops the call if the main window is gone.
    QTimer::singleShot(0, mainWindow, [this]() { applySplit(); });
}

void WindowLayout::applySplit()
{
    splitPending = false;
    if (!mainWindow) return;
    // applyingSplit stops eventFilter from reading the resizes made here back as user shares.
    const QScopedValueRollback<bool> guard(applyingSplit, true);
    QDockWidget *right = sizingDock({ViewSlot::Chart, ViewSlot::Image, ViewSlot::Slides});
    if (!right) {
        // When no right-hand slot dock is visible, the first visible auxiliary dock is sized
        // instead.
        for (QDockWidget *dock : auxDocks) {
            if (dock->isVisible()) {
                right = dock;
                break;
            }
        }
    }
    QDockWidget *bottom = sizingDock({ViewSlot::Log, ViewSlot::Variables, ViewSlot::Command});
    if (right)
        mainWindow->resizeDocks({right}, {int(rightShare * mainWindow->width())}, Qt::Horizontal);
    if (bottom)
        mainWindow->resizeDocks({bottom}, {int(bottomShare * mainWindow->height())}, Qt::Vertical);
}

void WindowLayout::placeWindow(QWidget *window)
{
    if (mode != LayoutMode::Individual || !window || !window->isWindow() || window == mainWindow) return;
    // The flag stops the resizes caused by keeping the window on screen from reaching eventFilter
    // again.
    const QScopedValueRollback<bool> guard(keepingOnScreen, true);
    if (window->property(PLACED_PROPERTY).toBool()) {
        keepWindowOnScreen(window);
        return;
    }
    window->setProperty(PLACED_PROPERTY, true);
    // Uses the screen area of the main window when there is one, otherwise that of the window.
    const QRect area = availableScreenArea(mainWindow ? static_cast<QWidget *>(mainWindow) : window);
    // Below and right of the main window's corner, each new window one step further.
    const QPoint origin = (mainWindow && mainWindow->isVisible() ? mainWindow->frameGeometry().topLeft()
                                                                 : area.topLeft())
                          + QPoint(CASCADE_STEP, CASCADE_STEP);
    // The frame margins are added so the whole outer frame fits on screen, not only the client
    // area.
    const QSize outer = window->size().grownBy(windowFrameMargins(window));
    // cascadeCount grows with each newly placed window, so each one lands one step further down.
    keepWindowOnScreen(window, cascadePosition(area, origin, outer, cascadeCount++, CASCADE_STEP));
}

int WindowLayout::slotOfView(QObject *object) const
{
    for (int i = 0; i < VIEW_SLOT_COUNT; ++i)
        if (views[i] && views[i] == object) return i;
    return -1;
}

bool WindowLayout::eventFilter(QObject *watched, QEvent *event)
{
    const bool docked = mode == LayoutMode::Docked;
    // In individual mode, every watched visible top-level window that resizes is pulled back on
    // screen.
    if (event->type() == QEvent::Resize && !docked && !keepingOnScreen) {
        auto *window = qobject_cast<QWidget *>(watched);
        if (window && window->isWindow() && window->isVisible()) {
            const QScopedValueRollback<bool> guard(keepingOnScreen, true);
            keepWindowOnScreen(window);
        }
    } else if (event->type() == QEvent::Resize && docked && mainWindow && !splitPending) {
        if (!applyingSplit && mainWindow->isVisible() && watched != mainWindow) {
            auto *dock = qobject_cast<QDockWidget *>(watched);
            if (dock && !dock->isHidden()) {
                const int mw = mainWindow->width();
                const int mh = mainWindow->height();
                const bool bottomSlot = dock == docks[index(ViewSlot::Log)]
                                        || dock == docks[index(ViewSlot::Variables)]
                                        || dock == docks[index(ViewSlot::Command)];
                const bool rightSlot = dock == docks[index(ViewSlot::Chart)]
                                       || dock == docks[index(ViewSlot::Image)]
                                       || dock == docks[index(ViewSlot::Slides)];
                // For example, a 200-pixel-high bottom dock in an 800-pixel window gives a share
                // of 0.25.
                if (bottomSlot && dock->height() > 0 && mh > 0)
                    bottomShare = double(dock->height()) / mh;
                if (rightSlot && dock->width() > 0 && mw > 0)
                    rightShare = double(dock->width()) / mw;
                if (auxDocks.contains(dock) && dock->width() > 0 && mw > 0)
                    rightShare = double(dock->width()) / mw;
            }
        }
        // When the main window itself resizes, the docks are resized to the kept shares. The guard
        // stops those resizes from changing the shares. A first resize has an invalid old size and
        // is skipped.
        if (watched == mainWindow && mainWindow->isVisible()) {
            auto *resize = static_cast<QResizeEvent *>(event);
            const QScopedValueRollback<bool> guard(applyingSplit, true);
            const QSize old = resize->oldSize();
            const QSize now = resize->size();
            if (old.width() > 0 && old.width() != now.width()) {
                if (QDockWidget *right = sizingDock({ViewSlot::Chart, ViewSlot::Image, ViewSlot::Slides}))
                    mainWindow->resizeDocks({right}, {int(now.width() * rightShare)}, Qt::Horizontal);
            }
            if (old.height() > 0 && old.height() != now.height()) {
                if (QDockWidget *bottom = sizingDock({ViewSlot::Log, ViewSlot::Variables, ViewSlot::Command}))
                    mainWindow->resizeDocks({bottom}, {int(now.height() * bottomShare)}, Qt::Vertical);
            }
        }
    } else if (event->type() == QEvent::Close && docked) {
        // Closing a slot's view in docked mode is ignored and the slot is hidden instead, so the
        // view survives. Auxiliary views are in no slot and close normally.
        const int i = slotOfView(watched);
        if (i >= 0) {
            event->ignore();
            hide(static_cast<ViewSlot>(i));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
