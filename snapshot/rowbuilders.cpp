/*
 * Builds the labelled rows and fields that the settings dialogs share, and reads their values
 * back. The colour-map row fills one grid row with a map combo box and two limit fields that share
 * one validator. Each map's item carries an icon drawn from its stops. Further helpers select
 * combo items, toggle named buttons, and show or hide widgets. The readers return nothing when a
 * field's validator rejects its text, so a caller can tell an unaccepted field from a real value.
 */
#include "snapshot/rowbuilders.h"

#include "snapshot/colormapicons.h"
#include "snapshot/colormaps.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

QColor stopColor(const ColorMapStop &stop)
{
    // A stop given by a colour name wins over its r, g, b channels, which are read as fractions
    // from 0 to 1.
    if (!stop.colorName.isEmpty()) return QColor(stop.colorName);
    return QColor::fromRgbF(float(stop.r), float(stop.g), float(stop.b));
}

QIcon mapIcon(const ColorMapDef &map)
{
    // Continuous maps get a gradient through each stop's position; discrete maps get a row of
    // solid colours in stop order.
    if (map.continuous) {
        QList<std::pair<double, QColor>> stops;
        for (const ColorMapStop &stop : map.stops) stops.append({stop.pos, stopColor(stop)});
        return gradient_icon(stops);
    }
    QList<QColor> colours;
    for (const ColorMapStop &stop : map.stops) colours.append(stopColor(stop));
    return sequence_icon(colours);
}

} // namespace

ColorMapRow addColorMapRow(QGridLayout *layout, int row, int &column, const QString &objectName,
                           const QString &currentMap, const QString &minText, const QString &maxText,
                           QValidator *validator)
{
    ColorMapRow built;
    // Column 0 is left to the caller. The label goes in column 1 and the fields from column 2, so
    // column ends at 7.
    column = 2;
    layout->addWidget(Rows::rightLabel(QStringLiteral("Map: ")), row, 1);
    built.map = new QComboBox;
    built.map->setObjectName(objectName);
    for (const QString &name : colorMapNames()) built.map->addItem(mapIcon(colorMapDef(name)), name);
    // When currentMap is not a map name, nothing is selected here and the first map added stays
    // current.
    selectComboItem(built.map, currentMap);
    layout->addWidget(built.map, row, column++);
    layout->addWidget(Rows::rightLabel(QStringLiteral("Min: ")), row, column++);
    built.min = new QLineEdit(minText);
    // The same validator checks both limits.
    built.min->setValidator(validator);
    layout->addWidget(built.min, row, column++);
    layout->addWidget(Rows::rightLabel(QStringLiteral("Max: ")), row, column++);
    built.max = new QLineEdit(maxText);
    built.max->setValidator(validator);
    layout->addWidget(built.max, row, column++);
    return built;
}

void selectComboItem(QComboBox *combo, const QString &text)
{
    if (!combo) return;
    // The match is exact and case-sensitive; among duplicate texts, the first one wins.
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == text) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

void setChecked(QWidget *root, const char *name, bool on)
{
    // Searches all of root's descendants by object name; when no button has that name, nothing
    // happens.
    if (auto *button = root->findChild<QAbstractButton *>(QLatin1String(name))) button->setChecked(on);
}

void setShownEnabled(QWidget *w, bool on)
{
    if (!w) return;
    w->setEnabled(on);
    w->setVisible(on);
}

namespace Rows {

QLabel *rightLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QCheckBox *check(const QString &text, bool on, const char *name)
{
    auto *box = new QCheckBox(text);
    box->setObjectName(QLatin1String(name));
    box->setChecked(on);
    return box;
}

std::optional<double> number(const QLineEdit *edit)
{
    // Text is parsed only after the validator accepts it; an intermediate entry such as "-" yields
    // nullopt.
    if (!edit->hasAcceptableInput()) return std::nullopt;
    return edit->text().toDouble();
}

std::optional<QString> text(const QLineEdit *edit)
{
    if (!edit->hasAcceptableInput()) return std::nullopt;
    return edit->text();
}

} // namespace Rows
