/*
 * Builds the atom and bond settings dialog from a ViewerState and an AtomDialogFacts record, and
 * reads the choices back as an AtomSettingsInput. The constructor lays out the header and
 * separators, then runs addAtomRows, addBondRows and addParticleRows, which store widget pointers
 * in members that input() reads after the dialog closes. While the dialog is open, free functions
 * keep its controls consistent. syncAtomColorChoices ties the atom colour to the particle colours,
 * and syncVdwAndAutobonds keeps VDW and AutoBonds exclusive and refills the bond colours through
 * rebuildBondColorChoices. These functions find widgets with findChild by object name, so the
 * names set here must match.
 */
#include "snapshot/atomsettingsdialog.h"

#include "core/smallwidgets.h"
#include "snapshot/dumpimagecommand.h"
#include "snapshot/rowbuilders.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

namespace {

// The grid gives the edit the dialog as parent. The validator stays owned by the dialog, so one
// validator can serve all four particle size edits.
QLineEdit *edit(const QString &text, const char *name, const QValidator *validator)
{
    auto *e = new QLineEdit(text);
    e->setObjectName(QLatin1String(name));
    e->setValidator(validator);
    return e;
}

// The object name is how the sync functions find the combo.
QComboBox *combo(const char *name)
{
    auto *c = new QComboBox;
    c->setObjectName(QLatin1String(name));
    return c;
}

// The validator is owned by owner. The pattern passes through QLatin1String, so it must be
// Latin-1.
QRegularExpressionValidator *pattern(const char *expression, QObject *owner)
{
    return new QRegularExpressionValidator(QRegularExpression(QLatin1String(expression)), owner);
}

} // namespace

void syncAtomColorChoices(QWidget *dialog, QComboBox *source)
{
    if (!dialog || !source) return;
    const QString text = source->currentText();
    // type and element need no colour map; any other choice, such as a per-atom property, enables
    // the map and its reverse switch.
    const bool byProperty = text != QLatin1String("type") && text != QLatin1String("element");
    if (auto *map = dialog->findChild<QComboBox *>(QStringLiteral("amap"))) map->setEnabled(byProperty);
    if (auto *rev = dialog->findChild<QCheckBox *>(QStringLiteral("arevbutton"))) rev->setEnabled(byProperty);

    auto *acolor = dialog->findChild<QComboBox *>(QStringLiteral("acolor"));
    QList<QComboBox *> others;
    for (const char *name : {"bcolor", "ecolor", "lcolor", "tcolor"})
        others << dialog->findChild<QComboBox *>(QLatin1String(name));
    // The map state above is updated even when a colour combo is missing; the cross-linking below
    // needs all five combos.
    if (!acolor || others.contains(nullptr)) return;
    // Picking an atom colour other than type puts every particle colour on atom, and picking a
    // particle colour other than atom puts the atom colour on type. If that changes the atom
    // combo's index, its own handler runs with type and changes nothing more.
    if (source == acolor) {
        if (text != QLatin1String("type"))
            for (QComboBox *box : others) selectComboItem(box, QStringLiteral("atom"));
    } else if (others.contains(source) && text != QLatin1String("atom")) {
        selectComboItem(acolor, QStringLiteral("type"));
    }
}

// Without a value for molecular, only the exclusivity of the two boxes is kept.
void syncVdwAndAutobonds(QWidget *dialog, QCheckBox *source, std::optional<bool> molecular)
{
    if (!dialog || !source) return;
    auto *vdw = dialog->findChild<QCheckBox *>(QStringLiteral("vdwbutton"));
    auto *autob = dialog->findChild<QCheckBox *>(QStringLiteral("autobutton"));
    if (!vdw || !autob) return;
    // VDW and AutoBonds exclude each other, and the box just changed wins. Unchecking the other
    // emits its stateChanged, which runs this again with only one box checked.
    if (vdw->isChecked() && autob->isChecked()) {
        if (source == vdw)
            autob->setChecked(false);
        else
            vdw->setChecked(false);
    }
    auto *bondColor = dialog->findChild<QComboBox *>(QStringLiteral("bncolor"));
    if (!bondColor || !molecular) return;
    // In a molecular system, bond attributes are offered unless autobonds are on, and the combo
    // stays enabled.
    if (*molecular) {
        rebuildBondColorChoices(bondColor, !autob->isChecked());
        bondColor->setEnabled(true);
        return;
    }
    // Without topology only atom and type remain; with autobonds the colour is fixed to atom and
    // locked.
    rebuildBondColorChoices(bondColor, false);
    if (autob->isChecked()) selectComboItem(bondColor, QStringLiteral("atom"));
    bondColor->setEnabled(!autob->isChecked());
}

