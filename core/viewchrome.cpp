/*
 * Window and view chrome: window flags, the program icon, a view's own menu bar that follows
 * dockedLayout, and icon-only tool buttons, where toolButtonSize gives a square size that
 * styleToolButtons pins buttons to.
 */
#include "core/viewchrome.h"

#include "core/constants.h"
#include "core/layoutmode.h"

#include <QAbstractButton>
#include <QMenuBar>
#include <QPushButton>
#include <QWidget>

namespace {
constexpr int TOOL_ICON_SIZE = 24;
constexpr int TOOL_BUTTON_MARGIN = 6;
} // namespace

void applyWindowFlags(QWidget *widget)
{
    if (!widget) return;
    Qt::WindowFlags flags = widget->windowFlags();
    flags &= ~Qt::WindowFlags(0x1 | 0x2);
    flags &= ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // CustomizeWindowHint lets the remaining hints decide the title-bar buttons, so clearing
    // minimise and maximise takes effect.
    flags |= Qt::CustomizeWindowHint;
    // Changing the flags of a window hides it; a shown widget must be shown again.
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
    // The bar is placed by hand across the top of the contents at its preferred height; no layout
    // moves it after a resize.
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
        // Equal minimum and maximum keep layouts from stretching the button; icons are drawn 24
        // pixels square.
        button->setMaximumSize(size);
        button->setIconSize(QSize(TOOL_ICON_SIZE, TOOL_ICON_SIZE));
    }
}

void setProgramIcon(QWidget *window)
{
    window->setWindowIcon(QIcon(Cfg::MAIN_ICON));
}

void setViewChrome(QWidget *view, const QSize &minimum)
{
    setProgramIcon(view);
    if (!dockedLayout()) view->setMinimumSize(minimum);
}
