/*
 * A dialog that edits the alias list kept in QSettings as an array of name and expansion pairs.
 * `aliases()` reads the stored list, or `defaults()` when none was ever stored. `setRows()` fills
 * the two-column table and `rows()` reads it back. Add, Remove and Restore Defaults change only
 * the table. `accept()` checks every name with `isAliasName()`, then replaces the whole stored
 * array before closing, so nothing is stored until OK succeeds.
 */
#include "shellaliases.h"

#include "core/constants.h"
#include "core/messages.h"
#include "core/settings.h"
#include "output/shellprotocol.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

ShellAliases::ShellAliases(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("VARNOK-GUI: Command Window Aliases"));
    auto *layout = new QVBoxLayout(this);

    auto *label = new QLabel(
        QStringLiteral("These aliases are defined in every shell the command window starts.\n"
                       "They exist because the shell reads a pipe and not a terminal, so any\n"
                       "part of your start-up file guarded by a test for one is skipped, and\n"
                       "programs like \"ls\" drop the formatting they keep for a terminal."));
    label->setWordWrap(true);
    layout->addWidget(label);

    table = new QTableWidget(0, 2, this);
    table->setHorizontalHeaderLabels({QStringLiteral("Alias"), QStringLiteral("Expands to")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(table);
    // The table must exist before this call, since `setRows()` writes into it.
    setRows(aliases());

    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("&Add"));
    auto *remove = new QPushButton(QStringLiteral("&Remove"));
    auto *reset = new QPushButton(QStringLiteral("Restore &Defaults"));
    connect(add, &QPushButton::clicked, this, &ShellAliases::addRow);
    connect(remove, &QPushButton::clicked, this, &ShellAliases::removeRow);
    connect(reset, &QPushButton::clicked, this, &ShellAliases::resetDefaults);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addWidget(reset);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto *box = okCancelButtons(this);
    layout->addWidget(box);
    resize(520, 420);
}

ShellAliasList ShellAliases::defaults()
{
    // The -C flag asks ls for the column layout it otherwise keeps for a terminal, which the
    // shell's pipe would make it drop.
    return {{QStringLiteral("ls"), QStringLiteral("ls -aCF")},
            {QStringLiteral("ll"), QStringLiteral("ls -laCF")}};
}

ShellAliasList ShellAliases::aliases()
{
    QSettings settings;
    // The size entry tells an emptied list apart from one never stored.
    if (!settings.contains(Keys::ALIASES + QStringLiteral("/size"))) return defaults();
    ShellAliasList list;
    // A damaged size must not make start-up read millions of entries.
    const int n = qMin(settings.beginReadArray(Keys::ALIASES), maxAliases);
    for (int i = 0; i < n; ++i) {
        settings.setArrayIndex(i);
        // Names are trimmed on read but values are kept as stored; a blank name is skipped, so the
        // list can be shorter than `n`.
        const QString name = settingString(settings, Keys::NAME).trimmed();
        if (name.isEmpty()) continue;
        list.append({name, settingString(settings, Keys::VALUE)});
    }
    settings.endArray();
    return list;
}

ShellAliasList ShellAliases::rows() const
{
    ShellAliasList list;
    // Rows without a name item or with a blank name are dropped, so a row added and left empty
    // vanishes on OK. The value is trimmed, and a row without a value item gives an empty
    // expansion.
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem *nameItem = table->item(r, 0);
        if (!nameItem) continue;
        const QString name = nameItem->text().trimmed();
        if (name.isEmpty()) continue;
        const QTableWidgetItem *valueItem = table->item(r, 1);
        list.append({name, valueItem ? valueItem->text().trimmed() : QString()});
    }
    return list;
}

void ShellAliases::setRows(const ShellAliasList &list)
{
    // Clearing first makes Restore Defaults replace the rows rather than add to them.
    table->setRowCount(0);
    for (const ShellAlias &alias : list) {
        const int r = table->rowCount();
        table->insertRow(r);
        table->setItem(r, 0, new QTableWidgetItem(alias.first));
        table->setItem(r, 1, new QTableWidgetItem(alias.second));
    }
}

void ShellAliases::accept()
{
    // For example, a row named "my alias" holds a space, so it is listed in the warning, the
    // dialog stays open and the store is left untouched.
    const ShellAliasList list = rows();
    // A name the shell would split, expand or reject cannot be defined safely.
    QStringList invalid;
    for (const ShellAlias &alias : list)
        if (!isAliasName(alias.first)) invalid << alias.first;
    if (!invalid.isEmpty()) {
        warning(this, QStringLiteral("Command Window Aliases"),
                QStringLiteral("Invalid alias name: %1").arg(invalid.join(QStringLiteral(", "))),
                QStringLiteral("An alias name is one shell word made of letters, digits and the "
                               "characters _ . + @ - (not first)."));
        return;
    }
    QSettings settings;
    // Removing the old group first keeps entries past the new size from a longer earlier list from
    // lingering under the key.
    settings.remove(Keys::ALIASES);
    settings.beginWriteArray(Keys::ALIASES, int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(Keys::NAME, list.at(i).first);
        settings.setValue(Keys::VALUE, list.at(i).second);
    }
    settings.endArray();
    QDialog::accept();
}

void ShellAliases::addRow()
{
    // Both cells get items so that `rows()` finds them and the name cell can be opened for editing
    // at once.
    const int r = table->rowCount();
    table->insertRow(r);
    table->setItem(r, 0, new QTableWidgetItem);
    table->setItem(r, 1, new QTableWidgetItem);
    table->setCurrentCell(r, 0);
    table->editItem(table->item(r, 0));
}

void ShellAliases::removeRow()
{
    QList<int> selected;
    for (const QModelIndex &index : table->selectionModel()->selectedRows()) selected << index.row();
    // Rows are removed from the bottom up so that each removal leaves the indexes still to be
    // removed valid: with rows 1 and 3 selected, 3 goes first, then 1.
    std::sort(selected.begin(), selected.end(), std::greater<int>());
    for (int r : selected) table->removeRow(r);
}

void ShellAliases::resetDefaults()
{
    // This changes only the table; the store keeps the old list unless OK is pressed.
    setRows(defaults());
}
