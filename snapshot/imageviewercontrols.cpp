// The snapshot viewer's toolbar and side panel: how they are built, kept in line with
// the viewer's state, and the slots behind them.
#include "snapshot/imageviewer.h"

#include "core/layoutmode.h"
#include "core/smallwidgets.h"
#include "core/theme.h"
#include "core/viewchrome.h"
#include "snapshot/dumpimagecommand.h"
#include "snapshot/rendercycle.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Builds one side-panel push button. The object name is set only when one is given, so the unnamed
// settings buttons cannot be looked up by name later.
QPushButton *sideButton(const QString &text, const QString &tip, const QString &name = QString())
{
    auto *button = new QPushButton(text);
    button->setToolTip(tip);
    if (!name.isEmpty()) button->setObjectName(name);
    return button;
}

// Size labels start hidden. Their object names ("AtomLabel", "BondLabel") are how
// syncAtomSizeWidgets, syncBondSizeWidgets and toggleBond find them to show or hide them together
// with their fields.
QLabel *hiddenLabel(const QString &text, const char *name)
{
    auto *label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    label->hide();
    return label;
}

} // namespace

// Lays out two rows. The first holds the menu bar, render status, atom and bond size fields, and
// width and height boxes; the second holds the toggle and view buttons. The slots find these
// widgets again by object name, so a name changed here must be changed there too. menuBar is
// dereferenced below, so it must exist before this is called.
QBoxLayout *ImageViewer::buildToolbar()
{
    // The full-colour and grey pixmaps are both stored on the label as dynamic properties. The
    // status can then be switched by reading them back from the widget instead of loading the icon
    // again. The label starts grey.
    auto *renderStatus = new QLabel;
    const QPixmap active = QPixmap(QStringLiteral(":/icons/emblem-photos.png"))
                               .scaled(22, 22, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    renderStatus->setProperty("activePix", active);
    renderStatus->setProperty("idlePix", grayscalePixmap(active));
    renderStatus->setPixmap(grayscalePixmap(active));
    renderStatus->setToolTip(QStringLiteral("Render status"));
    renderStatus->setObjectName(QStringLiteral("renderstatus"));

    // Field sizes come from the text "Height: 200" in the application font, scaled by 1.5. For a
    // probe of 80×16 px, fieldW is 120 and fieldH is 24, so the size edits end up between 30 and
    // 60 px wide.
    const QFontMetrics metrics(QApplication::font());
    const QSize probe = metrics.size(0, QStringLiteral("Height: 200"));
    const int fieldW = qRound(1.5 * probe.width());
    const int fieldH = qRound(1.5 * probe.height());

    // One validator serves both size edits: 1e-10 to 1e10 with up to 3 decimals. It is parented to
    // the viewer so it lives as long as the edits do.
    auto *sizeValidator = new QDoubleValidator(1.0e-10, 1.0e10, 3, this);
    // The atom field shows a diameter, twice the stored atomSize, because setAtomSize halves what
    // is typed. An atomSize of 0.5 shows as "1.00".
    auto *atomSizeEdit = new QLineEdit(QString::number(2.0 * atomSize, 'f', 2));
    atomSizeEdit->setObjectName(QStringLiteral("atomSize"));
    atomSizeEdit->setToolTip(QStringLiteral("Set Atom size"));
    auto *bondSizeEdit = new QLineEdit(QString::number(bondSize, 'f', 2));
    bondSizeEdit->setObjectName(QStringLiteral("bondSize"));
    bondSizeEdit->setToolTip(QStringLiteral("Set Bond size"));
    // Both edits start disabled and hidden. The sync functions and toggleBond show them only when
    // a typed size applies.
    for (QLineEdit *edit : {atomSizeEdit, bondSizeEdit}) {
        edit->setValidator(sizeValidator);
        edit->setMinimumWidth(fieldW / 4);
        edit->setMaximumWidth(fieldW / 2);
        edit->setEnabled(false);
        edit->hide();
    }
    connect(atomSizeEdit, &QLineEdit::editingFinished, this, &ImageViewer::setAtomSize);
    connect(bondSizeEdit, &QLineEdit::editingFinished, this, &ImageViewer::setBondSize);

    // Both spin boxes feed editSize, which tells them apart by object name, so "xsize" and "ysize"
    // must stay as they are. The values are set after connecting; setValue does not emit
    // editingFinished, so setting them here requests no render.
    QSpinBox *sizes[2];
    const char *sizeNames[] = {"xsize", "ysize"};
    const char *sizeTips[] = {"Set rendered image width", "Set rendered image height"};
    for (int i = 0; i < 2; ++i) {
        sizes[i] = new QSpinBox;
        sizes[i]->setObjectName(QLatin1String(sizeNames[i]));
        sizes[i]->setToolTip(QLatin1String(sizeTips[i]));
        sizes[i]->setRange(kImageSizeMin, kImageSizeMax);
        sizes[i]->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
        sizes[i]->setMinimumSize(fieldW, fieldH);
        connect(sizes[i], &QSpinBox::editingFinished, this, &ImageViewer::editSize);
    }
    sizes[0]->setValue(xsize);
    sizes[1]->setValue(ysize);

    // The second row: icon, tip, object name, checkable, slot.
    struct ToolButtonRow {
        const char *icon, *tip, *name;
        bool checkable;
        void (ImageViewer::*slot)();
    };
    const ToolButtonRow buttonRows[] = {
        {":/icons/hd-img.svg", "Toggle SSAO rendering", "ssao", true, &ImageViewer::toggleSsao},
        {":/icons/antialias.svg", "Toggle anti-aliasing", "antialias", true, &ImageViewer::toggleAnti},
        {":/icons/depth-cue.svg", "Toggle depth cueing", "depthcue", true, &ImageViewer::toggleDepthcue},
        {":/icons/defocus.svg", "Toggle defocusing of distant objects", "defocus", true, &ImageViewer::toggleDefocus},
        {":/icons/image-shiny.svg", "Toggle shininess", "shiny", true, &ImageViewer::toggleShiny},
        {":/icons/vdw-style.svg", "Toggle VDW style representation", "vdw", true, &ImageViewer::toggleVdw},
        {":/icons/autobonds.svg", "Toggle dynamic bond representation", "autobond", true, &ImageViewer::toggleBond},
        {nullptr, nullptr, "bondcut", false, nullptr},
        {":/icons/show-box.png", "Toggle displaying box", "box", true, &ImageViewer::toggleBox},
        {":/icons/show-axes.png", "Toggle displaying axes", "axes", true, &ImageViewer::toggleAxes},
        {":/icons/gtk-zoom-in.svg", "Zoom in by 10 percent", "", false, &ImageViewer::doZoomIn},
        {":/icons/gtk-zoom-out.svg", "Zoom out by 10 percent", "", false, &ImageViewer::doZoomOut},
        {":/icons/rotate-left.svg", "Rotate left by 10 degrees", "", false, &ImageViewer::doRotLeft},
        {":/icons/rotate-right.svg", "Rotate right by 10 degrees", "", false, &ImageViewer::doRotRight},
        {":/icons/rotate-up.svg", "Rotate up by 10 degrees", "", false, &ImageViewer::doRotUp},
        {":/icons/rotate-down.svg", "Rotate down by 10 degrees", "", false, &ImageViewer::doRotDown},
        {":/icons/move-recenter.svg", "Recenter on group", "", false, &ImageViewer::doRecenter},
        {":/icons/gtk-zoom-fit.svg", "Reset view to defaults", "", false, &ImageViewer::resetView},
        {":/icons/fit-window.svg", "Resize window to fit the image size", "", false, &ImageViewer::resetWindowSize},
    };
    // The cutoff field shows bondcut in g6 form, is capped at 5 characters, and stays disabled
    // until dynamic bonds are switched on in toggleBond.
    auto *cutoffEdit = new QLineEdit(g6(bondcut));
    cutoffEdit->setObjectName(QStringLiteral("bondcut"));
    cutoffEdit->setMaxLength(5);
    cutoffEdit->setToolTip(QStringLiteral("Set dynamic bond cutoff"));
    cutoffEdit->setEnabled(false);
    connect(cutoffEdit, &QLineEdit::editingFinished, this, &ImageViewer::setBondcut);

    auto *row2 = new QHBoxLayout;
    QList<QPushButton *> buttons;
    // The placeholder row adds the cutoff field and is skipped, so buttons holds only real
    // buttons. Its indices therefore run one behind buttonRows after the placeholder.
    for (const ToolButtonRow &b : buttonRows) {
        if (!b.icon) {
            row2->addWidget(cutoffEdit);
            continue;
        }
        auto *button = makeToolButton(QLatin1String(b.icon), QLatin1String(b.tip),
                                      QLatin1String(b.name), b.checkable);
        connect(button, &QPushButton::released, this, b.slot);
        row2->addWidget(button);
        buttons << button;
    }
    // Index 6 is the autobond button: ssao 0, antialias 1, depthcue 2, defocus 3, shiny 4, vdw 5,
    // autobond 6. Inserting a row before it changes which button this line disables.
    buttons[6]->setEnabled(false); // dynamic bonds: enabled once the engine can draw them
    // The last button is the fit-window one, hidden in the docked layout.
    if (dockedLayout()) buttons.last()->hide();
    row2->addStretch(1);
    row2->setSizeConstraint(QLayout::SetMinimumSize);
    row2->setContentsMargins(0, 0, 0, 0);
    row2->setSpacing(6);

    // Every tool button takes the size of the first one. The cutoff field and the first-row
    // widgets take its height, so the two rows line up.
    const QSize buttonSize = toolButtonSize(buttons.first());
    for (QPushButton *button : buttons) styleToolButtons(buttonSize, {button});
    cutoffEdit->setFixedSize(6 * cutoffEdit->fontMetrics().averageCharWidth(), buttonSize.height());
    for (QWidget *w : std::initializer_list<QWidget *>{menuBar, sizes[0], sizes[1], atomSizeEdit, bondSizeEdit})
        w->setFixedHeight(buttonSize.height());

    // The stretch of 10 before the status icon and 50 after the height box pushes most spare width
    // to the right end of the row.
    auto *row1 = new QHBoxLayout;
    row1->addWidget(menuBar);
    row1->addStretch(10);
    row1->addWidget(renderStatus);
    row1->addWidget(hiddenLabel(QStringLiteral(" Atom Size: "), "AtomLabel"));
    row1->addWidget(atomSizeEdit);
    row1->addWidget(hiddenLabel(QStringLiteral(" Bond Size: "), "BondLabel"));
    row1->addWidget(bondSizeEdit);
    row1->addWidget(new QLabel(QStringLiteral(" <u>W</u>idth: ")));
    row1->addWidget(sizes[0]);
    row1->addWidget(new QLabel(QStringLiteral(" <u>H</u>eight: ")));
    row1->addWidget(sizes[1]);
    row1->addStretch(50);
    row1->setSpacing(6);

    auto *toolbar = new QVBoxLayout;
    toolbar->addLayout(row1);
    toolbar->addLayout(row2);
    toolbar->setSpacing(6);
    return toolbar;
}

// The engine must already be set, because the combos are filled from its group and molecule id
// lists. Index 0 of the molecule combo is "none", which changeGroup and changeMolecule treat as no
// molecule selected. The signals are connected only after filling, because addItems on an empty
// combo emits currentIndexChanged.
QBoxLayout *ImageViewer::buildSidePanel()
{
    auto *groupCombo = new QComboBox;
    groupCombo->setObjectName(QStringLiteral("group"));
    groupCombo->setToolTip(QStringLiteral("Select group to display"));
    groupCombo->addItems(engine->idNames("group"));
    auto *molCombo = new QComboBox;
    molCombo->setObjectName(QStringLiteral("molecule"));
    molCombo->setToolTip(QStringLiteral("Select molecule to display"));
    molCombo->addItem(QStringLiteral("none"));
    molCombo->addItems(engine->idNames("molecule"));
    connect(groupCombo, &QComboBox::currentIndexChanged, this, &ImageViewer::changeGroup);
    connect(molCombo, &QComboBox::currentIndexChanged, this, &ImageViewer::changeMolecule);

    auto *side = new QVBoxLayout;
    side->addWidget(new QHline);
    side->addWidget(new QLabel(QStringLiteral("<u>G</u>roup:")));
    side->addWidget(groupCombo);
    side->addWidget(new QHline);
    side->addWidget(new QLabel(QStringLiteral("<u>M</u>olecule:")));
    side->addWidget(molCombo);
    side->addWidget(new QHline);
    side->addWidget(new QLabel(QStringLiteral("Settings:")));

    // Text, tip, object name and slot of the settings buttons, in panel order.
    struct SideButtonRow {
        const char *text, *tip, *name;
        void (ImageViewer::*slot)();
    };
    const SideButtonRow rows[] = {
        {"G&lobal", "Open dialog for global graphics settings", "", &ImageViewer::globalSettings},
        {"&Atoms/Bonds", "Open dialog for atom and bond settings", "", &ImageViewer::atomSettings},
        {"&Regions", "Open dialog for visualizing regions", "regions", &ImageViewer::regionSettings},
        {"&Compute/Fix", "Open dialog for visualizing extra graphics from computes and fixes", "image_styles",
         &ImageViewer::fixSettings},
        {"C&olors", "Open dialog for customizing colors", "", &ImageViewer::colorSettings},
    };
    for (const SideButtonRow &row : rows) {
        auto *button = sideButton(QLatin1String(row.text), QLatin1String(row.tip), QLatin1String(row.name));
        // The graphics tables open only when there is something to draw.
        if (*row.name) button->setEnabled(false);
        // The object names "regions" and "image_styles" let other code find these two buttons and
        // enable them.
        connect(button, &QPushButton::released, this, row.slot);
        side->addWidget(button);
    }
    side->addWidget(new QHline);
    // Unlike the named settings buttons, Help is never disabled here.
    auto *helpButton = sideButton("Help", "Open online help", "visualization.html");
    connect(helpButton, &QPushButton::released, this, &ImageViewer::getHelp);
    side->addWidget(helpButton);
    side->addStretch(10);
    side->setSizeConstraint(QLayout::SetMinimumSize);
    side->setSpacing(6);
    return side;
}

// Handles the Alt shortcuts that match the underlined letters in the labels. The modifiers must be
// exactly Alt, so Alt+Shift+G is not caught. Every key is passed through once the viewer is
// closing. A shortcut whose widget is missing breaks out and goes to the base filter.
bool ImageViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (closing || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    auto *groupCombo = findChild<QComboBox *>(QStringLiteral("group"));
    auto *molCombo = findChild<QComboBox *>(QStringLiteral("molecule"));
    auto hidePopups = [&](bool group, bool mol) {
        if (group && groupCombo) groupCombo->hidePopup();
        if (mol && molCombo) molCombo->hidePopup();
    };
    // Opening one combo's popup first closes the other's, so at most one popup is open. Alt+W and
    // Alt+H select the spin box text so typing replaces it. Other Alt keys close both popups and
    // take focus back to the dialog without consuming the event.
    if (key->modifiers() == Qt::AltModifier) {
        switch (key->key()) {
        case Qt::Key_G:
            if (!groupCombo) break;
            hidePopups(false, true);
            groupCombo->setFocus();
            groupCombo->showPopup();
            return true;
        case Qt::Key_M:
            if (!molCombo) break;
            hidePopups(true, false);
            molCombo->setFocus();
            molCombo->showPopup();
            return true;
        case Qt::Key_W:
        case Qt::Key_H: {
            auto *spin = findChild<QSpinBox *>(key->key() == Qt::Key_W ? QStringLiteral("xsize")
                                                                       : QStringLiteral("ysize"));
            if (!spin) break;
            hidePopups(true, true);
            spin->setFocus();
            spin->selectAll();
            return true;
        }
        default:
            hidePopups(true, true);
            setFocus();
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The field holds a diameter and the state a radius: typing "3" stores atomSize 1.5. The typed
// text is also kept in atomDiameter as it was entered.
void ImageViewer::setAtomSize()
{
    auto *field = qobject_cast<QLineEdit *>(sender());
    if (!field) return;
    atomSize = 0.5 * field->text().toDouble();
    atomDiameter = field->text();
    requestRender();
}

// Unlike the atom field, the bond size is stored as typed, not halved. bondDiameter keeps the raw
// text, which toggleBond later checks against the words "type", "atom" and "none".
void ImageViewer::setBondSize()
{
    auto *field = qobject_cast<QLineEdit *>(sender());
    if (!field) return;
    bondSize = field->text().toDouble();
    bondDiameter = field->text();
    requestRender();
}

// The sender's object name decides which side changes. Both sides are then passed through
// drawableImageSize and written back into both boxes, so a limit on the total can change the box
// that was not edited.
void ImageViewer::editSize()
{
    auto *box = qobject_cast<QSpinBox *>(sender());
    if (!box) return;
    if (box->objectName() == QLatin1String("xsize"))
        xsize = box->value();
    else if (box->objectName() == QLatin1String("ysize"))
        ysize = box->value();
    // Both sides in range may still be more pixels than the engine draws.
    const QSize size = drawableImageSize(xsize, ysize);
    xsize = size.width();
    ysize = size.height();
    if (auto *x = findChild<QSpinBox *>(QStringLiteral("xsize"))) x->setValue(xsize);
    if (auto *y = findChild<QSpinBox *>(QStringLiteral("ysize"))) y->setValue(ysize);
    requestRender();
}

// The member is the authority: it is flipped and the button is set to match it, rather than the
// button's state being read. The member is left unchanged when the sender is not a push button,
// for example on a direct call.
bool ImageViewer::flipToggle(bool &member)
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button) return false;
    member = !member;
    button->setChecked(member);
    requestRender();
    return true;
}

void ImageViewer::toggleSsao()
{
    flipToggle(ssao);
}

void ImageViewer::toggleAnti()
{
    flipToggle(antialias);
}

void ImageViewer::toggleDepthcue()
{
    flipToggle(depthcue);
}

void ImageViewer::toggleDefocus()
{
    flipToggle(defocus);
}

void ImageViewer::toggleBox()
{
    flipToggle(showBox);
}

void ImageViewer::toggleAxes()
{
    flipToggle(showAxes);
}

// shiny is a number, not a flag. Any value above kShinyThreshold counts as on and is replaced by
// kShinyOff; anything else becomes kShinyOn.
void ImageViewer::toggleShiny()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button) return;
    const bool wasOn = shiny > kShinyThreshold;
    shiny = wasOn ? kShinyOff : kShinyOn;
    button->setChecked(!wasOn);
    requestRender();
}