void rebuildBondColorChoices(QComboBox *combo, bool withBondAttributes)
{
    if (!combo) return;
    // The earlier selection survives by exact, case-sensitive text. When attributes are dropped, a
    // previous attribute is not found and index 0, atom, is selected; an empty previous text also
    // gives 0.
    const QString previous = combo->currentText();
    combo->clear();
    combo->addItem(QStringLiteral("atom"));
    combo->addItem(QStringLiteral("type"));
    if (withBondAttributes) {
        // The separator takes an item slot, so the attributes start at index 3.
        combo->insertSeparator(combo->count());
        combo->addItems(bondLocalAttrs);
    }
    const int index = previous.isEmpty() ? -1 : combo->findText(previous, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

int AtomSettingsDialog::ParticleRow::shape() const
{
    // Each button is checked for null, so a row without shape buttons gives 0, and a row without
    // Both never gives 3.
    if (cylinders && cylinders->isChecked()) return 2;
    if (triangles && triangles->isChecked()) return 1;
    if (both && both->isChecked()) return 3;
    return 0;
}

AtomSettingsDialog::AtomSettingsDialog(const ViewerState &s, const AtomDialogFacts &facts, QWidget *parent)
    : SnapshotDialog(QStringLiteral("Atom and bond settings for images"), parent), grid(new QGridLayout(this)),
      facts(facts)
{
    // These are the weights of the seven columns; rows 1, 7 and 13 hold separators and row 14
    // holds the buttons.
    const int stretch[] = {7, 4, 6, 3, 6, 3, 4};
    for (int c = 0; c < 7; ++c) grid->setColumnStretch(c, stretch[c]);
    grid->setSizeConstraint(QLayout::SetMinAndMaxSize);
    grid->addWidget(framedHeader(QStringLiteral("Atom and bond settings for images:")), 0, 0, 1, 7, Qt::AlignHCenter);
    for (int row : {1, 7, 13}) grid->addWidget(new QHline, row, 0, 1, 7);

    // The row builders run before the connections below, which use the atomColor, vdw and autobond
    // members they set.
    addAtomRows(s);
    addBondRows(s);
    addParticleRows(s);

    connect(atomColor, &QComboBox::currentIndexChanged, this, [this]() { syncAtomColorChoices(this, atomColor); });
    for (QCheckBox *box : {vdw, autobond})
        connect(box, &QCheckBox::stateChanged, this, [this, box]() { syncVdwAndAutobonds(this, box, this->facts.molecular); });
    addButtonRow(grid, 14, 7, QStringLiteral("dump_image.html"));
}

ColorMapRow AtomSettingsDialog::addMapRow(int row, char prefix, const QString &map, const QString &min,
                                          const QString &max, bool reversed, QCheckBox *&reverse)
{
    // Prefix 'a' gives the names amap and arevbutton that syncAtomColorChoices looks for, plus
    // amapmin and amapmax for the limits.
    const QString name = QChar::fromLatin1(prefix) + QStringLiteral("map");
    // The reverse checkbox is handed back through the reference parameter, and the map widgets
    // through the result.
    reverse = Rows::check(QStringLiteral("Reverse Map"), reversed,
                          QByteArray(1, prefix).append("revbutton").constData());
    grid->addWidget(reverse, row, 0, Qt::AlignRight);
    // Each map row gets its own limits validator, owned by the dialog, which accepts auto, min,
    // max or a signed decimal with an optional exponent, such as 1e-3.
    auto *limits = pattern("(auto|min|max|[+-]?\\d+\\.?\\d*|[+-]?\\d*\\.?\\d+)|[+-]?\\d+\\.?\\d*[eE]"
                           "[+-]?\\d+|[+-]?\\d*\\.?\\d+[eE][+-]?\\d+",
                           this);
    // Each map row starts at column 0.
    int column = 0;
    const ColorMapRow built = addColorMapRow(grid, row, column, name, map, min, max, limits);
    built.min->setObjectName(name + QStringLiteral("min"));
    built.max->setObjectName(name + QStringLiteral("max"));
    return built;
}

void AtomSettingsDialog::addAtomRows(const ViewerState &s)
{
    auto *opacityValidator = new QDoubleValidator(0.0, 1.0, 3, this);
    // A cut-off below the toolbar's floor (an empty text included) is refused, so it
    // can never reach the picture as 0.
    auto *cutoffValidator = new QDoubleValidator(kBondcutFloor, kBondcutMax, 100, this);

    atoms = Rows::check(QStringLiteral("Atoms "), s.showAtoms, "atoms");
    grid->addWidget(atoms, 2, 0);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Color: ")), 2, 1);
    atomColor = combo("acolor");
    atomColor->addItems(facts.peratomProperties);
    // The stored atom colour is selected only with custom colouring; otherwise the first listed
    // property stays selected.
    if (s.customColoring) selectComboItem(atomColor, s.atomColor);
    grid->addWidget(atomColor, 2, 2);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Size: ")), 2, 3);
    atomSize = combo("adiam");
    atomSize->setEditable(true);
    atomSize->addItems(atomSizeChoices(s, facts.peratomProperties));
    atomSize->setValidator(pattern("(element|diameter|sigma|type|none|v_\\w+|^\\d+\\.?\\d*|^\\d*\\.?\\d+)", this));
    if (s.customColoring) selectComboItem(atomSize, s.atomDiameter);
    grid->addWidget(atomSize, 2, 4);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Opacity: ")), 2, 5);
    atomOpacity = edit(g6(s.atomOpacity), "aopacity", opacityValidator);
    grid->addWidget(atomOpacity, 2, 6);

    const ColorMapRow amap = addMapRow(3, 'a', s.atomColorMap, s.atomMapMin, s.atomMapMax, s.atomMapReverse, atomReverse);
    atomMap = amap.map;
    atomMapMin = amap.min;
    atomMapMax = amap.max;
    // The initial state follows the rule syncAtomColorChoices keeps later: no colour map for type
    // or element.
    if (s.atomColor == QLatin1String("type") || s.atomColor == QLatin1String("element")) {
        atomMap->setEnabled(false);
        atomReverse->setEnabled(false);
    }

    vdw = Rows::check(QStringLiteral("VDW Style    "), s.atomScale > 1.0, "vdwbutton");
    grid->addWidget(vdw, 4, 0, Qt::AlignRight);
    autobond = Rows::check(QStringLiteral("AutoBonds"), s.autobond, "autobutton");
    // When autobonds are impossible, the box and the cut-off are disabled but show the stored
    // values.
    autobond->setEnabled(facts.autobondsPossible);
    grid->addWidget(autobond, 4, 2, Qt::AlignRight);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Cutoff: ")), 4, 3);
    cutoff = edit(g6(s.bondcut), "cutoff", cutoffValidator);
    cutoff->setEnabled(facts.autobondsPossible);
    grid->addWidget(cutoff, 4, 4);
}

void AtomSettingsDialog::addBondRows(const ViewerState &s)
{
    bonds = Rows::check(QStringLiteral("Bonds "), s.showBonds, "bonds");
    grid->addWidget(bonds, 5, 0);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Color: ")), 5, 1);
    bondColor = combo("bncolor");
    grid->addWidget(bondColor, 5, 2);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Size: ")), 5, 3);
    bondSize = combo("bndiam");
    bondSize->setEditable(true);
    bondSize->addItems(bondSizeChoices(s));
    bondSize->setValidator(pattern("(atom|type|none|^\\d+\\.?\\d*|^\\d*\\.?\\d+)", this));
    grid->addWidget(bondSize, 5, 4);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Opacity: ")), 5, 5);
    bondOpacity = edit(g6(s.bondOpacity), "bnopacity", new QDoubleValidator(0.0, 1.0, 3, this));
    grid->addWidget(bondOpacity, 5, 6);

    const ColorMapRow bmap = addMapRow(6, 'b', s.bondColorMap, s.bondMapMin, s.bondMapMax, s.bondMapReverse, bondReverse);
    bondMap = bmap.map;
    bondMapMin = bmap.min;
    bondMapMax = bmap.max;

    // The combo is filled before the stored colour is selected, so that choice can exist;
    // attributes appear only for a molecular system without autobonds.
    rebuildBondColorChoices(bondColor, facts.molecular && !s.autobond);
    if (s.customColoring) {
        if (s.bondColor == QLatin1String("none"))
            bonds->setChecked(false);
        else
            selectComboItem(bondColor, s.bondColor);
    }
    // Without topology but with autobonds the colour is fixed to atom, as syncVdwAndAutobonds does
    // later.
    if (!facts.molecular && s.autobond) {
        selectComboItem(bondColor, QStringLiteral("atom"));
        bondColor->setEnabled(false);
    }
    if (s.customColoring) {
        if (s.bondDiameter == QLatin1String("none"))
            bonds->setChecked(false);
        else
            selectComboItem(bondSize, s.bondDiameter);
    }
    if (!facts.molecular) {
        // Without molecular topology there are no bonds to draw, whatever the outcome.
        bonds->setEnabled(false);
        bonds->setChecked(false);
    }
    // The map, its limits and the reverse switch are enabled only for a colour from
    // bondLocalAttrs; this runs once for the starting text and again on every change.
    auto bondMapFollows = [this](const QString &colour) {
        const bool byValue = bondLocalAttrs.contains(colour);
        for (QWidget *w : std::initializer_list<QWidget *>{bondMap, bondMapMin, bondMapMax, bondReverse})
            w->setEnabled(byValue);
    };
    bondMapFollows(bondColor->currentText());
    connect(bondColor, &QComboBox::currentTextChanged, this, bondMapFollows);
}

void AtomSettingsDialog::addParticleRows(const ViewerState &s)
{
    const char *headings[] = {"Shape:", "Color:", "Style:", "Refine:"};
    grid->addWidget(new QLabel(QLatin1String(headings[0])), 8, 0, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QLatin1String(headings[1])), 8, 1, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QLatin1String(headings[2])), 8, 2, 1, 4, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QLatin1String(headings[3])), 8, 6, Qt::AlignHCenter);

    // Each entry describes one particle kind: shapes decides whether Cylinders and Triangles
    // exist, and both whether a Both button is added.
    struct Kind {
        ParticleRow *row;
        const char *label, *name, *colorName, *sizeName;
        bool present, shown;
        QString color;
        double size;
        int style;
        bool shapes, both; // cylinder and triangle buttons; a "Both" button
    };
    const Kind kinds[] = {
        {&bodies, "Bodies ", "bodies", "bcolor", "bsize", facts.bodies, s.showBodies, s.bodyColor, s.bodySize,
         s.bodyStyle, true, true},
        {&ellipsoids, "Ellipsoids ", "ellipsoids", "ecolor", "esize", facts.ellipsoids, s.showEllipsoids,
         s.ellipsoidColor, s.ellipsoidSize, s.ellipsoidStyle, true, false},
        {&lines, "Lines ", "lines", "lcolor", "lsize", facts.lines, s.showLines, s.lineColor, s.lineWidth, 0, false,
         false},
        {&tris, "Triangles ", "tris", "tcolor", "tsize", facts.tris, s.showTris, s.triColor, s.triSize, s.triStyle,
         true, true},
    };
    // One size validator is shared by all four size edits and accepts 0.001 to 5 with four
    // decimals.
    auto *sizeValidator = new QDoubleValidator(0.001, 5.0, 4, this);
    int gridRow = 9;
    for (const Kind &kind : kinds) {
        ParticleRow &row = *kind.row;
        row.show = Rows::check(QLatin1String(kind.label), kind.shown, kind.name);
        grid->addWidget(row.show, gridRow, 0);
        row.color = combo(kind.colorName);
        row.color->addItems({"atom", "type", "index"});
        // Unlike the atom colour, the stored particle colour is always selected, with or without
        // custom colouring.
        selectComboItem(row.color, kind.color);
        connect(row.color, &QComboBox::currentIndexChanged, this,
                [this, box = row.color]() { syncAtomColorChoices(this, box); });
        grid->addWidget(row.color, gridRow, 1);
        row.size = edit(g6(kind.size), kind.sizeName, sizeValidator);
        row.size->setAlignment(Qt::AlignLeft);
        grid->addWidget(row.size, gridRow, 3);
        if (kind.shapes) {
            auto *shapes = new QButtonGroup(this);
            // shapes and gridRow are captured by reference, so each button joins this row's
            // exclusive group in the current row. Columns 2, 4 and 5 leave column 3 for the size
            // edit.
            auto shapeButton = [&](const char *text, bool on, int column) {
                auto *button = new QRadioButton(QLatin1String(text), this);
                button->setChecked(on);
                shapes->addButton(button);
                grid->addWidget(button, gridRow, column, 1, 1, Qt::AlignCenter);
                return button;
            };
            row.cylinders = shapeButton("Cylinders", kind.style == 2, 2);
            row.triangles = shapeButton("Triangles", kind.style == 1, 4);
            if (kind.both) row.both = shapeButton("Both", kind.style == 3, 5);
        }
        ++gridRow;
    }
    // Refine sits in column 6 of row 10, the ellipsoid row in the table above.
    refine = new QSpinBox;
    refine->setObjectName(QStringLiteral("erefine"));
    refine->setRange(1, 6);
    refine->setValue(s.ellipsoidRefine);
    grid->addWidget(refine, 10, 6);

    // Rows of particle kinds the system lacks cannot be edited.
    for (const Kind &kind : kinds) {
        if (kind.present) continue;
        ParticleRow &row = *kind.row;
        row.show->setEnabled(false);
        row.show->setChecked(false);
        // Null pointers are skipped, since lines have no shape buttons and ellipsoids no Both.
        for (QWidget *w : std::initializer_list<QWidget *>{row.color, row.size, row.cylinders, row.triangles, row.both})
            if (w) w->setEnabled(false);
        // Refine is not part of a row, so it is disabled separately for ellipsoids.
        if (kind.row == &ellipsoids) refine->setEnabled(false);
    }
}

