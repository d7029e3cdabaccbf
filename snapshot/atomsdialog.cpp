// The atoms and bonds dialog of the snapshot viewer and the builders of its rows.
#include "core/constants.h"
#include "core/smallwidgets.h"
#include "engine/varnokwrapper.h"
#include "snapshot/dialogrules.h"
#include "snapshot/dumpimagecommand.h"
#include "snapshot/imageviewer.h"
#include "snapshot/rendercycle.h"
#include "snapshot/rowbuilders.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

namespace {

// Creates an unparented line edit; adding it to the grid gives it the dialog as parent. The object
// name lets code find it with findChild. The validator stays owned by the dialog, so one validator
// can serve several edits, as the opacity validator does.
QLineEdit *edit(const QString &text, const char *name, const QValidator *validator)
{
    auto *e = new QLineEdit(text);
    e->setObjectName(QLatin1String(name));
    e->setValidator(validator);
    return e;
}

// 2 cylinders, 1 triangles, 3 both, 0 none checked.
int shapeOf(QRadioButton *cylinders, QRadioButton *triangles, QRadioButton *both)
{
    // The checks run in this order and stop at the first checked button. cylinders and triangles
    // must be non-null; both may be null for a row without a Both button, which then never gives
    // 3.
    if (cylinders->isChecked()) return 2;
    if (triangles->isChecked()) return 1;
    if (both && both->isChecked()) return 3;
    return 0;
}

void showEnabled(QWidget *w, bool on)
{
    // The findChild lookups below may return null when the toolbar lacks a widget, so null is
    // ignored. Hiding and disabling go together, so a hidden field never takes input.
    if (!w) return;
    w->setEnabled(on);
    w->setVisible(on);
}

} // namespace

QRadioButton *ImageViewer::addShapeButton(QButtonGroup *group, const QString &text, bool checked,
                                          QGridLayout *layout, int row, int &column)
{
    // The layout moves the button into the dialog. column is advanced by reference, so successive
    // calls fill neighbouring cells: starting at 4, Triangles lands in 4 and Both in 5.
    auto *button = new QRadioButton(text, this);
    button->setChecked(checked);
    group->addButton(button);
    layout->addWidget(button, row, column, 1, 1, Qt::AlignCenter);
    ++column;
    return button;
}

QComboBox *ImageViewer::makeColorCombo(const QString &current, const QString &objectName)
{
    // Offers the fixed choices atom, type and index for a particle row. The saved choice is
    // selected before the connection is made, and any later change calls acolorSync on the viewer,
    // the same slot the atom colour combo uses.
    auto *combo = new QComboBox;
    combo->addItems({"atom", "type", "index"});
    selectComboItem(combo, current);
    combo->setObjectName(objectName);
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ImageViewer::acolorSync);
    return combo;
}

