// The chrome of the program's windows and views: window flags, the program's icon, a
// view's own menu bar, tool buttons and menu actions.
#pragma once

#include <QAction>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QSize>
#include <QString>

#include <initializer_list>

class QAbstractButton;
class QMenuBar;
class QPushButton;
class QWidget;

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

// The program's icon on a window, dialog or message box.
void setProgramIcon(QWidget *window);
// An output view: the program's icon and, as an individual window, at least `minimum`
// (in the combined layout its panel decides the size).
void setViewChrome(QWidget *view, const QSize &minimum = QSize(400, 300));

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
