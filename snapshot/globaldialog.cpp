// The global image settings dialog of the snapshot viewer: everything of the picture
// that is not about atoms, bonds, regions, computes, fixes or colours.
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
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

namespace {

// Sets the object name and returns the same widget, so a control can be built and named in one
// expression and later found by name.
template <class W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The range is set before the value; otherwise a starting value outside the spin box's default
// range would be clamped on construction.
QDoubleSpinBox *fraction(double value, double step, const char *name, double lo = 0.0, double hi = 1.0)
{
    auto *spin = named(new QDoubleSpinBox, name);
    spin->setRange(lo, hi);
    spin->setSingleStep(step);
    spin->setValue(value);
    return spin;
}

// Each dependent takes the box's current state now and then follows every toggle, so the controls
// stay in step without further code.
void enableWith(QCheckBox *box, const QList<QWidget *> &dependents)
{
    for (QWidget *w : dependents) {
        w->setEnabled(box->isChecked());
        QObject::connect(box, &QCheckBox::toggled, w, &QWidget::setEnabled);
    }
}

void setToolbarButton(QWidget *viewer, const char *name, bool on)
{
    // Toolbar buttons are looked up by object name; a missing one is skipped.
    if (auto *button = viewer->findChild<QPushButton *>(QLatin1String(name))) button->setChecked(on);
}

} // namespace

