// Small painters that turn colours into icons for the colour-map chooser and the
// colour dialogs. They need a running GUI application.
#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>

#include <utility>

// 48 x 48 horizontal gradient, one stop per entry (positions limited to 0..1); a
// null icon for an empty list.
QIcon gradient_icon(const QList<std::pair<double, QColor>> &stops);
// 48 x 48 with one full-height stripe of 48 / n pixels per colour from the left;
// columns left over stay transparent. Null unless 1 to 24 colours are given.
QIcon sequence_icon(const QList<QColor> &colours);
// 24 x 24 filled with the colour.
QPixmap color_icon(const QColor &colour);
