// The colour-map row shared by the atom and the bond lines of the atoms and bonds
// dialog: "Map: " with a choice of the named maps, "Min: " and "Max: " with the
// limits of the mapped range.
#pragma once

#include <QString>

class QComboBox;
class QGridLayout;
class QLineEdit;
class QValidator;

struct ColorMapRow {
    QComboBox *map = nullptr;
    QLineEdit *min = nullptr;
    QLineEdit *max = nullptr;
};

// Fills columns 1 to 6 of `row`; `column` ends at 7. The combo box is named
// `objectName` and opens on `currentMap` (the first map when there is no such map).
ColorMapRow addColorMapRow(QGridLayout *layout, int row, int &column, const QString &objectName,
                           const QString &currentMap, const QString &minText, const QString &maxText,
                           QValidator *validator);
