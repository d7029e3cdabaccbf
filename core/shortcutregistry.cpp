/*
 * Holds the main window's key sequences in one global that setMainWindowShortcuts replaces whole,
 * and binds view actions to keys that act only inside that view.
 */
#include "core/shortcutregistry.h"

#include <QAction>
#include <QWidget>

QList<QKeySequence> mainwindow_shortcuts;

void setMainWindowShortcuts(const QList<QKeySequence> &shortcuts)
{
    mainwindow_shortcuts = shortcuts;
}

bool isMainWindowShortcut(const QKeySequence &seq)
{
    // An empty sequence is never reported as taken, even if the list holds one.
    if (seq.isEmpty()) return false;
    return mainwindow_shortcuts.contains(seq);
}

void scopeShortcut(QWidget *widget, QAction *action, const QKeySequence &seq)
{
    if (!widget || !action) return;
    action->setShortcut(seq);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    widget->addAction(action);
}