void ImageViewer::atomSettings()
{
    // During a run the engine can neither be asked what the system holds nor draw it.
    if (engine && engine->isRunning()) return;
    updatePeratom();
    // A missing wrapper makes every flag false, so bonds and all four particle rows end up
    // disabled below. Only a setting equal to 1 counts as set.
    auto flag = [this](const char *name) { return wrapper && wrapper->extractSetting(name) == 1; };
    const bool molecular = flag("molecule_flag");
    const bool bodies = flag("body_flag"), ellipsoids = flag("ellipsoid_flag");
    const bool lines = flag("line_flag"), tris = flag("tri_flag");
    // Read once and used twice: to enable the AutoBonds controls now and, after acceptance, by
    // applyAtomSettings.
    const bool autobondsPossible = hasAutobonds();

    // The dialog lives on the stack. Widgets, validators and connections whose context is the
    // dialog all go away when this function returns.
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("VARNOK-GUI - Atom and bond settings for images"));
    dialog.setWindowIcon(QIcon(Cfg::MAIN_ICON));
    dialog.setMinimumSize(400, 300);
    dialog.setContentsMargins(5, 5, 5, 5);
    auto *grid = new QGridLayout(&dialog);
    // These are the relative widths of the seven grid columns. SetMinAndMaxSize keeps the dialog
    // within the layout's minimum and maximum sizes.
    const int stretch[] = {7, 4, 6, 3, 6, 3, 4};
    for (int c = 0; c < 7; ++c) grid->setColumnStretch(c, stretch[c]);
    grid->setSizeConstraint(QLayout::SetMinAndMaxSize);
    auto *header = new QLabel(QStringLiteral("Atom and bond settings for images:"));
    header->setFrameStyle(QFrame::Panel | QFrame::Raised);
    header->setLineWidth(1);
    header->setMargin(10);
    grid->addWidget(header, 0, 0, 1, 7, Qt::AlignHCenter);
    // Separators at rows 1, 7 and 13 set off the atom rows 2 to 4, the bond rows 5 and 6, the
    // particle rows 8 to 12 and the buttons on row 14.
    for (int row : {1, 7, 13}) grid->addWidget(new QHline, row, 0, 1, 7);

    // The opacity validator serves both the atom and the bond opacity edits and accepts 0 to 1
    // with up to three decimals.
    auto *opacityValidator = new QDoubleValidator(0.0, 1.0, 3, &dialog);
    auto *sizeValidator = new QDoubleValidator(0.001, 5.0, 4, &dialog);
    // A cut-off below the toolbar's floor (an empty text included) is refused, so it
    // can never reach the picture as 0.
    auto *cutoffValidator = new QDoubleValidator(kBondcutFloor, 10.0, 100, &dialog);
    // Accepts a keyword, a v_ name such as v_radius, or an unsigned decimal such as 0.5 or .5; it
    // takes no sign and no exponent.
    auto *atomSizeValidator = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("(element|diameter|sigma|type|none|v_\\w+|^\\d+\\.?\\d*|^\\d*\\.?\\d+)")),
        &dialog);
    auto *bondSizeValidator = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("(atom|type|none|^\\d+\\.?\\d*|^\\d*\\.?\\d+)")), &dialog);
    // Accepts auto, min, max or a signed decimal with or without an exponent, for example -2.5e3.
    auto *mapValidator = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("(auto|min|max|[+-]?\\d+\\.?\\d*|[+-]?\\d*\\.?\\d+)|[+-]?\\d+\\.?\\d*[eE]"
                                          "[+-]?\\d+|[+-]?\\d*\\.?\\d+[eE][+-]?\\d+")),
        &dialog);

    // Atoms.
    auto *atoms = check(QStringLiteral("Atoms "), showAtoms, "atoms");
    grid->addWidget(atoms, 2, 0);
    grid->addWidget(rightLabel(QStringLiteral("Color: ")), 2, 1);
    auto *acolor = new QComboBox;
    acolor->setObjectName(QStringLiteral("acolor"));
    acolor->addItems(peratomProperties);
    // The saved choice is applied only with custom colouring; otherwise the combo keeps its first
    // entry.
    if (customColoring) selectComboItem(acolor, atomColor);
    grid->addWidget(acolor, 2, 2);
    grid->addWidget(rightLabel(QStringLiteral("Size: ")), 2, 3);
    auto *adiam = new QComboBox;
    adiam->setObjectName(QStringLiteral("adiam"));
    adiam->setEditable(true);
    adiam->addItems(atomSizeChoices(*this, peratomProperties));
    adiam->setValidator(atomSizeValidator);
    if (customColoring) selectComboItem(adiam, atomDiameter);
    grid->addWidget(adiam, 2, 4);
    grid->addWidget(rightLabel(QStringLiteral("Opacity: ")), 2, 5);
    auto *aopacity = edit(g6(atomOpacity), "aopacity", opacityValidator);
    grid->addWidget(aopacity, 2, 6);

    auto *arev = check(QStringLiteral("Reverse Map"), atomMapReverse, "arevbutton");
    grid->addWidget(arev, 3, 0, Qt::AlignRight);
    // column is shared by reference with addColorMapRow for both map rows and is set to 2 again
    // before each particle row.
    int column = 0;
    const ColorMapRow amap =
        addColorMapRow(grid, 3, column, QStringLiteral("amap"), atomColorMap, atomMapMin, atomMapMax, mapValidator);
    // Colouring by type or element uses no colour map, so the map and its reverse switch start
    // disabled.
    if (atomColor == QLatin1String("type") || atomColor == QLatin1String("element")) {
        amap.map->setEnabled(false);
        arev->setEnabled(false);
    }

    // Checked when the stored atom scale exceeds 1.0.
    auto *vdw = check(QStringLiteral("VDW Style    "), atomScale > 1.0, "vdwbutton");
    grid->addWidget(vdw, 4, 0, Qt::AlignRight);
    auto *autob = check(QStringLiteral("AutoBonds"), autobond, "autobutton");
    // When autobonds are not possible, the checkbox and the cut-off are disabled but keep their
    // stored values.
    autob->setEnabled(autobondsPossible);
    grid->addWidget(autob, 4, 2, Qt::AlignRight);
    grid->addWidget(rightLabel(QStringLiteral("Cutoff: ")), 4, 3);
    auto *cutoff = edit(g6(bondcut), "cutoff", cutoffValidator);
    cutoff->setEnabled(autobondsPossible);
    grid->addWidget(cutoff, 4, 4);

    // Bonds.
    auto *bonds = check(QStringLiteral("Bonds "), showBonds, "bonds");
    grid->addWidget(bonds, 5, 0);
    grid->addWidget(rightLabel(QStringLiteral("Color: ")), 5, 1);
    auto *bncolor = new QComboBox;
    bncolor->setObjectName(QStringLiteral("bncolor"));
    grid->addWidget(bncolor, 5, 2);
    grid->addWidget(rightLabel(QStringLiteral("Size: ")), 5, 3);
    auto *bndiam = new QComboBox;
    bndiam->setObjectName(QStringLiteral("bndiam"));
    bndiam->setEditable(true);
    bndiam->addItems(bondSizeChoices(*this));
    bndiam->setValidator(bondSizeValidator);
    grid->addWidget(bndiam, 5, 4);
    grid->addWidget(rightLabel(QStringLiteral("Opacity: ")), 5, 5);
    auto *bopacity = edit(g6(bondOpacity), "bnopacity", opacityValidator);
    grid->addWidget(bopacity, 5, 6);

    auto *brev = check(QStringLiteral("Reverse Map"), bondMapReverse, "brevbutton");
    grid->addWidget(brev, 6, 0, Qt::AlignRight);
    const ColorMapRow bmap =
        addColorMapRow(grid, 6, column, QStringLiteral("bmap"), bondColorMap, bondMapMin, bondMapMax, mapValidator);
    // The names are set after both map rows exist, so the limit edits can be found by amapmin,
    // amapmax, bmapmin and bmapmax.
    amap.min->setObjectName(QStringLiteral("amapmin"));
    amap.max->setObjectName(QStringLiteral("amapmax"));
    bmap.min->setObjectName(QStringLiteral("bmapmin"));
    bmap.max->setObjectName(QStringLiteral("bmapmax"));

    // A stored bond colour of none unchecks Bonds instead of selecting an item. This must run
    // after the combo is filled, since a selection needs the items.
    auto applyBondChoice = [&]() {
        if (!customColoring) return;
        if (bondColor == QLatin1String("none"))
            bonds->setChecked(false);
        else
            selectComboItem(bncolor, bondColor);
    };
    // Bond attributes are offered only for a molecular system without autobonds; otherwise only
    // atom and type are listed.
    rebuildBondColorChoices(bncolor, molecular && !autobond);
    applyBondChoice();
    // Without topology but with autobonds, the colour is fixed to atom and the combo is locked.
    if (!molecular && autobond) {
        selectComboItem(bncolor, QStringLiteral("atom"));
        bncolor->setEnabled(false);
    }
    if (customColoring) {
        if (bondDiameter == QLatin1String("none"))
            bonds->setChecked(false);
        else
            selectComboItem(bndiam, bondDiameter);
    }
    if (!molecular) {
        // Without molecular topology there are no bonds to draw, whatever the outcome.
        bonds->setEnabled(false);
        bonds->setChecked(false);
        // showBonds is cleared at once, so it stays false even if the dialog is cancelled.
        showBonds = false;
    }
    // The lambda copies the widget pointers, so it does not depend on this function's locals. The
    // map, its limits and the reverse switch are enabled only for a colour from bondLocalAttrs;
    // atom or type disables them.
    auto bondMapFollows = [bmap, brev](const QString &colour) {
        const bool byValue = bondLocalAttrs.contains(colour);
        for (QWidget *w : std::initializer_list<QWidget *>{bmap.map, bmap.min, bmap.max, brev}) w->setEnabled(byValue);
    };
    bondMapFollows(bncolor->currentText());
    // The dialog is the connection's context, so the connection ends when the dialog is destroyed.
    connect(bncolor, &QComboBox::currentTextChanged, &dialog, bondMapFollows);

    // Extended particles.
    const char *headings[] = {"Shape:", "Color:", "Style:", "Refine:"};
    grid->addWidget(new QLabel(QLatin1String(headings[0])), 8, 0, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QLatin1String(headings[1])), 8, 1, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QLatin1String(headings[2])), 8, 2, 1, 4, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QLatin1String(headings[3])), 8, 6, Qt::AlignHCenter);

    // Size edits go to column 3, between the Cylinders button in column 2 and Triangles in column
    // 4.
    auto sizeEdit = [&](double value, const char *name, int row) {
        auto *e = edit(g6(value), name, sizeValidator);
        e->setAlignment(Qt::AlignLeft);
        grid->addWidget(e, row, 3);
        return e;
    };

    auto *bodyBox = check(QStringLiteral("Bodies "), showBodies, "bodies");
    grid->addWidget(bodyBox, 9, 0);
    auto *bcolor = makeColorCombo(bodyColor, QStringLiteral("bcolor"));
    grid->addWidget(bcolor, 9, 1);
    auto *bodyShapes = new QButtonGroup(&dialog);
    // Worked layout: Cylinders at 2 moves column to 3, the size edit takes 3, ++column makes it 4,
    // Triangles lands at 4 and Both at 5.
    column = 2;
    auto *bodyCyl = addShapeButton(bodyShapes, QStringLiteral("Cylinders"), bodyStyle == 2, grid, 9, column);
    auto *bodySizeEdit = sizeEdit(bodySize, "bsize", 9);
    ++column;
    auto *bodyTri = addShapeButton(bodyShapes, QStringLiteral("Triangles"), bodyStyle == 1, grid, 9, column);
    auto *bodyBoth = addShapeButton(bodyShapes, QStringLiteral("Both"), bodyStyle == 3, grid, 9, column);

    auto *ellBox = check(QStringLiteral("Ellipsoids "), showEllipsoids, "ellipsoids");
    grid->addWidget(ellBox, 10, 0);
    auto *ecolor = makeColorCombo(ellipsoidColor, QStringLiteral("ecolor"));
    grid->addWidget(ecolor, 10, 1);
    auto *ellShapes = new QButtonGroup(&dialog);
    column = 2;
    auto *ellCyl = addShapeButton(ellShapes, QStringLiteral("Cylinders"), ellipsoidStyle == 2, grid, 10, column);
    auto *ellSizeEdit = sizeEdit(ellipsoidSize, "esize", 10);
    ++column;
    auto *ellTri = addShapeButton(ellShapes, QStringLiteral("Triangles"), ellipsoidStyle == 1, grid, 10, column);
    // Only ellipsoids have a refinement level, limited to 1 to 6 and placed in column 6 of their
    // row.
    auto *refine = new QSpinBox;
    refine->setObjectName(QStringLiteral("erefine"));
    refine->setRange(1, 6);
    refine->setValue(ellipsoidRefine);
    grid->addWidget(refine, 10, 6);

    auto *lineBox = check(QStringLiteral("Lines "), showLines, "lines");
    grid->addWidget(lineBox, 11, 0);
    auto *lcolor = makeColorCombo(lineColor, QStringLiteral("lcolor"));
    grid->addWidget(lcolor, 11, 1);
    // Lines have a width only and no shape buttons.
    auto *lineSizeEdit = sizeEdit(lineWidth, "lsize", 11);

    auto *triBox = check(QStringLiteral("Triangles "), showTris, "tris");
    grid->addWidget(triBox, 12, 0);
    auto *tcolor = makeColorCombo(triColor, QStringLiteral("tcolor"));
    grid->addWidget(tcolor, 12, 1);
    auto *triShapes = new QButtonGroup(&dialog);
    column = 2;
    auto *triCyl = addShapeButton(triShapes, QStringLiteral("Cylinders"), triStyle == 2, grid, 12, column);
    auto *triSizeEdit = sizeEdit(triSize, "tsize", 12);
    ++column;
    auto *triTri = addShapeButton(triShapes, QStringLiteral("Triangles"), triStyle == 1, grid, 12, column);
    auto *triBoth = addShapeButton(triShapes, QStringLiteral("Both"), triStyle == 3, grid, 12, column);

    // Rows of particle kinds the system lacks cannot be edited.
    auto particleRow = [](bool present, QCheckBox *box, const QList<QWidget *> &others) {
        if (present) return;
        box->setEnabled(false);
        box->setChecked(false);
        for (QWidget *w : others) w->setEnabled(false);
    };
    particleRow(bodies, bodyBox, {bcolor, bodySizeEdit, bodyCyl, bodyTri, bodyBoth});
    particleRow(ellipsoids, ellBox, {ecolor, ellSizeEdit, ellCyl, ellTri, refine});
    particleRow(lines, lineBox, {lcolor, lineSizeEdit});
    particleRow(tris, triBox, {tcolor, triSizeEdit, triCyl, triTri, triBoth});

    // Connected after the combos are filled, so the initial selections above do not trigger these
    // slots; VDW and AutoBonds both go to vdwbondSync.
    connect(acolor, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ImageViewer::acolorSync);
    for (QCheckBox *box : {vdw, autob}) connect(box, &QCheckBox::stateChanged, this, &ImageViewer::vdwbondSync);

    // The buttons sit on row 14, below the last separator.
    addDialogButtons(dialog, grid, 14, QStringLiteral("dump_image.html"));

    // exec blocks until the dialog closes; on anything but acceptance nothing is read back.
    if (dialog.exec() != QDialog::Accepted) return;

    // Everything is collected into one AtomSettingsInput, which applyAtomSettings applies; it
    // answers with how the toolbar must follow.
    AtomSettingsInput in;
    in.showAtoms = atoms->isChecked();
    in.vdw = vdw->isChecked();
    in.atomColor = acolor->currentText();
    in.atomDiameter = adiam->currentText();
    in.atomOpacity = number(aopacity);
    in.atomColorMap = amap.map->currentText();
    in.atomMapReverse = arev->isChecked();
    in.atomMapMin = text(amap.min);
    in.atomMapMax = text(amap.max);
    in.showBonds = bonds->isChecked();
    in.bondColor = bncolor->currentText();
    in.bondDiameter = bndiam->currentText();
    in.bondOpacity = number(bopacity);
    in.bondColorMap = bmap.map->currentText();
    in.bondMapReverse = brev->isChecked();
    in.bondMapMin = text(bmap.min);
    in.bondMapMax = text(bmap.max);
    in.autobond = autob->isChecked();
    in.bondcut = number(cutoff);
    // The neighbour cut-off comes from the engine, not from a widget.
    engineGlobalDouble("neigh_cutmax", in.neighCutmax);
    in.showBodies = bodyBox->isChecked();
    in.bodyColor = bcolor->currentText();
    in.bodySize = number(bodySizeEdit);
    in.bodyStyle = shapeOf(bodyCyl, bodyTri, bodyBoth);
    in.showEllipsoids = ellBox->isChecked();
    in.ellipsoidSize = number(ellSizeEdit);
    // Only an acceptable spin box value replaces the default held by AtomSettingsInput.
    if (refine->hasAcceptableInput()) in.ellipsoidRefine = refine->value();
    // For ellipsoids only whether Cylinders is chosen is passed on, not a shape code.
    in.ellipsoidCylinders = ellCyl->isChecked();
    in.ellipsoidColor = ecolor->currentText();
    in.showLines = lineBox->isChecked();
    in.lineWidth = number(lineSizeEdit);
    in.lineColor = lcolor->currentText();
    in.showTris = triBox->isChecked();
    in.triSize = number(triSizeEdit);
    in.triStyle = shapeOf(triCyl, triTri, triBoth);
    in.triColor = tcolor->currentText();
    const AtomToolbarSync sync = applyAtomSettings(*this, in, autobondsPossible);

    // Toolbar widgets are found by object name; each update is skipped when nothing matches.
    if (auto *button = findChild<QPushButton *>(QStringLiteral("vdw"))) {
        button->setEnabled(sync.vdwEnabled);
        button->setChecked(sync.vdwChecked);
    }
    auto *atomField = findChild<QLineEdit *>(QStringLiteral("atomSize"));
    showEnabled(atomField, sync.atomSizeShown);
    showEnabled(findChild<QLabel *>(QStringLiteral("AtomLabel")), sync.atomSizeShown);
    // The field shows the viewer's atomDiameter as it stands after applyAtomSettings, not the
    // dialog text.
    if (atomField && sync.atomSizeShown) atomField->setText(atomDiameter);
    // The autobond button and the cut-off field are updated only when the sync reports autobonds
    // as touched; the field is enabled only while autobond is on.
    if (sync.autobondTouched) {
        if (auto *button = findChild<QPushButton *>(QStringLiteral("autobond"))) button->setChecked(autobond);
        if (auto *field = findChild<QLineEdit *>(QStringLiteral("bondcut"))) {
            field->setEnabled(autobond);
            field->setText(g6(bondcut));
        }
    }
    auto *bondField = findChild<QLineEdit *>(QStringLiteral("bondSize"));
    showEnabled(bondField, sync.bondSizeShown);
    showEnabled(findChild<QLabel *>(QStringLiteral("BondLabel")), sync.bondSizeShown);
    if (bondField && sync.bondSizeShown) bondField->setText(bondDiameter);
    // Shiny is only ever switched off here, never on.
    if (sync.shinyOff)
        if (auto *button = findChild<QPushButton *>(QStringLiteral("shiny"))) button->setChecked(false);
    // The picture is rebuilt last, after the toolbar matches the new settings.
    createImage();
}
