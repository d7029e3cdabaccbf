/*
 * Builds the "Global image settings" dialog, a seven-column grid of controls filled from a
 * ViewerState and read back by input() into a GlobalSettingsInput. The constructor lays out header
 * and separator rows, then calls one builder per section (scene, look, quality, view, lights) and
 * the shared button row; each builder stores its widgets in members that input() reads later.
 * linkSwitches() must run after the builders because it wires widgets they created, greying out
 * dependents while their checkbox is off and disabling 3D-only fields for other dimensions. The
 * dialog holds no settings of its own: every value lives in a widget until input() collects it.
 */
#include "snapshot/globalsettingsdialog.h"

#include "core/smallwidgets.h"
#include "snapshot/dumpimagecommand.h"
#include "snapshot/rowbuilders.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

namespace {

// Returns the same pointer it was given, so a fresh `new` widget can be created and named in one
// expression; the object name comes from the Latin-1 text.
template <class W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QDoubleSpinBox *fraction(double value, double step, const char *name, double lo = 0.0, double hi = 1.0)
{
    // Range is set before value because setValue clamps to the current range; with the defaults
    // lo=0, hi=1 a stored 1.3 would show as 1.0.
    auto *spin = named(new QDoubleSpinBox, name);
    spin->setRange(lo, hi);
    spin->setSingleStep(step);
    spin->setValue(value);
    return spin;
}

QSpinBox *angle(int value, int lo, int hi, const char *name, const char *tip)
{
    auto *spin = named(new QSpinBox, name);
    spin->setRange(lo, hi);
    spin->setSingleStep(5);
    // Wrapping makes stepping past an end jump to the other: with range 0..360 and step 5,
    // stepping up from 360 gives 0, and for -180..180 stepping up from 180 gives -180.
    spin->setWrapping(true);
    spin->setValue(value);
    spin->setToolTip(QLatin1String(tip));
    return spin;
}

void enableWith(QCheckBox *box, const QList<QWidget *> &dependents)
{
    for (QWidget *w : dependents) {
        // Syncing the current state first is needed because toggled only fires on a change, so
        // dependents would otherwise start enabled even when the box is unchecked.
        w->setEnabled(box->isChecked());
        QObject::connect(box, &QCheckBox::toggled, w, &QWidget::setEnabled);
    }
}

QString shortest(double x)
{
    // FloatingPointShortest picks the fewest digits that still read back as the same double, so
    // 0.1 prints as "0.1" rather than a long expansion.
    return QString::number(x, 'g', QLocale::FloatingPointShortest);
}

} // namespace

GlobalSettingsDialog::GlobalSettingsDialog(const ViewerState &s, int dimension, QWidget *parent)
    : SnapshotDialog(QStringLiteral("Global image settings"), parent), grid(new QGridLayout(this))
{
    // Relative column weights for the seven grid columns; the last column, holding the rightmost
    // fields, gets the least spare width.
    const int stretch[] = {4, 4, 5, 5, 5, 5, 3};
    for (int c = 0; c < 7; ++c) grid->setColumnStretch(c, stretch[c]);
    // SetMinAndMaxSize pins the dialog size to what the layout asks for, so it cannot be resized
    // beyond its contents.
    grid->setSizeConstraint(QLayout::SetMinAndMaxSize);
    grid->addWidget(framedHeader(QStringLiteral("Global image settings:")), 0, 0, 1, 7, Qt::AlignHCenter);
    // Separators sit between sections: scene rows 2-5, look rows 7-9, quality rows 11-13, view
    // rows 15-16, lights row 18, and buttons on row 20.
    for (int row : {1, 6, 10, 14, 17, 19}) grid->addWidget(new QHline, row, 0, 1, 7);
    // Pixel width of ten digit-like characters in the dialog font; most fields use it as their
    // maximum width, and some use 1.5 times it.
    wide = QFontMetrics(font()).horizontalAdvance(QStringLiteral("0.00000000"));

    addSceneRows(s);
    addLookRows(s);
    addQualityRows(s);
    addViewRows(s);
    addLightsRow(s);
    addButtonRow(grid, 20, 7, QStringLiteral("dump_image.html"));
    // Must stay last: linkSwitches dereferences widgets that every add*Rows call above creates.
    linkSwitches(dimension);
}

