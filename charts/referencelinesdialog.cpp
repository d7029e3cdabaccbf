/*
 * Edits the reference lines shared by every chart: one row of widgets per line inside a scroll
 * area, plus the common label font size, gap and boxing. Each row's widget pointers live in a Row
 * struct that stays owned by the dialog until it is destroyed. `rows` lists the rows still on
 * screen in display order. Removing a row takes it out of `rows` and hides its widgets.
 * referenceLines() builds the result from `rows` alone, so removed rows and their edits are
 * dropped.
 */
#include "charts/referencelinesdialog.h"

#include "charts/chartpalette.h"
#include "core/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString valueTitle(bool horizontal)
{
    return horizontal ? QStringLiteral("y =") : QStringLiteral("x =");
}

// Texts of the first and the last label position: along a horizontal line left and
// right, along a vertical one top and bottom.
QString firstAnchorText(bool horizontal)
{
    return horizontal ? QStringLiteral("Left") : QStringLiteral("Top");
}

QString lastAnchorText(bool horizontal)
{
    return horizontal ? QStringLiteral("Right") : QStringLiteral("Bottom");
}

} // namespace

// Widgets of one line row, plus the colour the row reports.
struct ReferenceLinesDialog::Row {
    QComboBox *orientCombo = nullptr;
    QDoubleSpinBox *valueSpin = nullptr;
    QLineEdit *labelEdit = nullptr;
    QComboBox *posCombo = nullptr;
    QColor color;
};

ReferenceLinesDialog::ReferenceLinesDialog(const ReferenceLines &lines, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Reference Lines"));
    setMinimumWidth(680);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("Reference lines (vertical at an x value or horizontal at a y value) are\n"
                       "applied to every chart. Labels are drawn next to the line.")));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(100);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rowsWidget = new QWidget;
    rowsLayout = new QVBoxLayout(rowsWidget);
    rowsLayout->setContentsMargins(4, 4, 4, 4);
    // This stretch stays last; addRow inserts before it, so the rows pack at the top of the scroll
    // area.
    rowsLayout->addStretch(1);
    scroll->setWidget(rowsWidget);
    layout->addWidget(scroll, 1);

    for (const RefLine &line : lines.lines) addRow(line);

    auto *addButton = new QPushButton(QStringLiteral("Add line"));
    addButton->setObjectName(QStringLiteral("addLine"));
    // A new row starts from a default RefLine.
    connect(addButton, &QPushButton::clicked, this, [this]() { addRow(RefLine()); });
    layout->addWidget(addButton);

    auto *options = new QHBoxLayout;
    sizeSpin = new QDoubleSpinBox;
    sizeSpin->setObjectName(QStringLiteral("labelSize"));
    sizeSpin->setRange(5, 30);
    sizeSpin->setSingleStep(0.5);
    sizeSpin->setValue(lines.labelSize);
    gapSpin = new QSpinBox;
    gapSpin->setObjectName(QStringLiteral("labelGap"));
    gapSpin->setRange(0, 50);
    // The gap box holds integers, so int() drops any fraction, e.g. 2.7 becomes 2; the box's range
    // then clamps the result to 0–50.
    gapSpin->setValue(int(lines.labelGap));
    boxed = new QCheckBox(QStringLiteral("Boxed labels"));
    boxed->setObjectName(QStringLiteral("labelBoxed"));
    boxed->setChecked(lines.labelBoxed);
    options->addWidget(new QLabel(QStringLiteral("Label font:")));
    options->addWidget(sizeSpin);
    options->addWidget(new QLabel(QStringLiteral("Gap:")));
    options->addWidget(gapSpin);
    options->addWidget(boxed);
    options->addStretch(1);
    layout->addLayout(options);

    layout->addWidget(okCancelButtons(this));
}

ReferenceLinesDialog::~ReferenceLinesDialog() = default;

