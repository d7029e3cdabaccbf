/*
 * Turns the records read from the global and the atoms-and-bonds dialogs into changes of the
 * viewer's state. Small helpers decide, member by member, whether a value is taken. take copies
 * only present optionals. takeChoice switches the state to explicit colouring once a colour or
 * diameter text leaves its automatic word. explicitSize tells a typed number from a word.
 * applyGlobalSettings and applyAtomSettings each write the state in one pass, and
 * applyAtomSettings also returns which toolbar controls must follow. The size-choice functions
 * build combo entries from the same state.
 */
#include "snapshot/dialogrules.h"

#include "core/imagecolors.h"

namespace {

// An empty optional stands for a rejected edit and leaves the member as it was.
template <class T>
void take(T &member, const std::optional<T> &value)
{
    if (value) member = *value;
}

// Stores `text` when an explicit choice has been made before, or when the text
// differs from the automatic choice `automatic` (which then makes it explicit).
void takeChoice(ViewerState &s, QString &member, const QString &text, const char *automatic)
{
    // Once customColoring is on, every later text is stored, even one equal to the automatic word.
    // Before that, atomColor "element" against automatic "element" changes nothing, while "type"
    // turns customColoring on and is stored.
    if (s.customColoring) {
        member = text;
    } else if (text != QLatin1String(automatic)) {
        s.customColoring = true;
        member = text;
    }
}

// A size typed as a number, as opposed to a word or an atom-style variable.
std::optional<double> explicitSize(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

void appendUnique(QStringList &list, const QString &entry)
{
    // An entry already present keeps its earlier position, so the first occurrence decides the
    // order.
    if (!list.contains(entry)) list.append(entry);
}

} // namespace

// Index i names the placement of the dialog's i-th button; Apply tests the buttons in index order
// 0, 2, 1, 3, 4.
const QStringList kAxesLocations = {"yes", "upperleft", "lowerright", "upperright", "center"};

std::optional<QString> fogColorChoice(const QString &text)
{
    // Only the trimmed text is tested and returned, so " gold " yields "gold" when gold is an
    // engine colour; any other text yields nullopt and the old fog colour stays.
    const QString trimmed = text.trimmed();
    if (trimmed == QLatin1String("auto") || isImageColor(trimmed)) return trimmed;
    return std::nullopt;
}

void applyGlobalSettings(ViewerState &s, const GlobalSettingsInput &in)
{
    s.showAxes = in.showAxes;
    if (!in.axesLocation.isEmpty()) s.axesLocation = in.axesLocation;
    take(s.axesLength, in.axesLength);
    take(s.axesDiameter, in.axesDiameter);
    take(s.axesOpacity, in.axesOpacity);
    s.showBox = in.showBox;
    take(s.boxDiameter, in.boxDiameter);
    take(s.boxOpacity, in.boxOpacity);
    take(s.boxColor, in.boxColor);
    s.showSubbox = in.showSubbox;
    take(s.subboxDiameter, in.subboxDiameter);
    take(s.backColor, in.backColor);
    take(s.backColor2, in.backColor2);
    s.useGradient = in.useGradient;
    take(s.zoom, in.zoom);
    s.hrot = in.hrot;
    s.vrot = in.vrot;
    s.antialias = in.antialias;
    s.ssao = in.ssao;
    s.ssaoStrength = in.ssaoStrength;
    // Counts 1 to 3 become 0, the automatic choice, which matches the 4-to-64 range the command
    // text clamps to; 2 becomes 0 and 8 stays 8.
    s.ssaoSamples = in.ssaoSamples < 4 ? 0 : in.ssaoSamples;
    s.shiny = in.shiny;
    s.specular = in.specular;
    s.depthcue = in.depthcue;
    s.depthcueIntensity = in.depthcueIntensity;
    take(s.depthcueColor, in.depthcueColor);
    take(s.depthcueStart, in.depthcueStart);
    s.defocus = in.defocus;
    s.defocusIntensity = in.defocusIntensity;
    take(s.defocusStart, in.defocusStart);
    s.outline = in.outline;
    s.outlineWidth = in.outlineWidth;
    take(s.outlineColor, in.outlineColor);
    s.metal = in.metal;
    s.metalIntensity = in.metalIntensity;
    s.metalFinish = in.metalFinish;
    s.centerDynamic = in.centerDynamic;
    s.centerX = in.centerX;
    s.centerY = in.centerY;
    s.centerZ = in.centerZ;
    // The engine cannot orient a picture by the zero vector.
    if (in.upX && in.upY && in.upZ && !(*in.upX == 0.0 && *in.upY == 0.0 && *in.upZ == 0.0)) {
        s.upX = *in.upX;
        s.upY = *in.upY;
        s.upZ = *in.upZ;
    }
    s.ambientLight = in.ambientLight;
    s.keyLight = in.keyLight;
    s.fillLight = in.fillLight;
    s.backLight = in.backLight;
    s.gamma = in.gamma;
}

QString sizeChoiceText(double shown, double size)
{
    // With size 1.75, shown 3.5 becomes "3.50", which matches the fixed entries; with size 0.05,
    // shown 0.1 becomes "0.1".
    if (size > 0.1 && size < 5.0) return QString::number(shown, 'f', 2);
    return QString::number(shown, 'g', 3);
}

QStringList atomSizeChoices(const ViewerState &s, const QStringList &peratomProperties)
{
    QStringList choices;
    // Word entries come first and appear only when the system has the matching data; "type" is
    // always offered.
    if (s.elementsKnown) choices << QStringLiteral("element");
    if (s.hasRadius) choices << QStringLiteral("diameter");
    if (s.hasPairDiameters) choices << QStringLiteral("sigma");
    choices << QStringLiteral("type");
    for (const QString &property : peratomProperties)
        if (property.startsWith(QLatin1String("v_"))) choices << property;
    choices << QStringLiteral("3.50") << QStringLiteral("5.00") << QStringLiteral("3.00") << QStringLiteral("2.00");
    // With atomSize 1.75 this yields "3.50", which the deduplication below drops as a copy of the
    // fixed entry.
    choices << sizeChoiceText(2.0 * s.atomSize, s.atomSize); // the diameter of the radius
    // The current diameter text is added unless it is "none" or a variable.
    if (s.atomDiameter != QLatin1String("none") && !s.atomDiameter.startsWith(QLatin1String("v_")))
        choices << s.atomDiameter;
    QStringList unique;
    for (const QString &choice : choices) appendUnique(unique, choice);
    return unique;
}

QStringList bondSizeChoices(const ViewerState &s)
{
    // The current bond size is offered only when a bond diameter is set; bondSize 0.2 gives
    // "0.20", which is a duplicate and is dropped.
    QStringList choices = {"type", "atom", "0.10", "0.20", "0.40", "0.75"};
    if (s.bondDiameter != QLatin1String("none")) appendUnique(choices, sizeChoiceText(s.bondSize, s.bondSize));
    QStringList unique;
    for (const QString &choice : choices) appendUnique(unique, choice);
    return unique;
}

AtomToolbarSync applyAtomSettings(ViewerState &s, const AtomSettingsInput &in, bool hasAutobonds)
{
    AtomToolbarSync sync;
    s.showAtoms = in.showAtoms;
    // The vdw switch only picks one of two scale constants. The toolbar's vdw button is checked
    // only when atoms are shown and the chosen scale exceeds 1.
    s.atomScale = in.vdw ? kVdwScaleOn : kVdwScaleOff;
    sync.vdwEnabled = s.showAtoms;
    sync.vdwChecked = s.showAtoms && s.atomScale > 1.0;

    // Colour and bond diameter pass through takeChoice before the size blocks below, so
    // customColoring is settled by the time those blocks test it. atomDiameter itself is stored
    // unconditionally.
    takeChoice(s, s.atomColor, in.atomColor, "element");
    s.atomDiameter = in.atomDiameter;
    take(s.atomOpacity, in.atomOpacity);
    s.atomColorMap = in.atomColorMap;
    s.atomMapReverse = in.atomMapReverse;
    take(s.atomMapMin, in.atomMapMin);
    take(s.atomMapMax, in.atomMapMax);

    s.showBonds = in.showBonds;
    takeChoice(s, s.bondColor, in.bondColor, "atom");
    takeChoice(s, s.bondDiameter, in.bondDiameter, "atom");
    take(s.bondOpacity, in.bondOpacity);
    s.bondColorMap = in.bondColorMap;
    s.bondMapReverse = in.bondMapReverse;
    take(s.bondMapMin, in.bondMapMin);
    take(s.bondMapMax, in.bondMapMax);

    // Words and atom-style variables size the atoms themselves; only a typed number
    // is an explicit radius (and an incomplete text never becomes a zero radius).
    if (s.customColoring) {
        // An atomDiameter of "3.0" sets atomSize to 1.5, a radius; "type" leaves atomSize as it
        // was.
        if (const auto size = explicitSize(s.atomDiameter)) {
            s.atomSize = 0.5 * *size;
            sync.atomSizeShown = true;
        }
    }

    // autobond and bondcut change only when the engine can draw dynamic bonds; otherwise both keep
    // their values.
    if (hasAutobonds) {
        sync.autobondTouched = true;
        s.autobond = in.autobond;
        // Render time grows with the cube of the cut-off: the toolbar's limit holds here too.
        if (in.bondcut) s.bondcut = acceptedBondcut(*in.bondcut, s.bondcut, in.neighCutmax);
    }

    static const QStringList bondWords = {"type", "atom", "none"};
    // A bond size is taken when bonds are drawn in either way and the diameter is neither a word
    // nor unparsable; "0.3" sets bondSize to 0.3.
    if ((s.showBonds || s.autobond) && !bondWords.contains(s.bondDiameter)) {
        if (const auto size = explicitSize(s.bondDiameter)) {
            s.bondSize = *size;
            sync.bondSizeShown = true;
        }
    }

    s.showBodies = in.showBodies;
    s.bodyColor = in.bodyColor;
    take(s.bodySize, in.bodySize);
    // A bodyStyle of 0 (no shape checked) keeps the previous style; style 3 also forces shininess
    // to 0 and reports this to the toolbar.
    if (in.bodyStyle != 0) s.bodyStyle = in.bodyStyle;
    if (in.bodyStyle == 3) {
        s.shiny = 0.0;
        sync.shinyOff = true;
    }
    s.showEllipsoids = in.showEllipsoids;
    take(s.ellipsoidSize, in.ellipsoidSize);
    take(s.ellipsoidRefine, in.ellipsoidRefine);
    // A checked cylinders box gives style 2 and an unchecked one gives 1; unlike bodies and tris,
    // there is no keep-the-old case.
    s.ellipsoidStyle = in.ellipsoidCylinders ? 2 : 1;
    s.ellipsoidColor = in.ellipsoidColor;
    s.showLines = in.showLines;
    take(s.lineWidth, in.lineWidth);
    s.lineColor = in.lineColor;
    s.showTris = in.showTris;
    take(s.triSize, in.triSize);
    if (in.triStyle != 0) s.triStyle = in.triStyle;
    s.triColor = in.triColor;
    return sync;
}