// Fills columns 0-2 of row.row with a checkbox, an "Intensity" label and a 0..1 spin box stepping
// by 0.05, and hands the new widgets back through the reference parameters so the caller's members
// point at them.
void GlobalSettingsDialog::addEffectRow(const EffectRow &row, QCheckBox *&box, QDoubleSpinBox *&intensity)
{
    box = Rows::check(QString::fromLatin1(row.label), row.on, row.name);
    box->setToolTip(QString::fromLatin1(row.tip));
    grid->addWidget(box, row.row, 0);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Intensity: ")), row.row, 1);
    intensity = fraction(row.intensity, 0.05, row.intensityName);
    intensity->setMaximumWidth(wide);
    intensity->setToolTip(QString::fromLatin1(row.intensityTip));
    grid->addWidget(intensity, row.row, 2);
}

void GlobalSettingsDialog::addSceneRows(const ViewerState &s)
{
    struct {
        // Validators are parented to the dialog and shared by several fields; size accepts 0.00001
        // to 5 with 5 decimals, opacity 0 to 1 with 3 decimals.
        QValidator *size, *opacity, *colour;
    } v{new QDoubleValidator(0.00001, 5.0, 5, this), new QDoubleValidator(0.0, 1.0, 3, this),
        new QColorValidator(this)};
    // A width of 0 means "use wide"; opacity fields pass 3 * wide / 2 instead.
    auto edit = [&](const QString &value, const char *name, QValidator *validator, int width = 0) {
        auto *e = named(new QLineEdit(value), name);
        e->setValidator(validator);
        e->setMaximumWidth(width ? width : wide);
        return e;
    };
    // Rows of a switch followed by label-and-field pairs.
    auto addSwitchRow = [&](int row, QCheckBox *box, const QList<std::pair<const char *, QWidget *>> &fields) {
        // Column 0 holds the switch, then each label/field pair takes the next two columns, so
        // three pairs fill columns 1-6.
        box->setMaximumWidth(wide);
        grid->addWidget(box, row, 0);
        int column = 1;
        for (const auto &[label, field] : fields) {
            grid->addWidget(Rows::rightLabel(QLatin1String(label)), row, column++);
            grid->addWidget(field, row, column++);
        }
    };

    axes = Rows::check(QStringLiteral("Axes "), s.showAxes, "showAxes");
    axes->setMaximumWidth(wide);
    grid->addWidget(axes, 2, 0);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Location: ")), 2, 1);
    const QStringList placeNames = {"Lower Left", "Upper Left", "Lower Right", "Upper Right", "Center"};
    // QButtonGroup is exclusive by default, so at most one placement radio is checked; if the
    // stored location matches no entry, none is.
    auto *placement = new QButtonGroup(this);
    for (int i = 0; i < placeNames.size(); ++i) {
        auto *radio = new QRadioButton(placeNames[i]);
        // places keeps the radios in placeNames order, and that index is also used into
        // kAxesLocations for the object name and for input().
        radio->setObjectName(QStringLiteral("axes_") + kAxesLocations[i]);
        radio->setChecked(s.axesLocation == kAxesLocations[i]);
        placement->addButton(radio);
        places << radio;
        // The first four radios are centred in columns 2-5; the fifth lands in column 6 with
        // default alignment.
        if (i < 4)
            grid->addWidget(radio, 2, 2 + i, Qt::AlignCenter);
        else
            grid->addWidget(radio, 2, 2 + i);
    }
    axesLength = edit(g6(s.axesLength), "axesLength", v.size);
    axesDiameter = edit(g6(s.axesDiameter), "axesDiameter", v.size);
    axesOpacity = edit(g6(s.axesOpacity), "axesOpacity", v.opacity, 3 * wide / 2);
    const QList<std::pair<const char *, QWidget *>> axesFields = {
        {"Length: ", axesLength}, {"Diameter: ", axesDiameter}, {"Opacity: ", axesOpacity}};
    // Axes fields go on row 3 with column 0 left empty, because the axes checkbox already sits on
    // row 2 with the placement radios.
    int column = 1;
    for (const auto &[label, field] : axesFields) {
        grid->addWidget(Rows::rightLabel(QLatin1String(label)), 3, column++);
        grid->addWidget(field, 3, column++);
    }

    box = Rows::check(QStringLiteral("Box "), s.showBox, "showBox");
    boxColor = edit(s.boxColor, "boxColor", v.colour);
    boxColor->setCompleter(new QColorCompleter(this));
    boxDiameter = edit(g6(s.boxDiameter), "boxDiameter", v.size);
    boxOpacity = edit(g6(s.boxOpacity), "boxOpacity", v.opacity, 3 * wide / 2);
    addSwitchRow(4, box, {{"Color: ", boxColor}, {"Diameter: ", boxDiameter}, {"Opacity: ", boxOpacity}});

    subbox = Rows::check(QStringLiteral("Subbox "), s.showSubbox, "showSubbox");
    subboxDiameter = edit(g6(s.subboxDiameter), "subboxDiameter", v.size);
    // hrot is limited to 0..360 and vrot to -180..180, both stepping by 5 with wrap-around.
    theta = angle(s.hrot, 0, 360, "hrot", "Viewing angle in degrees away from the +z axis");
    phi = angle(s.vrot, -180, 180, "vrot", "Azimuthal viewing angle in degrees around the z axis");
    for (QSpinBox *spin : {theta, phi}) spin->setMaximumWidth(3 * wide / 2);
    addSwitchRow(5, subbox, {{"Diameter: ", subboxDiameter}, {"View theta: ", theta}, {"View phi: ", phi}});
}

