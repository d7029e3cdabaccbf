// The key sequences of the main window's actions, and shortcuts scoped to a view.
#pragma once

#include <QKeySequence>
#include <QList>

class QAction;
class QWidget;

// Key sequences of the main window's actions; views must not reuse them.
extern QList<QKeySequence> mainwindow_shortcuts;
void setMainWindowShortcuts(const QList<QKeySequence> &shortcuts);
bool isMainWindowShortcut(const QKeySequence &seq);
// Gives the action the shortcut, active only while the focus is inside the widget.
void scopeShortcut(QWidget *widget, QAction *action, const QKeySequence &seq);
