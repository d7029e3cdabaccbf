/*
 * Builds a dialog with one row per variable entry (a name field, a value field and a delete
 * button), stacked in one vertical layout between two header labels and a trailing spacer plus
 * button box. Rows are found only by their position in that layout, so FIRST_ROW and
 * TRAILING_ITEMS must match what the constructor adds before and after them. Each delete button
 * carries its row's layout index as its object name; delRow reads that index back and renumbers
 * the buttons after a removal. accept walks the rows in order and rewrites the caller's list, so
 * cancelling leaves the list as it was. Each value field stores the script's own value as a
 * dynamic property, so its override mark can be refreshed as the user types.
 */
#include "editor/setvariablesdialog.h"
#include "core/viewchrome.h"

#include "core/constants.h"
#include "core/messages.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Layout items before the first row: the two labels. After the last row: the spacer
// and the button box.
constexpr int FIRST_ROW = 2;
constexpr int TRAILING_ITEMS = 2;

// Dynamic property on each value field that holds the value the script itself defines. Rows made
// by addRow never set it, so for them it reads back as an empty string.
const char *const SCRIPT_VALUE = "scriptValue";

// Bolds the field when isOverridden judges the typed text to differ from the stored script value.
// Otherwise the field is plain, with an informative tooltip only when a script value exists. It
// runs once when the field is built and again on every text change.
void markOverride(QLineEdit *valueField)
{
    const QString script = valueField->property(SCRIPT_VALUE).toString();
    if (isOverridden(VariableEntry{QString(), valueField->text(), script})) {
        valueField->setStyleSheet(QStringLiteral("font-weight: bold"));
        valueField->setToolTip(QStringLiteral("Overrides the input script value: %1").arg(script));
    } else {
        valueField->setStyleSheet(QString());
        valueField->setToolTip(script.isEmpty() ? QString()
                                                : QStringLiteral("Value from the input script"));
    }
}

QPushButton *makeDeleteButton(int row)
{
    auto *button = new QPushButton(QIcon(QStringLiteral(":/icons/edit-delete.svg")), QString());
    // The row's layout index, written as text, is the only link from the button back to its row;
    // delRow parses it with toInt.
    button->setObjectName(QString::number(row));
    return button;
}

} // namespace

SetVariables::SetVariables(QList<VariableEntry> &vars, QWidget *parent)
    : QDialog(parent), vars(vars), varsLayout(new QVBoxLayout)
{
    auto *top = new QLabel(QStringLiteral("Set Variables:"));
    varsLayout->addWidget(top, 0, Qt::AlignHCenter);
    auto *hint = new QLabel(QStringLiteral("Bold values override the definition in the input script"));
    hint->setStyleSheet(QStringLiteral("font-style: italic"));
    varsLayout->addWidget(hint, 0, Qt::AlignHCenter);
    varsLayout->setSpacing(6);

    // Rows come after the two labels, so the first entry's delete button is named "2".
    int row = FIRST_ROW;
    for (const VariableEntry &entry : vars) {
        auto *name = new QLineEdit(entry.name);
        auto *value = new QLineEdit(entry.value);
        auto *del = makeDeleteButton(row);
        value->setProperty(SCRIPT_VALUE, entry.scriptValue);
        connect(value, &QLineEdit::textChanged, this, [value]() { markOverride(value); });
        markOverride(value);
        // Shows the start of long names and values rather than their ends.
        name->setCursorPosition(0);
        value->setCursorPosition(0);
        connect(del, &QPushButton::released, this, &SetVariables::delRow);

        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(name);
        line->addWidget(value);
        line->addWidget(del);
        varsLayout->addLayout(line);
        ++row;
    }
    varsLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto *add = new QPushButton(QIcon(QStringLiteral(":/icons/expand-text.svg")),
                                QStringLiteral("&Add Row"));
    add->setObjectName(QStringLiteral("addRow"));
    buttons->addButton(add, QDialogButtonBox::ActionRole);
    connect(add, &QPushButton::released, this, &SetVariables::addRow);
    connect(buttons, &QDialogButtonBox::accepted, this, &SetVariables::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SetVariables::reject);
    varsLayout->addWidget(buttons);

    setLayout(varsLayout);
    setProgramIcon(this);
    styleDialogButtons(buttons);
    setWindowTitle(QStringLiteral("VARNOK-GUI - Set Variables"));
    resize(300, 200);
}

void SetVariables::addRow()
{
    const int n = varsLayout->count();
    // With n layout items, the new row goes just before the spacer and button box, at n - 2. For
    // example, a dialog with two rows has 2 + 2 + 2 = 6 items, so the row is inserted at 4 and its
    // button is named "4".
    auto *del = makeDeleteButton(n - TRAILING_ITEMS);
    connect(del, &QPushButton::released, this, &SetVariables::delRow);
    auto *line = new QHBoxLayout;
    line->addWidget(new QLineEdit);
    line->addWidget(new QLineEdit);
    line->addWidget(del);
    varsLayout->insertLayout(n - TRAILING_ITEMS, line);
}

void SetVariables::delRow()
{
    // sender() is null when this is called directly rather than through a signal.
    QObject *button = sender();
    if (!button) return;
    const int n = varsLayout->count();
    bool ok = false;
    const int i = button->objectName().toInt(&ok);
    // Only a row index names a row; anything else leaves the layout alone.
    if (!ok || i < FIRST_ROW || i >= n - TRAILING_ITEMS) return;

    // The row's widgets go through deleteLater because the clicked button is among them and is
    // still emitting the signal that called this slot.
    QLayoutItem *rowItem = varsLayout->takeAt(i);
    if (QLayout *row = rowItem->layout()) {
        while (QLayoutItem *item = row->takeAt(0)) {
            if (QWidget *w = item->widget()) w->deleteLater();
            delete item;
        }
    }
    delete rowItem;

    // Every remaining delete button names its own row again.
    for (int j = i; j < varsLayout->count() - TRAILING_ITEMS; ++j) {
        // Only rows from i onward shift up by one. For example, deleting row 3 of rows 2 to 5
        // turns the old rows 4 and 5 into 3 and 4. The button is the third item of each row.
        QLayout *row = varsLayout->itemAt(j)->layout();
        if (!row || row->count() < 3) continue;
        if (QWidget *del = row->itemAt(2)->widget()) del->setObjectName(QString::number(j));
    }
}

void SetVariables::accept()
{
    // The list is rebuilt from the rows in their shown order, and rows with an empty name are
    // kept. Each script value is passed through unchanged, so a later dialog can mark overrides
    // again.
    vars.clear();
    for (int i = FIRST_ROW; i < varsLayout->count() - TRAILING_ITEMS; ++i) {
        QLayout *row = varsLayout->itemAt(i)->layout();
        if (!row || row->count() < 2) continue;
        auto *name = qobject_cast<QLineEdit *>(row->itemAt(0)->widget());
        auto *value = qobject_cast<QLineEdit *>(row->itemAt(1)->widget());
        if (name && value)
            vars.append(VariableEntry{name->text(), value->text(),
                                      value->property(SCRIPT_VALUE).toString()});
    }
    // Runs only after vars has been rewritten, so the caller sees the new list once exec returns
    // Accepted.
    QDialog::accept();
}
