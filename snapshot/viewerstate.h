// Everything the snapshot viewer remembers about how to draw the system, and the
// window-free rules that change it: reading the "snapshot" settings, the zoom and
// rotation steps, the help addresses and the text of the copied dump command.
#pragma once

#include "core/settingdecls.h"
#include "snapshot/snapshotrecords.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <string>

class QSettings;

// Steps of the viewer's own controls (their ranges are with the settings' declarations).
constexpr double kZoomStep = 1.1;
constexpr int kRotationStep = 10;
constexpr double kShinyOn = 0.6;
constexpr double kShinyOff = 0.2;
constexpr double kShinyThreshold = 0.4;
constexpr double kVdwScaleOn = 1.6;
constexpr double kVdwScaleOff = 0.5;
// The most pixels the engine draws in one picture; a larger width x height fails
// every render.
constexpr double kImageMaxPixels = 5.0e7;
// The most pixels of a picture the viewer can both have drawn and read back: the
// engine's cap, or less when the toolkit's image reader refuses to allocate more
// (its limit, 128 MB by default, holds about 33.5 million pixels).
double maxDrawablePixels();

// The picture size the engine draws and the viewer shows for a wanted width and
// height: each side kept in kImageSizeMin..kImageSizeMax, and a pair above
// maxDrawablePixels() scaled down with its aspect ratio kept. Every place that sets
// the viewer's size goes through it.
QSize drawableImageSize(int width, int height);

// The settings of an interactive render. A fresh state is what a Reset View gives with
// nothing stored: the settings-backed fields hold their declared defaults
// (core/settingdecls.h), the fields marked "kept" survive a Reset View, and every other
// field (some marked "reset" as a reminder) takes the value written here on every
// Reset View; readViewerSettings writes no value of its own.
struct ViewerState {
    // view
    int xsize = Decl::XSIZE.def;
    int ysize = Decl::YSIZE.def;
    int hrot = Decl::HROT.def;
    int vrot = Decl::VROT.def;
    double zoom = Decl::ZOOM.def;
    double centerX = 0.5, centerY = 0.5, centerZ = 0.5;  // reset (a 2d system: z 0)
    bool centerDynamic = false;                          // reset
    double upX = 0.0, upY = 0.0, upZ = 1.0;              // reset (a 2d system: y up)

    // bodies, ellipsoids, lines, triangles (all reset)
    int bodyStyle = 1;
    int ellipsoidStyle = 1;
    int ellipsoidRefine = 3;
    int triStyle = 2;
    double bodySize = 0.2, ellipsoidSize = 0.2, lineWidth = 0.2, triSize = 0.2;
    QString bodyColor = QStringLiteral("atom"), ellipsoidColor = QStringLiteral("atom"),
            lineColor = QStringLiteral("atom"), triColor = QStringLiteral("atom");
    bool showBodies = true, showEllipsoids = true, showLines = true, showTris = true;

    // atoms and bonds
    double atomSize = 1.0; // radius for explicit atom sizes; kept
    double bondSize = 0.4; // kept
    double atomScale = Decl::VDWSTYLE.def ? kVdwScaleOn : kVdwScaleOff;
    double shiny = Decl::SHINYSTYLE.def ? kShinyOn : kShinyOff;
    double bondcut = Decl::BONDCUT.def;
    double atomOpacity = 1.0, bondOpacity = 1.0; // reset
    QString atomColor = Decl::COLOR.def;
    QString atomDiameter = Decl::DIAMETER.def;
    QString atomColorMap = Decl::COLORMAP.def;
    QString atomMapMin = QStringLiteral("auto"), atomMapMax = QStringLiteral("auto"); // reset
    bool atomMapReverse = false;                                                    // reset
    QString bondColorMap = Decl::BONDCOLORMAP.def;
    QString bondMapMin = QStringLiteral("auto"), bondMapMax = QStringLiteral("auto"); // reset
    bool bondMapReverse = false;                                                    // reset
    QString bondColor = Decl::BONDCOLOR.def;
    QString bondDiameter = Decl::BONDDIAM.def;
    bool customColoring = false; // reset
    bool showAtoms = true;       // reset
    bool showBonds = false;      // reset: the engine's molecule_flag is 1
    bool autobond = Decl::AUTOBOND.def;
    // Found out by every render (element guess, radii, pair diameters); kept.
    bool elementsKnown = false, hasRadius = false, hasPairDiameters = false;