void GlobalSettingsDialog::addLookRows(const ViewerState &s)
{
    struct {
        // The start validator accepts either the word "auto" or a signed decimal such as "0.5",
        // "-.25" or "3."; it sets no numeric range.
        QValidator *colour, *zoom, *start;
    } v{new QColorValidator(this), new QDoubleValidator(kZoomMin, kZoomMax, 3, this),
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^(auto|-?(\\d+\\.?\\d*|\\.\\d+))$")),
                                        this)};
    auto edit = [&](const QString &value, const char *name, QValidator *validator, bool colours) {
        auto *e = named(new QLineEdit(value), name);
        // A null validator leaves the field free-form, which the fog colour field relies on.
        if (validator) e->setValidator(validator);
        if (colours) e->setCompleter(new QColorCompleter(this));
        e->setMaximumWidth(wide);
        return e;
    };

    grid->addWidget(Rows::rightLabel(QStringLiteral("Background:")), 7, 0);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Bottom: ")), 7, 1);
    bottom = edit(s.backColor, "backColor", v.colour, true);
    grid->addWidget(bottom, 7, 2);
    gradient = Rows::check(QStringLiteral("Gradient: "), s.useGradient, "useGradient");
    // Right-to-left puts the tick box after its text, so with right alignment it sits next to the
    // top colour field in column 4.
    gradient->setLayoutDirection(Qt::RightToLeft);
    gradient->setToolTip(QStringLiteral("Blend the background from the bottom to the top color"));
    grid->addWidget(gradient, 7, 3, Qt::AlignRight);
    top = edit(s.backColor2, "backColor2", v.colour, true);
    grid->addWidget(top, 7, 4);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Zoom: ")), 7, 5);
    zoom = edit(g6(s.zoom), "zoom", v.zoom, false);
    // The stated range uses shortest() so the tooltip shows the zoom limits without trailing
    // digits.
    zoom->setToolTip(QStringLiteral("Zoom factor of the view (range: %1 -- %2)").arg(shortest(kZoomMin), shortest(kZoomMax)));
    grid->addWidget(zoom, 7, 6);

    // One template shared by both depth effects; %1 is filled with "fading" or "blurring" below.
    const QString startTip = QStringLiteral("Box fraction along the view direction where the %1 starts\n"
                                            "(0.0 = near side, 1.0 = far side), or \"auto\" to start at the\n"
                                            "nearest rendered object");
    addEffectRow({8, "Depth Cueing ", s.depthcue, "depthcue", "Fade distant objects toward the fog color",
                  s.depthcueIntensity, "depthcueIntensity",
                  "Strength of the fading; at 1.0 the most distant objects\n"
                  "blend completely into the fog color"},
                 fog, fogIntensity);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Color: ")), 8, 3);
    // Passing nullptr means no validator, so "auto" and any other text are accepted here.
    fogColor = edit(s.depthcueColor, "depthcueColor", nullptr, true);
    fogColor->setToolTip(QStringLiteral("Fog color name, or \"auto\" to fade toward the background"));
    grid->addWidget(fogColor, 8, 4);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Start: ")), 8, 5);
    fogStart = edit(s.depthcueStart, "depthcueStart", v.start, false);
    fogStart->setToolTip(startTip.arg(QStringLiteral("fading")));
    grid->addWidget(fogStart, 8, 6);

    addEffectRow({9, "Defocus ", s.defocus, "defocus", "Blur distant objects as if the camera were focused on the front",
                  s.defocusIntensity, "defocusIntensity",
                  "Strength of the blur; at 1.0 the most distant objects are\n"
                  "blurred over a radius of 1 percent of the image height"},
                 blur, blurIntensity);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Start: ")), 9, 5);
    blurStart = edit(s.defocusStart, "defocusStart", v.start, false);
    blurStart->setToolTip(startTip.arg(QStringLiteral("blurring")));
    grid->addWidget(blurStart, 9, 6);
}

