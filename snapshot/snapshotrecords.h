// Records and constant tables shared by the snapshot viewer, its dialogs and the
// image command builder. Plain data only: no widgets, no engine access.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>

// One colour of an atom type: the engine's colour name and its value.
struct TypeColor {
    QString name;
    QColor color;
};

// The 16 default atom type colours, used cyclically.
extern const QList<TypeColor> deftypecolors;

// The value the engine gives a name of its colour list (core/imagecolors.h); nullopt
// for any other name. The engine's colours are the toolkit's colours of the same
// names, except for the defaults above that deliberately differ.
std::optional<QColor> imageColorValue(const QString &name);
// A type colour as the engine will draw it: a name of the engine's colour list takes
// that colour's value, since sending another value would redefine the name for every
// other use of it (background, box, ...); any other name keeps `color`.
TypeColor namedTypeColor(const QString &name, const QColor &color);

// Drawing settings of one compute or fix. The viewer owns these records; `style`
// and `color` are filled by whoever creates one.
struct ImageInfo {
    bool show = false;
    QString style;
    int colorStyle = 0; // 0 "type", 1 "element", anything else "const"
    QString color;
    double opacity = 1.0;
    double flag1 = 0.0;
    double flag2 = 0.0;
};

// Drawing settings of one region. The viewer owns these records; `color` is filled
// by whoever creates one.
struct RegionInfo {
    bool show = false;
    int style = 0; // 0 frame, 1 filled, 2 transparent, anything else points
    QString color;
    double diameter = 0.2;
    double opacity = 0.5;
    int npoints = 100000;
};

// Everything one render asks the engine for: the viewer's settings at that moment
// plus the facts queried from the engine. The maps point at records the viewer owns
// and that outlive this record.
struct DumpImageParams {
    bool customColoring = false;
    bool elementsKnown = false;
    bool hasRadius = false;
    bool hasPairDiameters = false;
    bool showAtoms = true;
    QString atomColor = QStringLiteral("type");
    QString atomDiameter = QStringLiteral("type");
    double atomScale = 0.5;
    double atomSize = 1.0;
    QString elementText;
    QString adiamText;
    bool typedAtomSize = false; // adiamText holds the size of the toolbar's field

    bool showBodies = true;
    int bodyFlag = 0;
    QString bodyColor = QStringLiteral("atom");
    double bodySize = 0.2;
    int bodyStyle = 1;
    bool showLines = true;
    int lineFlag = 0;
    QString lineColor = QStringLiteral("atom");
    double lineWidth = 0.2;
    bool showTris = true;
    int triFlag = 0;
    QString triColor = QStringLiteral("atom");
    int triStyle = 2;
    double triSize = 0.2;
    bool showEllipsoids = true;
    int ellipsoidFlag = 0;
    QString ellipsoidColor = QStringLiteral("atom");
    int ellipsoidStyle = 1;
    int ellipsoidRefine = 3;
    double ellipsoidSize = 0.2;

    int bondTypes = 0;
    int bondFlag = 0;
    bool showBonds = false;
    QString bondColor = QStringLiteral("atom");
    bool bondByValue = false;
    QString bondDiameter = QStringLiteral("type");
    bool autobond = false;
    bool hasPairStyle = false;
    double bondcut = 1.6;

    int xsize = 600;
    int ysize = 600;
    double zoom = 1.0;
    double shiny = 0.6;
    bool antialias = false;
    int dimension = 3;
    int hrot = 60;
    int vrot = 30;
    bool ssao = false;
    double ssaoStrength = 0.6;
    int ssaoSamples = 0; // 0: automatic
    bool depthcue = false;
    double depthcueIntensity = 0.5;
    QString depthcueColor = QStringLiteral("auto");
    QString depthcueStart = QStringLiteral("auto");
    bool defocus = false;
    double defocusIntensity = 0.5;
    QString defocusStart = QStringLiteral("auto");
    bool outline = false;
    int outlineWidth = 2;
    QString outlineColor = QStringLiteral("black");
    QString specular = QStringLiteral("auto");
    bool metal = false;
    double metalIntensity = 0.5;
    QString metalFinish = QStringLiteral("satin");

    bool showBox = true;
    double boxDiameter = 0.025;
    bool showSubbox = false;
    double subboxDiameter = 0.025;
    bool showAxes = false;
    QString axesLocation = QStringLiteral("yes");
    double axesLength = 0.5;
    double axesDiameter = 0.05;
    bool centerDynamic = false;
    double centerX = 0.5;
    double centerY = 0.5;
    double centerZ = 0.5;
    double upX = 0.0;
    double upY = 0.0;
    double upZ = 1.0;

    int atomTypes = 0;
    QList<TypeColor> typeColors = deftypecolors;
    QString boxColor = QStringLiteral("gold");
    QString backColor = QStringLiteral("black");
    QString backColor2 = QStringLiteral("white");
    bool useGradient = true;
    double axesOpacity = 1.0;
    double boxOpacity = 1.0;
    double atomOpacity = 1.0;
    double bondOpacity = 1.0;
    double ambientLight = 0.0;
    double keyLight = 0.9;
    double fillLight = 0.45;
    double backLight = 0.9;
    double gamma = 1.0;
    QString atomColorMap = QStringLiteral("BWR");
    QString atomMapMin = QStringLiteral("auto");
    QString atomMapMax = QStringLiteral("auto");
    bool atomMapReverse = false;
    QString bondColorMap = QStringLiteral("BWR");
    QString bondMapMin = QStringLiteral("auto");
    QString bondMapMax = QStringLiteral("auto");
    bool bondMapReverse = false;

    std::map<std::string, ImageInfo *> computeImages;
    std::map<std::string, ImageInfo *> fixImages;
    std::map<std::string, RegionInfo *> regionImages;
};

// The per-bond quantities a bond can be coloured by.
extern const QStringList bondLocalAttrs;
// ID of the temporary per-bond compute that feeds bond colouring by value.
extern const QString bondComputeId;
extern const QString blank;