// VDW style and dynamic bonds exclude each other. Checking VDW clears autobond, unchecks its
// button and disables the cutoff field. syncToolbar reads VDW as on when atomScale is above 1.0.
void ImageViewer::toggleVdw()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button) return;
    if (button->isChecked()) {
        autobond = false;
        atomScale = kVdwScaleOn;
        setChecked(this, "autobond", false);
        if (auto *cut = findChild<QLineEdit *>(QStringLiteral("bondcut"))) cut->setEnabled(false);
    } else {
        atomScale = kVdwScaleOff;
    }
    requestRender();
}

// May run without a button sender, in which case autobond keeps its value and only the dependent
// widgets are brought into line. setBondcut also requests a render; per the header, requests made
// before the next event-loop turn are served by one render.
void ImageViewer::toggleBond()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (button) autobond = button->isChecked();
    if (auto *cut = findChild<QLineEdit *>(QStringLiteral("bondcut"))) cut->setEnabled(autobond);
    setBondcut();
    if (autobond) {
        atomScale = kVdwScaleOff;
        setChecked(this, "vdw", false);
    }
    auto *field = findChild<QLineEdit *>(QStringLiteral("bondSize"));
    auto *label = findChild<QLabel *>(QStringLiteral("BondLabel"));
    static const QStringList words = {"type", "atom", "none"};
    // The bond size field is hidden when no bonds are drawn, or when bondDiameter holds one of the
    // words rather than a number. Otherwise bondSize is parsed back from that text.
    const bool hide = (!showBonds && !autobond) || words.contains(bondDiameter);
    setShownEnabled(field, !hide);
    setShownEnabled(label, !hide);
    if (!hide) {
        bondSize = bondDiameter.toDouble();
        if (field) field->setText(bondDiameter);
    }
    if (button) button->setChecked(autobond);
    requestRender();
}