void GlobalSettingsDialog::addQualityRows(const ViewerState &s)
{
    grid->addWidget(Rows::rightLabel(QStringLiteral("Quality:")), 11, 0);
    fsaa = Rows::check(QStringLiteral("FSAA  "), s.antialias, "antialias");
    grid->addWidget(fsaa, 11, 2, Qt::AlignLeft);
    ambientOcclusion = Rows::check(QStringLiteral("SSAO: "), s.ssao, "ssao");
    // Same right-to-left trick as the gradient box, keeping the SSAO tick next to its strength
    // field in column 4.
    ambientOcclusion->setLayoutDirection(Qt::RightToLeft);
    grid->addWidget(ambientOcclusion, 11, 3, Qt::AlignRight);
    aoStrength = fraction(s.ssaoStrength, 0.1, "ssaoStrength");
    aoStrength->setMaximumWidth(wide);
    grid->addWidget(aoStrength, 11, 4);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Samples: ")), 11, 5);
    samples = named(new QSpinBox, "ssaoSamples");
    // 0 is the minimum and is displayed as "auto" through the special value text; stepping by 4
    // goes 0, 4, 8 and so on, so 0 is passed on as the "auto" choice.
    samples->setRange(0, 64);
    samples->setSingleStep(4);
    samples->setSpecialValueText(QStringLiteral("auto"));
    samples->setValue(s.ssaoSamples);
    samples->setMaximumWidth(3 * wide / 2);
    samples->setToolTip(QStringLiteral(
        "Number of SSAO sampling directions (4 - 64). With \"auto\" exported\n"
        "dump image commands derive the count from the SSAO strength and\n"
        "interactive renders use a reduced fixed count; an explicit number\napplies to both."));
    grid->addWidget(samples, 11, 6);

    outlines = Rows::check(QStringLiteral("Outline "), s.outline, "outline");
    outlines->setToolTip(QStringLiteral("Draw outlines along the visible edges of rendered objects"));
    grid->addWidget(outlines, 12, 0);
    outlineWidth = named(new QSpinBox, "outlineWidth");
    // Outline width is limited to 1..16 pixels.
    outlineWidth->setRange(1, 16);
    outlineWidth->setValue(s.outlineWidth);
    outlineWidth->setMaximumWidth(wide);
    outlineWidth->setToolTip(QStringLiteral("Width of the outlines in pixels"));
    grid->addWidget(outlineWidth, 12, 1);
    outlineColor = named(new QLineEdit(s.outlineColor), "outlineColor");
    outlineColor->setValidator(new QColorValidator(this));
    outlineColor->setCompleter(new QColorCompleter(this));
    outlineColor->setMaximumWidth(wide);
    outlineColor->setToolTip(QStringLiteral("Color of the outlines"));
    grid->addWidget(outlineColor, 12, 2);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Shiny: ")), 12, 3);
    shiny = fraction(s.shiny, 0.1, "shiny");
    shiny->setMaximumWidth(wide);
    grid->addWidget(shiny, 12, 4);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Specular: ")), 12, 5);
    specular = named(new QComboBox, "specular");
    specular->addItems({"auto", "none", "wide", "narrow", "tight"});
    // Picks the entry matching the stored specular text.
    selectComboItem(specular, s.specular);
    specular->setToolTip(QStringLiteral("Width of the specular highlights; \"auto\" derives it from the\n"
                                        "shiny factor and \"none\" turns the highlights off"));
    grid->addWidget(specular, 12, 6);

    addEffectRow({13, "Metal Effect ", s.metal, "metal", "Render objects as if made of metal instead of colored plastic",
                  s.metalIntensity, "metalIntensity",
                  "How metallic the objects appear; at 1.0 they are rendered\n"
                  "as bare metal, smaller values blend toward the default look"},
                 metallic, metalIntensity);
    grid->addWidget(Rows::rightLabel(QStringLiteral("Metal Finish: ")), 13, 3);
    finish = named(new QComboBox, "metalFinish");
    finish->addItems({"satin", "polished", "mirror"});
    // Picks the entry matching the stored metal finish.
    selectComboItem(finish, s.metalFinish);
    finish->setToolTip(QStringLiteral("Surface finish of metallic objects: \"satin\" resembles brushed\n"
                                      "metal, \"polished\" concentrates the sheen, and \"mirror\" reflects\n"
                                      "the surroundings like a curved mirror"));
    grid->addWidget(finish, 13, 4);
}

