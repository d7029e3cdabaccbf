// Rows and fields shared by the snapshot settings dialogs.
#pragma once

#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QGridLayout;
class QLineEdit;
class QValidator;
class QWidget;

// Makes current the first entry whose text equals `text` exactly; otherwise leaves
// the combo box alone.
void selectComboItem(QComboBox *combo, const QString &text);
// Checks or unchecks the button named `name` under `root`, when there is one.
void setChecked(QWidget *root, const char *name, bool on);
// Shows and enables `w` together, or hides and disables it; null is ignored.
void setShownEnabled(QWidget *w, bool on);
// The builders of one row's label and fields, and the readers of its fields.
namespace Rows {
// A label aligned to the right, before the field it names.
QLabel *rightLabel(const QString &text);
// A check box named `name`.
QCheckBox *check(const QString &text, bool on, const char *name);
// The field's value, or nothing when its validator does not accept the text.
std::optional<double> number(const QLineEdit *edit);
std::optional<QString> text(const QLineEdit *edit);
} // namespace Rows

// The colour-map row shared by the atom and the bond lines of the atoms and bonds
// dialog: "Map: " with a choice of the named maps, "Min: " and "Max: " with the
// limits of the mapped range.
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