// Reads every widget back and is meant for after the dialog is accepted; neighCutmax comes from
// facts, not from a widget.
AtomSettingsInput AtomSettingsDialog::input() const
{
    AtomSettingsInput in;
    in.showAtoms = atoms->isChecked();
    in.vdw = vdw->isChecked();
    in.atomColor = atomColor->currentText();
    in.atomDiameter = atomSize->currentText();
    in.atomOpacity = Rows::number(atomOpacity);
    in.atomColorMap = atomMap->currentText();
    in.atomMapReverse = atomReverse->isChecked();
    in.atomMapMin = Rows::text(atomMapMin);
    in.atomMapMax = Rows::text(atomMapMax);
    in.showBonds = bonds->isChecked();
    in.bondColor = bondColor->currentText();
    in.bondDiameter = bondSize->currentText();
    in.bondOpacity = Rows::number(bondOpacity);
    in.bondColorMap = bondMap->currentText();
    in.bondMapReverse = bondReverse->isChecked();
    in.bondMapMin = Rows::text(bondMapMin);
    in.bondMapMax = Rows::text(bondMapMax);
    in.autobond = autobond->isChecked();
    in.bondcut = Rows::number(cutoff);
    in.neighCutmax = facts.neighCutmax;
    in.showBodies = bodies.show->isChecked();
    in.bodyColor = bodies.color->currentText();
    in.bodySize = Rows::number(bodies.size);
    in.bodyStyle = bodies.shape();
    in.showEllipsoids = ellipsoids.show->isChecked();
    in.ellipsoidSize = Rows::number(ellipsoids.size);
    // Only an acceptable spin box value replaces the AtomSettingsInput default.
    if (refine->hasAcceptableInput()) in.ellipsoidRefine = refine->value();
    // The ellipsoid entry sets shapes, so its Cylinders button always exists here.
    in.ellipsoidCylinders = ellipsoids.cylinders->isChecked();
    in.ellipsoidColor = ellipsoids.color->currentText();
    in.showLines = lines.show->isChecked();
    in.lineWidth = Rows::number(lines.size);
    in.lineColor = lines.color->currentText();
    in.showTris = tris.show->isChecked();
    in.triSize = Rows::number(tris.size);
    in.triStyle = tris.shape();
    in.triColor = tris.color->currentText();
    return in;
}