void ReferenceLinesDialog::addRow(const RefLine &line)
{
    // Each Row lives on the heap, owned by `owned`, so its address survives growth of that vector;
    // the lambdas below capture the raw pointer.
    owned.push_back(std::make_unique<Row>());
    Row *row = owned.back().get();
    rows.append(row);
    row->color = refLineColor(line);
    auto *rowLayout = new QHBoxLayout;
    row->orientCombo = new QComboBox;
    row->orientCombo->setObjectName(QStringLiteral("orientation"));
    row->orientCombo->addItems({QStringLiteral("Vertical"), QStringLiteral("Horizontal")});
    const bool horizontal = line.orientation == RefOrient::Horizontal;
    // Index 1 means Horizontal; referenceLines() maps index 1 back to Horizontal and every other
    // index to Vertical.
    row->orientCombo->setCurrentIndex(horizontal ? 1 : 0);
    auto *valueLabel = new QLabel(valueTitle(horizontal));
    row->valueSpin = new QDoubleSpinBox;
    row->valueSpin->setObjectName(QStringLiteral("value"));
    row->valueSpin->setDecimals(6);
    row->valueSpin->setRange(-1e15, 1e15);
    row->valueSpin->setValue(line.value);
    row->valueSpin->setMaximumWidth(110);
    row->labelEdit = new QLineEdit(line.label);
    row->labelEdit->setObjectName(QStringLiteral("label"));
    row->labelEdit->setPlaceholderText(QStringLiteral("label"));
    row->posCombo = new QComboBox;
    row->posCombo->setObjectName(QStringLiteral("anchor"));
    row->posCombo->addItem(firstAnchorText(horizontal), 0);
    row->posCombo->addItem(QStringLiteral("Center"), 1);
    row->posCombo->addItem(lastAnchorText(horizontal), 2);
    // Item data 0–2 is the anchor code read back by referenceLines(); an out-of-range anchor
    // selects the nearer end.
    row->posCombo->setCurrentIndex(std::clamp(int(line.anchor), 0, 2));
    auto *colorButton = makeColorButton(row->color, this, QStringLiteral("Line Color"));
    colorButton->setObjectName(QStringLiteral("color"));
    auto *remove = new QPushButton(QString(QChar(0x00D7)));
    remove->setObjectName(QStringLiteral("remove"));
    remove->setFixedWidth(24);

    // Collects every widget of the row, so the remove handler can hide them all.
    QList<QWidget *> widgets = {row->orientCombo, valueLabel, row->valueSpin};
    rowLayout->addWidget(row->orientCombo);
    rowLayout->addWidget(valueLabel);
    rowLayout->addWidget(row->valueSpin);
    auto *labelTitle = new QLabel(QStringLiteral("Label:"));
    rowLayout->addWidget(labelTitle);
    rowLayout->addWidget(row->labelEdit, 1);
    auto *posTitle = new QLabel(QStringLiteral("Pos:"));
    rowLayout->addWidget(posTitle);
    rowLayout->addWidget(row->posCombo);
    auto *colorTitle = new QLabel(QStringLiteral("Color:"));
    rowLayout->addWidget(colorTitle);
    rowLayout->addWidget(colorButton);
    rowLayout->addWidget(remove);
    widgets << labelTitle << row->labelEdit << posTitle << row->posCombo << colorTitle
            << colorButton << remove;
    // Goes just before the trailing stretch.
    rowsLayout->insertLayout(rowsLayout->count() - 1, rowLayout);

    QComboBox *pos = row->posCombo;
    connect(row->orientCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [valueLabel, pos](int index) {
                const bool h = index == 1;
                valueLabel->setText(valueTitle(h));
                pos->setItemText(0, firstAnchorText(h));
                pos->setItemText(2, lastAnchorText(h));
            });
    connect(remove, &QPushButton::clicked, this, [this, row, widgets, rowLayout]() {
        rows.removeAll(row);
        // Deleting a layout leaves its widgets alive as children of the rows widget, so they are
        // hidden first; the Row struct stays in `owned`.
        for (QWidget *w : widgets) w->hide();
        delete rowLayout;
    });
}

ReferenceLines ReferenceLinesDialog::referenceLines() const
{
    ReferenceLines out;
    for (const Row *row : rows) {
        RefLine line;
        line.orientation =
            row->orientCombo->currentIndex() == 1 ? RefOrient::Horizontal : RefOrient::Vertical;
        line.value = row->valueSpin->value();
        // Surrounding spaces are removed from the label.
        line.label = row->labelEdit->text().trimmed();
        line.color = row->color;
        // The anchor comes from item data, not from the item text, which changes with orientation.
        line.anchor = RefAnchor(row->posCombo->currentData().toInt());
        out.lines.append(line);
    }
    out.labelSize = sizeSpin->value();
    out.labelGap = gapSpin->value();
    out.labelBoxed = boxed->isChecked();
    return out;
}