// acceptedBondcut gets the typed value, the current bondcut and the engine's neigh_cutmax, using 0
// when the engine has none. The field is rewritten with the value kept, so it always shows the
// cutoff in force.
void ImageViewer::setBondcut()
{
    if (auto *field = findChild<QLineEdit *>(QStringLiteral("bondcut"))) {
        bondcut = acceptedBondcut(field->text().toDouble(), bondcut, engine->globalDouble("neigh_cutmax").value_or(0.0));
        field->setText(g6(bondcut));
    }
    requestRender();
}

void ImageViewer::doZoomIn()
{
    zoom = zoomedIn(zoom);
    requestRender();
}

void ImageViewer::doZoomOut()
{
    zoom = zoomedOut(zoom);
    requestRender();
}

// Left and right turn vrot; up and down turn hrot. The step for each lives in the rotated*
// helpers.
void ImageViewer::doRotLeft()
{
    vrot = rotatedLeft(vrot);
    requestRender();
}

void ImageViewer::doRotRight()
{
    vrot = rotatedRight(vrot);
    requestRender();
}

void ImageViewer::doRotUp()
{
    hrot = rotatedUp(hrot);
    requestRender();
}

void ImageViewer::doRotDown()
{
    hrot = rotatedDown(hrot);
    requestRender();
}