void ImageViewer::globalSettings()
{
    // The engine is busy with a run: its dimension cannot be asked, nor a picture made.
    if (engine && engine->isRunning()) return;
    // Without a wrapper, the dialog assumes a 3-d system.
    const int dimension = wrapper ? wrapper->extractSetting("dimension") : 3;

    // The dialog is a local object run modally, so it and every widget and validator parented to
    // it are destroyed when the method returns.
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("VARNOK-GUI - Global image settings"));
    dialog.setWindowIcon(QIcon(Cfg::MAIN_ICON));
    dialog.setMinimumSize(400, 300);
    dialog.setContentsMargins(5, 5, 5, 5);
    auto *grid = new QGridLayout(&dialog);
    // There are seven grid columns; the stretch factors give the four middle columns more room
    // than the label columns and the narrow last one.
    const int stretch[] = {4, 4, 5, 5, 5, 5, 3};
    for (int c = 0; c < 7; ++c) grid->setColumnStretch(c, stretch[c]);
    grid->setSizeConstraint(QLayout::SetMinAndMaxSize);

    auto *header = new QLabel(QStringLiteral("Global image settings:"));
    header->setFrameStyle(QFrame::Panel | QFrame::Raised);
    header->setLineWidth(1);
    header->setMargin(10);
    grid->addWidget(header, 0, 0, 1, 7, Qt::AlignHCenter);
    // The separators split the groups: row 0 is the header, rows 2-5 axes, box and sub-box, 7-9
    // background, fog and defocus, 11-13 quality, 15-16 centre and up, 18 lights, and 20 buttons.
    for (int row : {1, 6, 10, 14, 17, 19}) grid->addWidget(new QHline, row, 0, 1, 7);

    // The width of ten digits serves as the common maximum width of edits and spin boxes; some get
    // one and a half times that.
    const int wide = QFontMetrics(dialog.font()).horizontalAdvance(QStringLiteral("0.00000000"));
    // The validators only restrict typing. By the rule of the applying functions, an edit whose
    // text is not accepted arrives as an empty optional and leaves its member unchanged.
    auto *opacityValidator = new QDoubleValidator(0.0, 1.0, 3, &dialog);
    auto *sizeValidator = new QDoubleValidator(0.00001, 5.0, 5, &dialog);
    auto *zoomValidator = new QDoubleValidator(kZoomMin, kZoomMax, 3, &dialog);
    auto *anyValidator = new QDoubleValidator(&dialog);
    auto *colorValidator = new QColorValidator(&dialog);
    // This accepts "auto" or a plain decimal with an optional minus, such as "-0.25" or ".5";
    // exponents and blanks are refused.
    auto *startValidator = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^(auto|-?(\\d+\\.?\\d*|\\.\\d+))$")), &dialog);

    // Every line edit in the dialog is built here: named, given an optional validator and colour
    // completer, and capped at `wide` unless a width is passed.
    auto edit = [&](const QString &value, const char *name, const QValidator *validator, bool completer = false,
                    int width = 0) {
        auto *e = named(new QLineEdit(value), name);
        if (validator) e->setValidator(validator);
        if (completer) e->setCompleter(new QColorCompleter(&dialog));
        e->setMaximumWidth(width ? width : wide);
        return e;
    };

    // Axes, box and sub-box.
    auto *axes = check(QStringLiteral("Axes "), showAxes, "showAxes");
    // The check box is capped like the edits, so the first column does not widen the grid.
    axes->setMaximumWidth(wide);
    grid->addWidget(axes, 2, 0);
    grid->addWidget(rightLabel(QStringLiteral("Location: ")), 2, 1);
    const QStringList placeNames = {"Lower Left", "Upper Left", "Lower Right", "Upper Right", "Center"};
    auto *placement = new QButtonGroup(&dialog);
    QList<QRadioButton *> places;
    // Each radio button's object name and checked state come from kAxesLocations at the same
    // index, so button i always stands for placement word i.
    for (int i = 0; i < placeNames.size(); ++i) {
        auto *radio = new QRadioButton(placeNames[i]);
        radio->setObjectName(QStringLiteral("axes_") + kAxesLocations[i]);
        // If axesLocation matches none of the words, no button starts checked and Apply then keeps
        // the old placement.
        radio->setChecked(axesLocation == kAxesLocations[i]);
        placement->addButton(radio);
        places << radio;
        // The first four buttons are centred in their cells; the fifth, in the last column, takes
        // default alignment.
        if (i < 4)
            grid->addWidget(radio, 2, 2 + i, Qt::AlignCenter);
        else
            grid->addWidget(radio, 2, 2 + i);
    }
    grid->addWidget(rightLabel(QStringLiteral("Length: ")), 3, 1);
    // Current values are shown with six significant digits, the same text g6 writes into commands.
    auto *axesLen = edit(g6(axesLength), "axesLength", sizeValidator);
    grid->addWidget(axesLen, 3, 2);
    grid->addWidget(rightLabel(QStringLiteral("Diameter: ")), 3, 3);
    auto *axesDiam = edit(g6(axesDiameter), "axesDiameter", sizeValidator);
    grid->addWidget(axesDiam, 3, 4);
    grid->addWidget(rightLabel(QStringLiteral("Opacity: ")), 3, 5);
    auto *axesOpac = edit(g6(axesOpacity), "axesOpacity", opacityValidator, false, 3 * wide / 2);
    grid->addWidget(axesOpac, 3, 6);

    auto *box = check(QStringLiteral("Box "), showBox, "showBox");
    box->setMaximumWidth(wide);
    grid->addWidget(box, 4, 0);
    grid->addWidget(rightLabel(QStringLiteral("Color: ")), 4, 1);
    auto *boxCol = edit(boxColor, "boxColor", colorValidator, true);
    grid->addWidget(boxCol, 4, 2);
    grid->addWidget(rightLabel(QStringLiteral("Diameter: ")), 4, 3);
    auto *boxDiam = edit(g6(boxDiameter), "boxDiameter", sizeValidator);
    grid->addWidget(boxDiam, 4, 4);
    grid->addWidget(rightLabel(QStringLiteral("Opacity: ")), 4, 5);
    auto *boxOpac = edit(g6(boxOpacity), "boxOpacity", opacityValidator, false, 3 * wide / 2);
    grid->addWidget(boxOpac, 4, 6);

    auto *subbox = check(QStringLiteral("Subbox "), showSubbox, "showSubbox");
    subbox->setMaximumWidth(wide);
    grid->addWidget(subbox, 5, 0);
    grid->addWidget(rightLabel(QStringLiteral("Diameter: ")), 5, 1);
    auto *subDiam = edit(g6(subboxDiameter), "subboxDiameter", sizeValidator);
    grid->addWidget(subDiam, 5, 2);
    grid->addWidget(rightLabel(QStringLiteral("View theta: ")), 5, 3);
    // Theta wraps within 0 to 360 and phi within -180 to 180, both stepping by 5 degrees.
    auto *theta = named(new QSpinBox, "hrot");
    theta->setRange(0, 360);
    theta->setSingleStep(5);
    theta->setWrapping(true);
    theta->setValue(hrot);
    theta->setMaximumWidth(3 * wide / 2);
    theta->setToolTip(QStringLiteral("Viewing angle in degrees away from the +z axis"));
    grid->addWidget(theta, 5, 4);
    grid->addWidget(rightLabel(QStringLiteral("View phi: ")), 5, 5);
    auto *phi = named(new QSpinBox, "vrot");
    phi->setRange(-180, 180);
    phi->setSingleStep(5);
    phi->setWrapping(true);
    phi->setValue(vrot);
    phi->setMaximumWidth(3 * wide / 2);
    phi->setToolTip(QStringLiteral("Azimuthal viewing angle in degrees around the z axis"));
    grid->addWidget(phi, 5, 6);

    // Background, zoom, depth cueing and defocus.
    grid->addWidget(rightLabel(QStringLiteral("Background:")), 7, 0);
    grid->addWidget(rightLabel(QStringLiteral("Bottom: ")), 7, 1);
    auto *bottom = edit(backColor, "backColor", colorValidator, true);
    grid->addWidget(bottom, 7, 2);
    // The right-to-left direction puts the label text before the box, so it reads like the labels
    // of the neighbouring cells.
    auto *gradient = check(QStringLiteral("Gradient: "), useGradient, "useGradient");
    gradient->setLayoutDirection(Qt::RightToLeft);
    gradient->setToolTip(QStringLiteral("Blend the background from the bottom to the top color"));
    grid->addWidget(gradient, 7, 3, Qt::AlignRight);
    auto *top = edit(backColor2, "backColor2", colorValidator, true);
    grid->addWidget(top, 7, 4);
    grid->addWidget(rightLabel(QStringLiteral("Zoom: ")), 7, 5);
    // The tooltip shows the zoom limits in their shortest exact form, matching the validator's
    // range.
    auto *zoomEdit = edit(g6(zoom), "zoom", zoomValidator);
    zoomEdit->setToolTip(QStringLiteral("Zoom factor of the view (range: %1 -- %2)")
                             .arg(QString::number(kZoomMin, 'g', QLocale::FloatingPointShortest),
                                  QString::number(kZoomMax, 'g', QLocale::FloatingPointShortest)));
    grid->addWidget(zoomEdit, 7, 6);

    auto *fog = check(QStringLiteral("Depth Cueing "), depthcue, "depthcue");
    fog->setToolTip(QStringLiteral("Fade distant objects toward the fog color"));
    grid->addWidget(fog, 8, 0);
    grid->addWidget(rightLabel(QStringLiteral("Intensity: ")), 8, 1);
    auto *fogIntensity = fraction(depthcueIntensity, 0.05, "depthcueIntensity");
    fogIntensity->setMaximumWidth(wide);
    fogIntensity->setToolTip(QStringLiteral("Strength of the fading; at 1.0 the most distant objects\n"
                                            "blend completely into the fog color"));
    grid->addWidget(fogIntensity, 8, 2);
    grid->addWidget(rightLabel(QStringLiteral("Color: ")), 8, 3);
    // The fog colour edit has no validator because "auto" is also allowed; its text is checked on
    // Apply instead.
    auto *fogColor = edit(depthcueColor, "depthcueColor", nullptr, true);
    fogColor->setToolTip(QStringLiteral("Fog color name, or \"auto\" to fade toward the background"));
    grid->addWidget(fogColor, 8, 4);
    grid->addWidget(rightLabel(QStringLiteral("Start: ")), 8, 5);
    // Both start edits share one validator, so fog and blur accept the same texts.
    auto *fogStart = edit(depthcueStart, "depthcueStart", startValidator);
    fogStart->setToolTip(QStringLiteral("Box fraction along the view direction where the fading starts\n"
                                        "(0.0 = near side, 1.0 = far side), or \"auto\" to start at the\n"
                                        "nearest rendered object"));
    grid->addWidget(fogStart, 8, 6);

    auto *blur = check(QStringLiteral("Defocus "), defocus, "defocus");
    blur->setToolTip(QStringLiteral("Blur distant objects as if the camera were focused on the front"));
    grid->addWidget(blur, 9, 0);
    grid->addWidget(rightLabel(QStringLiteral("Intensity: ")), 9, 1);
    auto *blurIntensity = fraction(defocusIntensity, 0.05, "defocusIntensity");
    blurIntensity->setMaximumWidth(wide);
    blurIntensity->setToolTip(QStringLiteral("Strength of the blur; at 1.0 the most distant objects are\n"
                                             "blurred over a radius of 1 percent of the image height"));
    grid->addWidget(blurIntensity, 9, 2);
    grid->addWidget(rightLabel(QStringLiteral("Start: ")), 9, 5);
    auto *blurStart = edit(defocusStart, "defocusStart", startValidator);
    blurStart->setToolTip(QStringLiteral("Box fraction along the view direction where the blurring starts\n"
                                         "(0.0 = near side, 1.0 = far side), or \"auto\" to start at the\n"
                                         "nearest rendered object"));
    grid->addWidget(blurStart, 9, 6);

    // Quality, outlines, shininess, metal.
    grid->addWidget(rightLabel(QStringLiteral("Quality:")), 11, 0);
    auto *fsaa = check(QStringLiteral("FSAA  "), antialias, "antialias");
    grid->addWidget(fsaa, 11, 2, Qt::AlignLeft);
    auto *ambientOcclusion = check(QStringLiteral("SSAO: "), ssao, "ssao");
    ambientOcclusion->setLayoutDirection(Qt::RightToLeft);
    grid->addWidget(ambientOcclusion, 11, 3, Qt::AlignRight);
    auto *aoStrength = fraction(ssaoStrength, 0.1, "ssaoStrength");
    aoStrength->setMaximumWidth(wide);
    grid->addWidget(aoStrength, 11, 4);
    grid->addWidget(rightLabel(QStringLiteral("Samples: ")), 11, 5);
    // A value of 0 is shown as "auto" through the special value text; values 1 to 3 can be chosen
    // here but become 0 on Apply.
    auto *samples = named(new QSpinBox, "ssaoSamples");
    samples->setRange(0, 64);
    samples->setSingleStep(4);
    samples->setSpecialValueText(QStringLiteral("auto"));
    samples->setValue(ssaoSamples);
    samples->setMaximumWidth(3 * wide / 2);
    samples->setToolTip(QStringLiteral(
        "Number of SSAO sampling directions (4 - 64). With \"auto\" exported\n"
        "dump image commands derive the count from the SSAO strength and\n"
        "interactive renders use a reduced fixed count; an explicit number\napplies to both."));
    grid->addWidget(samples, 11, 6);

    auto *outlines = check(QStringLiteral("Outline "), outline, "outline");
    outlines->setToolTip(QStringLiteral("Draw outlines along the visible edges of rendered objects"));
    grid->addWidget(outlines, 12, 0);
    // Outline widths are limited to 1 to 16 pixels by the spin box itself, so this value needs no
    // check on Apply.
    auto *lineWidthSpin = named(new QSpinBox, "outlineWidth");
    lineWidthSpin->setRange(1, 16);
    lineWidthSpin->setValue(outlineWidth);
    lineWidthSpin->setMaximumWidth(wide);
    lineWidthSpin->setToolTip(QStringLiteral("Width of the outlines in pixels"));
    grid->addWidget(lineWidthSpin, 12, 1);
    auto *lineColorEdit = edit(outlineColor, "outlineColor", colorValidator, true);
    lineColorEdit->setToolTip(QStringLiteral("Color of the outlines"));
    grid->addWidget(lineColorEdit, 12, 2);
    grid->addWidget(rightLabel(QStringLiteral("Shiny: ")), 12, 3);
    auto *shinySpin = fraction(shiny, 0.1, "shiny");
    shinySpin->setMaximumWidth(wide);
    grid->addWidget(shinySpin, 12, 4);
    grid->addWidget(rightLabel(QStringLiteral("Specular: ")), 12, 5);
    auto *specularCombo = named(new QComboBox, "specular");
    specularCombo->addItems({"auto", "none", "wide", "narrow", "tight"});
    selectComboItem(specularCombo, specular);
    specularCombo->setToolTip(QStringLiteral("Width of the specular highlights; \"auto\" derives it from the\n"
                                             "shiny factor and \"none\" turns the highlights off"));
    grid->addWidget(specularCombo, 12, 6);

    auto *metallic = check(QStringLiteral("Metal Effect "), metal, "metal");
    metallic->setToolTip(QStringLiteral("Render objects as if made of metal instead of colored plastic"));
    grid->addWidget(metallic, 13, 0);
    grid->addWidget(rightLabel(QStringLiteral("Intensity: ")), 13, 1);
    auto *metalSpin = fraction(metalIntensity, 0.05, "metalIntensity");
    metalSpin->setMaximumWidth(wide);
    metalSpin->setToolTip(QStringLiteral("How metallic the objects appear; at 1.0 they are rendered\n"
                                         "as bare metal, smaller values blend toward the default look"));
    grid->addWidget(metalSpin, 13, 2);
    grid->addWidget(rightLabel(QStringLiteral("Metal Finish: ")), 13, 3);
    auto *finish = named(new QComboBox, "metalFinish");
    finish->addItems({"satin", "polished", "mirror"});
    selectComboItem(finish, metalFinish);
    finish->setToolTip(QStringLiteral("Surface finish of metallic objects: \"satin\" resembles brushed\n"
                                      "metal, \"polished\" concentrates the sheen, and \"mirror\" reflects\n"
                                      "the surroundings like a curved mirror"));
    grid->addWidget(finish, 13, 4);

    // View centre and camera up.
    auto *centerMode = named(new QComboBox, "centerDynamic");
    centerMode->addItems({"Static:", "Dynamic:"});
    // Index 0 is static and 1 is dynamic; Apply reads the index back the same way.
    centerMode->setCurrentIndex(centerDynamic ? 1 : 0);
    centerMode->setToolTip(QStringLiteral("Static: center fractions are applied only once.\n"
                                          "Dynamic: center fractions are applied every step."));
    grid->addWidget(centerMode, 15, 0);
    QDoubleSpinBox *centres[3];
    const char *centreNames[] = {"centerX", "centerY", "centerZ"};
    const double centreValues[] = {centerX, centerY, centerZ};
    const char *centreLabels[] = {"X-Center: ", "Y-Center: ", "Z-Center: "};
    // Labels and boxes alternate across columns 1 to 6, one pair per axis, so x sits in columns
    // 1-2, y in 3-4 and z in 5-6.
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(rightLabel(QLatin1String(centreLabels[i])), 15, 1 + 2 * i);
        centres[i] = fraction(centreValues[i], 0.05, centreNames[i]);
        centres[i]->setMaximumWidth(wide);
        grid->addWidget(centres[i], 15, 2 + 2 * i);
    }
    auto *upLabel = rightLabel(QStringLiteral("Camera up:"));
    upLabel->setToolTip(QStringLiteral("Direction pointing up in the image; must not be the zero vector"));
    grid->addWidget(upLabel, 16, 0);
    QLineEdit *ups[3];
    const char *upNames[] = {"upX", "upY", "upZ"};
    const double upValues[] = {upX, upY, upZ};
    const char *upLabels[] = {"X-Direction: ", "Y-Direction: ", "Z-Direction: "};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(rightLabel(QLatin1String(upLabels[i])), 16, 1 + 2 * i);
        // Up components accept any double; a zero vector is refused only on Apply, and the old
        // vector then stays.
        ups[i] = edit(g6(upValues[i]), upNames[i], anyValidator);
        grid->addWidget(ups[i], 16, 2 + 2 * i);
    }

    // Lights and gamma.
    auto *lightsRow = new QHBoxLayout;
    lightsRow->setSpacing(6);
    auto *lightsLabel = new QLabel(QStringLiteral("Lights: "));
    lightsLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lightsRow->addWidget(lightsLabel, 2);
    // Each light entry carries its label stretch and its starting value; the spin boxes share
    // stretch 2.
    struct LightControl {
        const char *label;
        int stretch;
        double value;
        const char *name;
    };
    const LightControl lightControls[] = {{"Ambient: ", 4, ambientLight, "ambientLight"},
                                          {"Key: ", 3, keyLight, "keyLight"},
                                          {"Fill: ", 3, fillLight, "fillLight"},
                                          {"Back: ", 3, backLight, "backLight"}};
    QDoubleSpinBox *lights[4];
    for (int i = 0; i < 4; ++i) {
        lightsRow->addWidget(rightLabel(QLatin1String(lightControls[i].label)), lightControls[i].stretch);
        lights[i] = fraction(lightControls[i].value, 0.05, lightControls[i].name);
        lightsRow->addWidget(lights[i], 2);
    }
    lightsRow->addWidget(rightLabel(QStringLiteral("Gamma: ")), 4);
    // Gamma is limited to 0.1 to 10, the same limits the command text clamps to.
    auto *gammaSpin = fraction(gamma, 0.1, "gamma", 0.1, 10.0);
    gammaSpin->setToolTip(QStringLiteral("Gamma adjustment of the rendered objects; values above 1.0\n"
                                         "lighten the image and bring out shading detail in dimly lit\n"
                                         "regions, values below 1.0 darken it and increase the contrast"));
    lightsRow->addWidget(gammaSpin, 2);
    // The lights sit in their own row layout spanning all seven grid columns, so their spacing is
    // independent of the columns above.
    grid->addLayout(lightsRow, 18, 0, 1, 7);

    addDialogButtons(dialog, grid, 20, QStringLiteral("dump_image.html"));

    // Controls that only matter when their switch is on.
    const bool threeD = dimension == 3;
    // In 2-d, the view angles and the z part of the up vector stay disabled and keep their values.
    theta->setEnabled(threeD);
    phi->setEnabled(threeD);
    ups[2]->setEnabled(threeD);
    // These links are made after every control exists, and each dependent's initial state comes
    // from its switch.
    enableWith(gradient, {top});
    enableWith(fog, {fogIntensity, fogColor, fogStart});
    enableWith(blur, {blurIntensity, blurStart});
    enableWith(outlines, {lineWidthSpin, lineColorEdit});
    enableWith(metallic, {metalSpin, finish});

    // Cancel or closing the dialog leaves the viewer's state and toolbar untouched.
    if (dialog.exec() != QDialog::Accepted) return;

    GlobalSettingsInput in;
    in.showAxes = axes->isChecked();
    // Tested in the engine's own order of the placement words.
    for (int i : {0, 2, 1, 3, 4})
        if (places[i]->isChecked()) {
            // The first checked button in that order wins; with none checked, the placement text
            // stays empty.
            in.axesLocation = kAxesLocations[i];
            break;
        }
    // number() and text() turn a rejected edit into an empty optional, so its member keeps the old
    // value.
    in.axesLength = number(axesLen);
    in.axesDiameter = number(axesDiam);
    in.axesOpacity = number(axesOpac);
    in.showBox = box->isChecked();
    in.boxDiameter = number(boxDiam);
    in.boxOpacity = number(boxOpac);
    in.boxColor = text(boxCol);
    in.showSubbox = subbox->isChecked();
    in.subboxDiameter = number(subDiam);
    in.backColor = text(bottom);
    in.backColor2 = text(top);
    in.useGradient = gradient->isChecked();
    in.zoom = number(zoomEdit);
    in.hrot = theta->value();
    in.vrot = phi->value();
    in.antialias = fsaa->isChecked();
    in.ssao = ambientOcclusion->isChecked();
    in.ssaoStrength = aoStrength->value();
    // The raw spin value is passed on, and applyGlobalSettings turns 1 to 3 into 0.
    in.ssaoSamples = samples->value();
    in.shiny = shinySpin->value();
    in.specular = specularCombo->currentText();
    in.depthcue = fog->isChecked();
    in.depthcueIntensity = fogIntensity->value();
    // The fog colour is checked here rather than by a validator: it must be "auto" or an engine
    // colour name, else it is left unchanged.
    in.depthcueColor = fogColorChoice(fogColor->text(), *colorValidator);
    in.depthcueStart = text(fogStart);
    in.defocus = blur->isChecked();
    in.defocusIntensity = blurIntensity->value();
    in.defocusStart = text(blurStart);
    in.outline = outlines->isChecked();
    in.outlineWidth = lineWidthSpin->value();
    in.outlineColor = text(lineColorEdit);
    in.metal = metallic->isChecked();
    in.metalIntensity = metalSpin->value();
    in.metalFinish = finish->currentText();
    // Index 1, "Dynamic:", sets centerDynamic.
    in.centerDynamic = centerMode->currentIndex() == 1;
    in.centerX = centres[0]->value();
    in.centerY = centres[1]->value();
    in.centerZ = centres[2]->value();
    in.upX = number(ups[0]);
    in.upY = number(ups[1]);
    in.upZ = number(ups[2]);
    in.ambientLight = lights[0]->value();
    in.keyLight = lights[1]->value();
    in.fillLight = lights[2]->value();
    in.backLight = lights[3]->value();
    in.gamma = gammaSpin->value();
    // All values are stored in one pass before the toolbar is updated, so the buttons mirror the
    // stored state rather than the widgets.
    applyGlobalSettings(*this, in);

    setToolbarButton(this, "axes", showAxes);
    setToolbarButton(this, "box", showBox);
    setToolbarButton(this, "antialias", antialias);
    setToolbarButton(this, "ssao", ssao);
    // The shiny button counts as on only above kShinyThreshold, so a small nonzero shininess
    // leaves it unchecked.
    setToolbarButton(this, "shiny", shiny > kShinyThreshold);
    setToolbarButton(this, "depthcue", depthcue);
    setToolbarButton(this, "defocus", defocus);
    // The picture is rebuilt only after the state and the toolbar agree.
    createImage();
}