    // scene
    bool showBox = Decl::BOX.def;
    double boxDiameter = Decl::BOXDIAM.def;
    QString boxColor = Decl::BOXCOLOR.def;
    double boxOpacity = 1.0; // reset
    bool showSubbox = false; // reset
    double subboxDiameter = Decl::BOXDIAM.def; // reset to the box's diameter
    bool showAxes = Decl::AXES.def;
    double axesLength = Decl::AXESLEN.def;
    double axesDiameter = Decl::AXESDIAM.def;
    double axesOpacity = 1.0;                   // reset
    QString axesLocation = QStringLiteral("yes"); // reset
    QString backColor = Decl::BACKCOLOR.def;
    QString backColor2 = Decl::BACKCOLOR2.def;
    bool useGradient = Decl::USEGRADIENT.def;
    bool antialias = Decl::ANTIALIAS.def;
    bool ssao = Decl::SSAO.def;
    double ssaoStrength = 0.6; // reset
    int ssaoSamples = 0;       // reset; 0 is automatic
    bool depthcue = false;     // reset
    double depthcueIntensity = 0.5;
    QString depthcueColor = QStringLiteral("auto"), depthcueStart = QStringLiteral("auto");
    bool defocus = false; // reset
    double defocusIntensity = 0.5;
    QString defocusStart = QStringLiteral("auto");
    bool outline = false; // reset
    int outlineWidth = 2;
    QString outlineColor = QStringLiteral("black");
    QString specular = QStringLiteral("auto");
    bool metal = false;
    double metalIntensity = 0.5;
    QString metalFinish = QStringLiteral("satin");
    // kept by a Reset View once set, like the type colours (resetViewerColors)
    double ambientLight = 0.0, keyLight = 0.9, fillLight = 0.45, backLight = 0.9;
    double gamma = 1.0;

    // Kept once set; an emptied list is filled again (with the lights) by the next read.
    QList<TypeColor> typeColors = deftypecolors;

    // Drawing settings of computes, fixes and regions, owned by the viewer; kept.
    std::map<std::string, ImageInfo *> computeImages;
    std::map<std::string, ImageInfo *> fixImages;
    std::map<std::string, RegionInfo *> regionImages;
};

// A Reset View: every settings-backed field from the store, the fields marked "kept"
// left as they are, every other field as a fresh state holds it. Sizes are kept in the
// controls' range, damaged numbers give their defaults, and so do colour names the
// engine does not know and colour choices the viewer does not offer, so that a broken
// settings file cannot make every render fail. `dimension` and `moleculeFlag` are the
// engine's settings.
void readViewerSettings(ViewerState &s, const QSettings &settings, int dimension, int moleculeFlag);
// Type colours and lights back to those of a fresh state.
void resetViewerColors(ViewerState &s);

// One step of the zoom buttons, kept in kZoomMin..kZoomMax.
double zoomedIn(double zoom);
double zoomedOut(double zoom);
// One step of the rotation buttons, in whole degrees: hrot wraps within 0..360 and
// vrot within -180..180.
int rotatedUp(int hrot);
int rotatedDown(int hrot);
int rotatedLeft(int vrot);
int rotatedRight(int vrot);

// The bond cut-off after the user typed `typed`: limited to the engine's neighbour
// cut-off when that is above the floor (`neighCutmax` <= 0 for none), and only a
// value above the floor replaces `current`.
double acceptedBondcut(double typed, double current, double neighCutmax);

// The render record as far as the viewer knows it; the engine's facts are added by
// gatherDumpImageParams. bondColor keeps the viewer's own choice.
DumpImageParams viewParams(const ViewerState &s);

// Bonds coloured by a per-bond quantity through the temporary bond/local compute.
bool bondByValue(const ViewerState &s, int moleculeFlag);

// The text of File > Copy dump image command.
struct CopiedCommandInput {
    QString dumpArgs;   // arguments of the last render, with the user's SSAO sample count
    QString dumpModify; // its dump_modify text
    QString group;
    QString bondColor;
    bool bondByValue = false;
    bool png = false;
    bool jpeg = false;
};
QString copiedDumpCommand(const CopiedCommandInput &in);

// The address a help button opens. `page` is the button's object name; `gitBranch`
// the engine's branch (`hasEngine` false when there is no engine wrapper).
QUrl helpUrl(const QString &page, bool hasEngine, const QString &gitBranch);

// The per-atom properties atoms can be coloured or sized by, from what the engine
// says of its system (see ImageViewer::updatePeratom).
struct PeratomFacts {
    bool hasEngine = false;
    bool molecule = false, charge = false, dipole = false, radius = false;
    QStringList atomVariables;              // variables with one value per atom
    QList<QPair<QString, int>> computes;    // per-atom vector (0 columns) or array columns; -1: neither
    QList<QPair<QString, int>> fixes;       // per-atom data columns (0 for a vector); -1: none
};
QStringList peratomPropertyList(bool elementsKnown, const PeratomFacts &facts);

// The embedded table of compute and fix styles that draw graphics; lines that are
// not "compute STYLE" or "fix STYLE" are collected in badLines.
struct ImageStyleTable {
    QStringList computeStyles;
    QStringList fixStyles;
    QStringList badLines;
};
ImageStyleTable parseImageStyleTable(const QByteArray &text);
// Help pages of the given compute and fix styles from the documentation index.
void parseHelpIndex(const QByteArray &text, const QStringList &computeStyles,
                    const QStringList &fixStyles, QMap<QString, QString> &computePages,
                    QMap<QString, QString> &fixPages);