// When groupCentre returns nothing, the centre stays where it was and no render is requested.
void ImageViewer::doRecenter()
{
    const auto centre = groupCentre(*engine, group);
    if (!centre) return;
    centerX = (*centre)[0];
    centerY = (*centre)[1];
    centerZ = (*centre)[2];
    requestRender();
}

// Falls back to "all" when the combo cannot be found. changeMolecule disables the group combo
// while a molecule is chosen, so this branch is reached only when the group changes while the
// molecule index is above 0. Resetting the molecule index emits currentIndexChanged, which is why
// returning here avoids a second request.
void ImageViewer::changeGroup(int)
{
    auto *groupCombo = findChild<QComboBox *>(QStringLiteral("group"));
    group = groupCombo ? groupCombo->currentText() : QStringLiteral("all");
    auto *molCombo = findChild<QComboBox *>(QStringLiteral("molecule"));
    if (molCombo && molCombo->currentIndex() > 0) {
        molCombo->setCurrentIndex(0); // renders through changeMolecule
        return;
    }
    requestRender();
}

// Picking a molecule disables the group combo; returning to "none" at index 0 enables it again.
void ImageViewer::changeMolecule(int)
{
    auto *molCombo = findChild<QComboBox *>(QStringLiteral("molecule"));
    molecule = molCombo ? molCombo->currentText() : QStringLiteral("none");
    if (auto *groupCombo = findChild<QComboBox *>(QStringLiteral("group")))
        groupCombo->setEnabled(molecule == QLatin1String("none"));
    requestRender();
}

