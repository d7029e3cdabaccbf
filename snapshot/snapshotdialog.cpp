/*
 * Builds the shell the snapshot settings dialogs share: a titled window with the program icon and
 * a minimum size. Helpers add a framed header, icon buttons and the Cancel/Apply/Help row. Cancel
 * and Apply close the dialog through reject and accept. Help emits helpRequested with its page
 * name and leaves the dialog open.
 */
#include "snapshot/snapshotdialog.h"

#include "core/viewchrome.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

SnapshotDialog::SnapshotDialog(const QString &subject, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("VARNOK-GUI - ") + subject);
    setProgramIcon(this);
    // A dialog is a window of its own in either layout.
    setMinimumSize(400, 300);
    setContentsMargins(5, 5, 5, 5);
}

QLabel *SnapshotDialog::framedHeader(const QString &text)
{
    auto *header = new QLabel(text);
    header->setFrameStyle(QFrame::Panel | QFrame::Raised);
    header->setLineWidth(1);
    header->setMargin(10);
    return header;
}

QPushButton *SnapshotDialog::iconButton(const char *icon, const char *text)
{
    auto *button = new QPushButton(QIcon(QLatin1String(icon)), QLatin1String(text));
    // Not auto-default, so Enter in a field goes to the one default button rather than whichever
    // button last had focus.
    button->setAutoDefault(false);
    return button;
}

void SnapshotDialog::addButtonRow(QGridLayout *grid, int row, int columns, const QString &helpPage)
{
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    auto *cancel = iconButton(":/icons/dialog-cancel.svg", "&Cancel");
    auto *apply = iconButton(":/icons/dialog-ok.svg", "&Apply");
    auto *help = iconButton(":/icons/system-help.svg", "&Help");
    for (QPushButton *button : {cancel, apply, help}) buttons->addWidget(button);
    apply->setAutoDefault(true);
    apply->setDefault(true);
    // The page name is also the Help button's object name, so the button can be found by it.
    help->setObjectName(helpPage);
    connect(cancel, &QPushButton::released, this, &QDialog::reject);
    connect(apply, &QPushButton::released, this, &QDialog::accept);
    connect(help, &QPushButton::released, this, [this, helpPage]() { Q_EMIT helpRequested(helpPage); });
    // The row spans all `columns` columns of the grid row.
    grid->addLayout(buttons, row, 0, 1, columns);
    // Apply takes the focus, so Enter and Space act on it when the dialog opens.
    apply->setFocus();
}
