// What Apply of the global and the atoms-and-bonds dialogs does to the viewer's
// state, as plain functions over records of the dialogs' values. An edit whose text
// its validator does not accept reaches these functions as an empty optional and
// leaves its member alone. The dialogs only read widgets into the records and mirror
// the results in the viewer's toolbar.
#pragma once

#include "snapshot/viewerstate.h"

#include <QString>
#include <QStringList>

#include <optional>

// ---- global image settings ----

struct GlobalSettingsInput {
    bool showAxes = false;
    QString axesLocation; // word of the checked placement; empty when none is checked
    std::optional<double> axesLength, axesDiameter, axesOpacity;
    bool showBox = false;
    std::optional<QString> boxColor;
    std::optional<double> boxDiameter, boxOpacity;
    bool showSubbox = false;
    std::optional<double> subboxDiameter;
    std::optional<QString> backColor, backColor2;
    bool useGradient = false;
    std::optional<double> zoom;
    int hrot = 0, vrot = 0;
    bool antialias = false, ssao = false;
    double ssaoStrength = 0.0;
    int ssaoSamples = 0;
    double shiny = 0.0;
    QString specular;
    bool depthcue = false;
    double depthcueIntensity = 0.0;
    std::optional<QString> depthcueColor; // see fogColorChoice
    std::optional<QString> depthcueStart;
    bool defocus = false;
    double defocusIntensity = 0.0;
    std::optional<QString> defocusStart;
    bool outline = false;
    int outlineWidth = 1;
    std::optional<QString> outlineColor;
    bool metal = false;
    double metalIntensity = 0.0;
    QString metalFinish;
    bool centerDynamic = false;
    double centerX = 0.5, centerY = 0.5, centerZ = 0.5;
    std::optional<double> upX, upY, upZ;
    double ambientLight = 0.0, keyLight = 0.0, fillLight = 0.0, backLight = 0.0, gamma = 1.0;
};

// The engine's axes placement words, in the order of the dialog's buttons
// (Lower Left, Upper Left, Lower Right, Upper Right, Center).
extern const QStringList kAxesLocations;

// The fog colour an edit's text gives: the trimmed text when it is "auto" or a colour
// name of the engine, else nothing.
std::optional<QString> fogColorChoice(const QString &text);

// Stores every value; sample counts below 4 mean automatic (0), a camera-up vector is
// taken only whole and never as the zero vector, an empty placement keeps the old one.
void applyGlobalSettings(ViewerState &s, const GlobalSettingsInput &in);

// ---- atoms and bonds ----

// An entry of the size choices for `shown`: two fixed decimals when `size` lies
// strictly between 0.1 and 5, three significant digits otherwise.
QString sizeChoiceText(double shown, double size);
// The atom size choices, duplicates removed (first occurrence kept).
QStringList atomSizeChoices(const ViewerState &s, const QStringList &peratomProperties);
// The bond size choices, duplicates removed.
QStringList bondSizeChoices(const ViewerState &s);

// What the atoms and bonds dialog needs to know of the engine's system.
struct AtomDialogFacts {
    QStringList peratomProperties; // see peratomPropertyList
    bool molecular = false;        // molecular topology: bonds can be drawn
    bool bodies = false, ellipsoids = false, lines = false, tris = false;
    bool autobondsPossible = false; // a pair style: dynamic bonds can be drawn
    double neighCutmax = 0.0;       // the neighbour cut-off; <= 0 for none
};

struct AtomSettingsInput {
    bool showAtoms = true;
    bool vdw = false;
    QString atomColor, atomDiameter;
    std::optional<double> atomOpacity;
    QString atomColorMap;
    bool atomMapReverse = false;
    std::optional<QString> atomMapMin, atomMapMax;

    bool showBonds = false;
    QString bondColor, bondDiameter;
    std::optional<double> bondOpacity;
    QString bondColorMap;
    bool bondMapReverse = false;
    std::optional<QString> bondMapMin, bondMapMax;

    bool autobond = false;
    std::optional<double> bondcut; // refused (empty) unless a number of at least kBondcutFloor
    double neighCutmax = 0.0;      // the engine's neighbour cut-off; <= 0 for none

    bool showBodies = false;
    QString bodyColor;
    std::optional<double> bodySize;
    int bodyStyle = 0; // 0: no shape checked
    bool showEllipsoids = false;
    QString ellipsoidColor;
    std::optional<double> ellipsoidSize;
    std::optional<int> ellipsoidRefine;
    bool ellipsoidCylinders = false;
    bool showLines = false;
    QString lineColor;
    std::optional<double> lineWidth;
    bool showTris = false;
    QString triColor;
    std::optional<double> triSize;
    int triStyle = 0; // 0: no shape checked
};

// How the viewer's own toolbar must mirror the new state.
struct AtomToolbarSync {
    bool vdwEnabled = false, vdwChecked = false;
    bool atomSizeShown = false;     // explicit radius: the edit shows atomDiameter
    bool autobondTouched = false;   // dynamic bonds were possible
    bool bondSizeShown = false;     // with the text bondDiameter
    bool shinyOff = false;          // bodies drawn as both shapes switched shininess off
};

// Stores the dialog's values. `hasAutobonds`: the engine can draw dynamic bonds. The
// bond cut-off is limited as the toolbar's (acceptedBondcut).
AtomToolbarSync applyAtomSettings(ViewerState &s, const AtomSettingsInput &in, bool hasAutobonds);