void GlobalSettingsDialog::addViewRows(const ViewerState &s)
{
    centerMode = named(new QComboBox, "centerDynamic");
    // Index 0 means static and 1 dynamic; input() converts back by testing for index 1.
    centerMode->addItems({"Static:", "Dynamic:"});
    centerMode->setCurrentIndex(s.centerDynamic ? 1 : 0);
    centerMode->setToolTip(QStringLiteral("Static: center fractions are applied only once.\n"
                                          "Dynamic: center fractions are applied every step."));
    grid->addWidget(centerMode, 15, 0);
    auto *upLabel = Rows::rightLabel(QStringLiteral("Camera up:"));
    upLabel->setToolTip(QStringLiteral("Direction pointing up in the image; must not be the zero vector"));
    grid->addWidget(upLabel, 16, 0);

    struct AxisRow {
        const char *centreLabel, *centreName, *upLabel, *upName;
        double centre, up;
    };
    const AxisRow rows[] = {{"X-Center: ", "centerX", "X-Direction: ", "upX", s.centerX, s.upX},
                            {"Y-Center: ", "centerY", "Y-Direction: ", "upY", s.centerY, s.upY},
                            {"Z-Center: ", "centerZ", "Z-Direction: ", "upZ", s.centerZ, s.upZ}};
    // One unbounded double validator shared by all three camera-up fields.
    auto *anyNumber = new QDoubleValidator(this);
    // Pair i uses columns 1+2i and 2+2i: X in columns 1-2, Y in 3-4, Z in 5-6, with centres on row
    // 15 and up directions on row 16.
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(Rows::rightLabel(QLatin1String(rows[i].centreLabel)), 15, 1 + 2 * i);
        // Centre fractions use the default 0..1 range with step 0.05.
        centres[i] = fraction(rows[i].centre, 0.05, rows[i].centreName);
        centres[i]->setMaximumWidth(wide);
        grid->addWidget(centres[i], 15, 2 + 2 * i);
        grid->addWidget(Rows::rightLabel(QLatin1String(rows[i].upLabel)), 16, 1 + 2 * i);
        ups[i] = named(new QLineEdit(g6(rows[i].up)), rows[i].upName);
        ups[i]->setValidator(anyNumber);
        ups[i]->setMaximumWidth(wide);
        grid->addWidget(ups[i], 16, 2 + 2 * i);
    }
}

void GlobalSettingsDialog::addLightsRow(const ViewerState &s)
{
    // A nested horizontal layout spanning all seven grid columns, so the nine light controls can
    // be spaced by their own stretch factors rather than the grid columns.
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    auto *label = new QLabel(QStringLiteral("Lights: "));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(label, 2);
    struct LightControl {
        const char *label;
        int stretch;
        double value;
        const char *name;
    };
    const LightControl controls[] = {{"Ambient: ", 4, s.ambientLight, "ambientLight"},
                                     {"Key: ", 3, s.keyLight, "keyLight"},
                                     {"Fill: ", 3, s.fillLight, "fillLight"},
                                     {"Back: ", 3, s.backLight, "backLight"}};
    for (int i = 0; i < 4; ++i) {
        row->addWidget(Rows::rightLabel(QLatin1String(controls[i].label)), controls[i].stretch);
        lights[i] = fraction(controls[i].value, 0.05, controls[i].name);
        row->addWidget(lights[i], 2);
    }
    row->addWidget(Rows::rightLabel(QStringLiteral("Gamma: ")), 4);
    // Gamma overrides the default 0..1 range with 0.1..10.
    gamma = fraction(s.gamma, 0.1, "gamma", 0.1, 10.0);
    gamma->setToolTip(QStringLiteral("Gamma adjustment of the rendered objects; values above 1.0\n"
                                     "lighten the image and bring out shading detail in dimly lit\n"
                                     "regions, values below 1.0 darken it and increase the contrast"));
    row->addWidget(gamma, 2);
    grid->addLayout(row, 18, 0, 1, 7);
}

