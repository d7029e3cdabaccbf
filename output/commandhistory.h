// The command window's history as stored, without a window.
#pragma once

#include <QStringList>

// The stored command history merged with the commands a window added since it read
// it: another window may have saved in between. A command added here moves to the end;
// the newest `cap` entries are kept.
QStringList mergeCommandHistory(const QStringList &stored, const QStringList &added, int cap);
