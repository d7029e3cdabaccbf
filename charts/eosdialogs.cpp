/*
 * Builds the two dialogs of the Birch-Murnaghan fit. EosAtomsDialog keeps a copy of the setup it
 * is given. It shows that setup's axis titles in bold and lets the user pick the atom count in a
 * spin box. setup() returns the copy with only the count replaced, so it is read after the dialog
 * closes. EosResultDialog only displays: the rendered equation picture, a line naming V and V0,
 * and one form row per (rich-text label, value) pair.
 */
#include "charts/eosdialogs.h"

#include "charts/eosequation.h"
#include "core/messages.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Axis titles are the user's text: shown as typed inside the bold markup.
QLabel *boldTitle(const QString &text, const QString &name)
{
    // Escaping makes markup in a title, such as "E<sub>x", show exactly as typed instead of being
    // parsed inside the bold tags.
    auto *label = new QLabel(QStringLiteral("<b>") + text.toHtmlEscaped() + QStringLiteral("</b>"));
    label->setObjectName(name);
    // Rich text is set explicitly so the bold tags always render, whatever the escaped title
    // contains.
    label->setTextFormat(Qt::RichText);
    return label;
}

} // namespace

EosAtomsDialog::EosAtomsDialog(const EosSetup &setup, QWidget *parent)
    : QDialog(parent), given(setup)
{
    setWindowTitle(QStringLiteral("Birch-Murnaghan EOS Fit \u2014 Column Setup"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The Birch-Murnaghan EOS fit expects volume on the "
                                                "x-axis and cohesive energy on the y-axis.\n\n"
                                                "This chart has:")));
    auto *axes = new QFormLayout;
    axes->addRow(QStringLiteral("x-axis:"), boldTitle(setup.xTitle, QStringLiteral("xAxis")));
    axes->addRow(QStringLiteral("y-axis:"), boldTitle(setup.yTitle, QStringLiteral("yAxis")));
    layout->addLayout(axes);
    layout->addWidget(new QLabel(
        QStringLiteral("\nAtoms per unit cell N: the lattice constant is derived as\n  a\u2080 = "
                       "\u221B(N \u00D7 V\u2080)\n"
                       "Use the conventional unit cell (e.g. N=4 for FCC, N=2 for BCC/HCP).\n"
                       "Set N=1 only when the x-axis is already the conventional cell volume.")));
    auto *atomsForm = new QFormLayout;
    atoms = new QSpinBox;
    atoms->setObjectName(QStringLiteral("atoms"));
    // Matches the 1 .. 1000 range of EosSetup::atoms; QSpinBox clamps an out-of-range setup.atoms
    // into it on setValue.
    atoms->setRange(1, 1000);
    atoms->setValue(setup.atoms);
    atoms->setToolTip(
        QStringLiteral("Number of atoms in the conventional unit cell\n(e.g. 4 for FCC, "
                       "2 for BCC/HCP).\nUse N=1 when x is already the conventional "
                       "cell volume."));
    atomsForm->addRow(QStringLiteral("Atoms per unit cell N:"), atoms);
    layout->addLayout(atomsForm);
    layout->addWidget(okCancelButtons(this));
}

EosSetup EosAtomsDialog::setup() const
{
    // Starting from the stored copy keeps both axis titles; only the count comes from the control.
    EosSetup out = given;
    out.atoms = atoms->value();
    return out;
}

EosResultDialog::EosResultDialog(const QList<QPair<QString, QString>> &rows, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Birch-Murnaghan EOS Fit"));
    auto *layout = new QVBoxLayout(this);
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("equation"));
    picture->setPixmap(QPixmap::fromImage(birchMurnaghanEquationImage()));
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    auto *where = new QLabel(QStringLiteral("where <i>V</i> is the unit cell volume and "
                                            "<i>V</i><sub>0</sub> the equilibrium volume."));
    where->setAlignment(Qt::AlignCenter);
    layout->addWidget(where);
    auto *form = new QFormLayout;
    int row = 0;
    // Rows appear in the order of the list; the caller decides which labels carry markup.
    for (const auto &[text, value] : rows) {
        auto *label = new QLabel(text);
        label->setTextFormat(Qt::RichText);
        auto *number = new QLabel(value);
        // Values are named value0, value1, ... by position so each one can be found by name.
        number->setObjectName(QStringLiteral("value%1").arg(row++));
        // Selectable so the user can copy a fitted number out of the dialog.
        number->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, number);
    }
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    styleDialogButtons(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
