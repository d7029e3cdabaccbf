// The "&Tutorials" menu: one submenu per collection, one entry per tutorial.
#pragma once

#include <QString>

#include <functional>

class QMenu;
class QWidget;

// "Tutorial  &9: title" up to 9, "Tutorial 1&0: title" from 10 on, so that the
// mnemonic is always one digit.
QString tutorialEntryText(int tutorial, const QString &title);
// Submenu title of collection `index` (from 0).
QString tutorialCollectionMenuText(int index);

// Builds the menu with `owner` as Qt parent of the menu and its entries; an entry calls
// `start` with the collection index (from 0) and the tutorial number (from 1).
QMenu *buildTutorialsMenu(QWidget *owner, const std::function<void(int, int)> &start);