void GlobalSettingsDialog::linkSwitches(int dimension)
{
    // Any dimension other than 3 disables the view angles and the Z up component; nothing
    // re-enables them while the dialog is open.
    const bool threeD = dimension == 3;
    theta->setEnabled(threeD);
    phi->setEnabled(threeD);
    ups[2]->setEnabled(threeD);
    // Each list is greyed out while its checkbox is unchecked and follows every later toggle.
    enableWith(gradient, {top});
    enableWith(fog, {fogIntensity, fogColor, fogStart});
    enableWith(blur, {blurIntensity, blurStart});
    enableWith(outlines, {outlineWidth, outlineColor});
    enableWith(metallic, {metalIntensity, finish});
}

// Copies each widget's current value into a fresh GlobalSettingsInput; it does not change the
// dialog, so it can be called any number of times.
GlobalSettingsInput GlobalSettingsDialog::input() const
{
    GlobalSettingsInput in;
    in.showAxes = axes->isChecked();
    // Tested in the engine's own order of the placement words.
    for (int i : {0, 2, 1, 3, 4})
        if (places[i]->isChecked()) {
            // Only the first checked radio is used; with no radio checked, axesLocation keeps the
            // value GlobalSettingsInput starts with.
            in.axesLocation = kAxesLocations[i];
            break;
        }
    in.axesLength = Rows::number(axesLength);
    in.axesDiameter = Rows::number(axesDiameter);
    in.axesOpacity = Rows::number(axesOpacity);
    in.showBox = box->isChecked();
    in.boxDiameter = Rows::number(boxDiameter);
    in.boxOpacity = Rows::number(boxOpacity);
    in.boxColor = Rows::text(boxColor);
    in.showSubbox = subbox->isChecked();
    in.subboxDiameter = Rows::number(subboxDiameter);
    in.backColor = Rows::text(bottom);
    in.backColor2 = Rows::text(top);
    in.useGradient = gradient->isChecked();
    in.zoom = Rows::number(zoom);
    // Disabled widgets are still read, so in non-3D dimensions the angles and upZ keep their
    // loaded values.
    in.hrot = theta->value();
    in.vrot = phi->value();
    in.antialias = fsaa->isChecked();
    in.ssao = ambientOcclusion->isChecked();
    in.ssaoStrength = aoStrength->value();
    // 0 here is the value shown as "auto".
    in.ssaoSamples = samples->value();
    in.shiny = shiny->value();
    in.specular = specular->currentText();
    in.depthcue = fog->isChecked();
    in.depthcueIntensity = fogIntensity->value();
    // The fog colour text goes through fogColorChoice rather than Rows::text, unlike the other
    // colour fields.
    in.depthcueColor = fogColorChoice(fogColor->text());
    in.depthcueStart = Rows::text(fogStart);
    in.defocus = blur->isChecked();
    in.defocusIntensity = blurIntensity->value();
    in.defocusStart = Rows::text(blurStart);
    in.outline = outlines->isChecked();
    in.outlineWidth = outlineWidth->value();
    in.outlineColor = Rows::text(outlineColor);
    in.metal = metallic->isChecked();
    in.metalIntensity = metalIntensity->value();
    in.metalFinish = finish->currentText();
    // Index 1 is the "Dynamic:" entry added in addViewRows.
    in.centerDynamic = centerMode->currentIndex() == 1;
    in.centerX = centres[0]->value();
    in.centerY = centres[1]->value();
    in.centerZ = centres[2]->value();
    in.upX = Rows::number(ups[0]);
    in.upY = Rows::number(ups[1]);
    in.upZ = Rows::number(ups[2]);
    // lights follows the Ambient, Key, Fill, Back order used in addLightsRow.
    in.ambientLight = lights[0]->value();
    in.keyLight = lights[1]->value();
    in.fillLight = lights[2]->value();
    in.backLight = lights[3]->value();
    in.gamma = gamma->value();
    return in;
}