// Each pair is a button object name and the state it reflects. shiny and VDW use the same
// thresholds that toggleShiny and the VDW test use. The bond cutoff field is not covered here.
void ImageViewer::syncToolbar()
{
    const std::pair<const char *, bool> toggles[] = {
        {"ssao", ssao},        {"antialias", antialias},          {"depthcue", depthcue},
        {"defocus", defocus},  {"shiny", shiny > kShinyThreshold}, {"vdw", atomScale > 1.0},
        {"autobond", autobond}, {"box", showBox},                  {"axes", showAxes}};
    for (const auto &[name, on] : toggles) setChecked(this, name, on);
}

// Does nothing unless all three widgets are found. Otherwise the VDW button is always enabled, and
// the atom field and its label are shown and enabled together.
void ImageViewer::syncAtomSizeWidgets()
{
    auto *field = findChild<QLineEdit *>(QStringLiteral("atomSize"));
    auto *label = findChild<QLabel *>(QStringLiteral("AtomLabel"));
    auto *vdw = findChild<QPushButton *>(QStringLiteral("vdw"));
    if (!field || !label || !vdw) return;
    vdw->setEnabled(true);
    // The same rule the render sizes the atoms by: the field is there when it counts.
    const bool show = typedAtomSizeApplies(viewParams(*this));
    setShownEnabled(field, show);
    setShownEnabled(label, show);
}

// The field and label are shown and hidden as a pair. When shown, the field text is restored from
// bondDiameter as typed, not reformatted from bondSize.
void ImageViewer::syncBondSizeWidgets(bool shown)
{
    auto *field = findChild<QLineEdit *>(QStringLiteral("bondSize"));
    setShownEnabled(field, shown);
    setShownEnabled(findChild<QLabel *>(QStringLiteral("BondLabel")), shown);
    if (field && shown) field->setText(bondDiameter);
}
