/*
 * Rebuilds and reads the snapshot viewer's drawing state without any window. readViewerSettings
 * fills a fresh ViewerState from the stored settings, carries over what the viewer learnt, and
 * then replaces the caller's state. viewParams copies that state into the render record. Every
 * picture size passes through drawableImageSize, which caps the pixel count by the engine's limit
 * and by the image reader's allocation limit. The other functions are pure: zoom and rotation
 * steps, bond cut-off acceptance, the copied dump command text, help addresses, the per-atom
 * property list, and parsing of the style table and help index.
 */
#include "snapshot/viewerstate.h"

#include "core/constants.h"
#include "core/imagecolors.h"
#include "core/settings.h"

#include <QImageReader>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const QString GUI_SITE = QStringLiteral("https://varnok-gui.example/");

// The type colours and the lights, which change together.
void copyColors(ViewerState &to, const ViewerState &from)
{
    to.typeColors = from.typeColors;
    to.ambientLight = from.ambientLight;
    to.keyLight = from.keyLight;
    to.fillLight = from.fillLight;
    to.backLight = from.backLight;
}

} // namespace

// Everything is written into a local `next` and moved into `s` only at the end, so any field not
// assigned here takes the fresh state's value. The three image maps are moved out of `s` first;
// they hold pointers, so the objects they point to follow the maps unchanged.
void readViewerSettings(ViewerState &s, const QSettings &stored, int dimension, int moleculeFlag)
{
    // A text the engine would refuse gives the default.
    auto choice = [&](const TextSetting &setting, const std::function<bool(const QString &)> &known) {
        // The lambda swaps an unknown text for the declared default. For example, a stored atom
        // colour of "mass" fails the type/element test below and becomes Decl::COLOR.def.
        const QString value = readSetting(stored, setting);
        return known(value) ? value : setting.def;
    };
    auto colour = [&](const TextSetting &setting) { return choice(setting, isImageColor); };

    // The reset values are those of a fresh state; what the viewer learnt or was given
    // outside the settings is carried over.
    ViewerState next;
    next.atomSize = s.atomSize;
    next.bondSize = s.bondSize;
    next.elementsKnown = s.elementsKnown;
    next.hasRadius = s.hasRadius;
    next.hasPairDiameters = s.hasPairDiameters;
    next.computeImages = std::move(s.computeImages);
    next.fixImages = std::move(s.fixImages);
    next.regionImages = std::move(s.regionImages);
    // Type colours and lights survive a Reset View once they are set.
    if (!s.typeColors.isEmpty()) copyColors(next, s);

    // Stored sizes are not trusted: an oversized pair read back from the settings is clamped and
    // scaled here, just as a typed size is.
    const QSize size =
        drawableImageSize(readSetting(stored, Decl::XSIZE), readSetting(stored, Decl::YSIZE));
    next.xsize = size.width();
    next.ysize = size.height();
    // Angles outside the buttons' ranges are brought into them; a zoom outside the
    // buttons' range is limited to it.
    next.hrot = readSetting(stored, Decl::HROT);
    next.vrot = readSetting(stored, Decl::VROT);
    next.zoom = readSetting(stored, Decl::ZOOM);
    // Only a 2d system overrides these three values; a 3d system keeps the fresh state's centre
    // (0.5, 0.5, 0.5) and its z-up vector.
    if (dimension == 2) {
        // Seen from above the plane.
        next.centerZ = 0.0;
        next.upY = 1.0;
        next.upZ = 0.0;
    }

    // Each stored flag picks one of two fixed numbers: van der Waals style gives scale 1.6 or 0.5,
    // and shiny gives 0.6 or 0.2.
    next.atomScale = readSetting(stored, Decl::VDWSTYLE) ? kVdwScaleOn : kVdwScaleOff;
    next.shiny = readSetting(stored, Decl::SHINYSTYLE) ? kShinyOn : kShinyOff;
    next.bondcut = readSetting(stored, Decl::BONDCUT);
    next.atomColor = choice(Decl::COLOR, [](const QString &c) {
        return c == QLatin1String("type") || c == QLatin1String("element");
    });
    next.atomDiameter = readSetting(stored, Decl::DIAMETER);
    next.atomColorMap = readSetting(stored, Decl::COLORMAP);
    next.bondColorMap = readSetting(stored, Decl::BONDCOLORMAP);
    // A bond colour is accepted if it is "atom", "type" or one of the per-bond attribute names;
    // any other text gives the default.
    next.bondColor = choice(Decl::BONDCOLOR, [](const QString &c) {
        return c == QLatin1String("atom") || c == QLatin1String("type") || bondLocalAttrs.contains(c);
    });
    next.bondDiameter = readSetting(stored, Decl::BONDDIAM);
    // Bond display comes from the engine rather than the settings, and only molecule_flag 1 turns
    // it on.
    next.showBonds = moleculeFlag == 1;
    next.autobond = readSetting(stored, Decl::AUTOBOND);

    next.showBox = readSetting(stored, Decl::BOX);
    next.boxDiameter = readSetting(stored, Decl::BOXDIAM);
    next.boxColor = colour(Decl::BOXCOLOR);
    // The subbox diameter is not stored; on every reset it follows the box diameter just read.
    next.subboxDiameter = next.boxDiameter;
    next.showAxes = readSetting(stored, Decl::AXES);
    next.axesLength = readSetting(stored, Decl::AXESLEN);
    next.axesDiameter = readSetting(stored, Decl::AXESDIAM);
    next.backColor = colour(Decl::BACKCOLOR);
    next.backColor2 = colour(Decl::BACKCOLOR2);
    next.useGradient = readSetting(stored, Decl::USEGRADIENT);
    next.antialias = readSetting(stored, Decl::ANTIALIAS);
    next.ssao = readSetting(stored, Decl::SSAO);

    s = std::move(next);
}

void resetViewerColors(ViewerState &s)
{
    // A default-constructed state holds deftypecolors and the lights 0.0, 0.9, 0.45 and 0.9, so
    // copying its colours resets both together.
    copyColors(s, ViewerState());
}

double maxDrawablePixels()
{
    // The picture is read back as 32-bit pixels.
    const int limitMb = QImageReader::allocationLimit();
    // The reader's limit is in megabytes, and a value of zero or less means no limit, in which
    // case only the engine cap applies. With the default 128 MB, 128 × 1048576 / 4 = 33,554,432
    // pixels, which is below 5.0e7, so that smaller figure wins.
    const double readable = limitMb > 0 ? double(limitMb) * 1024 * 1024 / 4 : kImageMaxPixels;
    return std::min(kImageMaxPixels, readable);
}

QSize drawableImageSize(int width, int height)
{
    const double cap = maxDrawablePixels();
    // The sides are widened to qint64 so that the trimming loop below can decrement them freely.
    qint64 w = std::clamp(width, kImageSizeMin, kImageSizeMax);
    qint64 h = std::clamp(height, kImageSizeMin, kImageSizeMax);
    // Both sides are scaled by the same factor sqrt(cap / area), which keeps the aspect ratio.
    // With a cap of 33,554,432 and a request of 8000 × 6000 (if both fit the clamp range), f ≈
    // 0.8361, giving 6688 × 5016 = 33,547,008. The loop after this trims the longer side one pixel
    // at a time, which covers products pushed back over the cap when a side is raised to
    // kImageSizeMin.
    if (double(w) * double(h) > cap) {
        const double f = std::sqrt(cap / (double(w) * double(h)));
        w = std::max<qint64>(kImageSizeMin, qint64(std::floor(double(w) * f)));
        h = std::max<qint64>(kImageSizeMin, qint64(std::floor(double(h) * f)));
        // Rounding can never leave the product above the cap, but make sure.
        while (double(w) * double(h) > cap) --(w > h ? w : h);
    }
    return QSize(int(w), int(h));
}

double zoomedIn(double zoom)
{
    // Each step multiplies by 1.1, and zoomedOut divides by the same factor, so an in-step
    // followed by an out-step returns to the start unless a clamp was hit.
    return std::min(kZoomMax, zoom * kZoomStep);
}

double zoomedOut(double zoom)
{
    return std::max(kZoomMin, zoom / kZoomStep);
}

int rotatedUp(int hrot)
{
    hrot += kRotationStep;
    // The comparison is strict, so 360 itself is kept: 350 steps to 360, while 355 steps to 365
    // and wraps to 5.
    return hrot > 360 ? hrot - 360 : hrot;
}

int rotatedDown(int hrot)
{
    hrot -= kRotationStep;
    // For example, 5 steps to -5 and wraps to 355, while 10 steps to 0, which is kept.
    return hrot < 0 ? hrot + 360 : hrot;
}

int rotatedLeft(int vrot)
{
    vrot += kRotationStep;
    // vrot wraps across the ±180 seam: 175 steps to 185 and becomes -175, while 170 steps to 180
    // and stays there.
    return vrot > 180 ? vrot - 360 : vrot;
}

int rotatedRight(int vrot)
{
    vrot -= kRotationStep;
    return vrot < -180 ? vrot + 360 : vrot;
}

double acceptedBondcut(double typed, double current, double neighCutmax)
{
    double v = typed;
    // A neighbour cut-off at or below the floor means there is none and imposes no limit. For
    // example, typing 5.0 with a cut-off of 3.0 (above the floor) gives 3.0.
    if (neighCutmax > kBondcutFloor) v = std::min(v, neighCutmax);
    // A result at or below the floor is rejected as a whole and the current value stays.
    return v > kBondcutFloor ? v : current;
}

DumpImageParams viewParams(const ViewerState &s)
{
    DumpImageParams p;
    p.customColoring = s.customColoring;
    p.elementsKnown = s.elementsKnown;
    p.hasRadius = s.hasRadius;
    p.hasPairDiameters = s.hasPairDiameters;
    p.showAtoms = s.showAtoms;
    p.atomColor = s.atomColor;
    p.atomDiameter = s.atomDiameter;
    p.atomScale = s.atomScale;
    p.atomSize = s.atomSize;

    p.showBodies = s.showBodies;
    p.bodyColor = s.bodyColor;
    p.bodySize = s.bodySize;
    p.bodyStyle = s.bodyStyle;
    p.showLines = s.showLines;
    p.lineColor = s.lineColor;
    p.lineWidth = s.lineWidth;
    p.showTris = s.showTris;
    p.triColor = s.triColor;
    p.triStyle = s.triStyle;
    p.triSize = s.triSize;
    p.showEllipsoids = s.showEllipsoids;
    p.ellipsoidColor = s.ellipsoidColor;
    p.ellipsoidStyle = s.ellipsoidStyle;
    p.ellipsoidRefine = s.ellipsoidRefine;
    p.ellipsoidSize = s.ellipsoidSize;

    p.showBonds = s.showBonds;
    p.bondColor = s.bondColor;
    p.bondDiameter = s.bondDiameter;
    p.autobond = s.autobond;
    p.bondcut = s.bondcut;

    // The size is run through the cap again, so a state whose size was set anywhere else still
    // cannot ask the engine for too many pixels.
    const QSize size = drawableImageSize(s.xsize, s.ysize);
    p.xsize = size.width();
    p.ysize = size.height();
    p.zoom = s.zoom;
    p.shiny = s.shiny;
    p.antialias = s.antialias;
    p.hrot = s.hrot;
    p.vrot = s.vrot;
    p.ssao = s.ssao;
    p.ssaoStrength = s.ssaoStrength;
    p.ssaoSamples = s.ssaoSamples;
    p.depthcue = s.depthcue;
    p.depthcueIntensity = s.depthcueIntensity;
    p.depthcueColor = s.depthcueColor;
    p.depthcueStart = s.depthcueStart;
    p.defocus = s.defocus;
    p.defocusIntensity = s.defocusIntensity;
    p.defocusStart = s.defocusStart;
    p.outline = s.outline;
    p.outlineWidth = s.outlineWidth;
    p.outlineColor = s.outlineColor;
    p.specular = s.specular;
    p.metal = s.metal;
    p.metalIntensity = s.metalIntensity;
    p.metalFinish = s.metalFinish;

    p.showBox = s.showBox;
    p.boxDiameter = s.boxDiameter;
    p.showSubbox = s.showSubbox;
    p.subboxDiameter = s.subboxDiameter;
    p.showAxes = s.showAxes;
    p.axesLocation = s.axesLocation;
    p.axesLength = s.axesLength;
    p.axesDiameter = s.axesDiameter;
    p.centerDynamic = s.centerDynamic;
    p.centerX = s.centerX;
    p.centerY = s.centerY;
    p.centerZ = s.centerZ;
    p.upX = s.upX;
    p.upY = s.upY;
    p.upZ = s.upZ;

    // An emptied type-colour list is sent as the built-in defaults, so the render record never
    // carries an empty list.
    p.typeColors = s.typeColors.isEmpty() ? deftypecolors : s.typeColors;
    p.boxColor = s.boxColor;
    p.backColor = s.backColor;
    p.backColor2 = s.backColor2;
    p.useGradient = s.useGradient;
    p.axesOpacity = s.axesOpacity;
    p.boxOpacity = s.boxOpacity;
    p.atomOpacity = s.atomOpacity;
    p.bondOpacity = s.bondOpacity;
    p.ambientLight = s.ambientLight;
    p.keyLight = s.keyLight;
    p.fillLight = s.fillLight;
    p.backLight = s.backLight;
    p.gamma = s.gamma;
    p.atomColorMap = s.atomColorMap;
    p.atomMapMin = s.atomMapMin;
    p.atomMapMax = s.atomMapMax;
    p.atomMapReverse = s.atomMapReverse;
    p.bondColorMap = s.bondColorMap;
    p.bondMapMin = s.bondMapMin;
    p.bondMapMax = s.bondMapMax;
    p.bondMapReverse = s.bondMapReverse;

    // Copying the maps copies only the pointers, so the record refers to the same viewer-owned
    // image objects.
    p.computeImages = s.computeImages;
    p.fixImages = s.fixImages;
    p.regionImages = s.regionImages;
    return p;
}

bool bondByValue(const ViewerState &s, int moleculeFlag)
{
    // All three conditions must hold: bonds coloured by a per-bond attribute, automatic bonding
    // off, and the engine's molecule_flag equal to 1.
    return bondLocalAttrs.contains(s.bondColor) && !s.autobond && moleculeFlag == 1;
}

QString copiedDumpCommand(const CopiedCommandInput &in)
{
    QString text;
    QString args = in.dumpArgs;
    // The copied text defines its own compute named bond_dump_viz. Every "c_" reference to the
    // viewer's bond compute in the arguments is renamed to match, so the pasted commands do not
    // depend on the viewer's compute.
    if (in.bondByValue) {
        text += QLatin1String("compute bond_dump_viz ") + in.group + QLatin1String(" bond/local ") +
                in.bondColor + QLatin1Char('\n');
        args.replace(QLatin1String("c_") + bondComputeId, QStringLiteral("c_bond_dump_viz"),
                     Qt::CaseSensitive);
    }
    // PNG takes precedence over JPEG, and PPM is used when neither is set.
    const QString file = in.png    ? QStringLiteral("myimage-*.png")
                         : in.jpeg ? QStringLiteral("myimage-*.jpg")
                                   : QStringLiteral("myimage-*.ppm");
    text += QLatin1String("dump viz ") + in.group + QLatin1String(" image 100 ") + file + args +
            QLatin1Char('\n');
    text += QLatin1String("dump_modify viz pad 9") + in.dumpModify + QLatin1Char('\n');
    return text;
}

QUrl helpUrl(const QString &page, bool hasEngine, const QString &gitBranch)
{
    // The visualization page is on the GUI's own site; every other page is taken from the engine
    // documentation.
    if (page == QLatin1String("visualization.html")) return QUrl(GUI_SITE + page);
    QString branch = QStringLiteral("/");
    // Without an engine the root path "/" is used. The stable and maintenance branches map to
    // "/stable/", release maps to "/", and any other branch maps to "/latest/". For example,
    // "fix_foo.html" on a develop branch gives DOCS_URL + "/latest/fix_foo.html#dump-image-info".
    if (hasEngine) {
        if (gitBranch == QLatin1String("stable") || gitBranch == QLatin1String("maintenance"))
            branch = QStringLiteral("/stable/");
        else if (gitBranch == QLatin1String("release"))
            branch = QStringLiteral("/");
        else
            branch = QStringLiteral("/latest/");
    }
    QString address = Cfg::DOCS_URL + branch + page;
    if (page.startsWith(QLatin1String("compute_")) || page.startsWith(QLatin1String("fix_")))
        address += QLatin1String("#dump-image-info");
    return QUrl(address);
}

QStringList peratomPropertyList(bool elementsKnown, const PeratomFacts &f)
{
    QStringList list;
    if (elementsKnown) list << QStringLiteral("element");
    list << QStringLiteral("type");
    if (f.hasEngine) {
        if (f.molecule) list << QStringLiteral("mol");
        if (f.charge) list << QStringLiteral("q");
        if (f.dipole) list << QStringLiteral("mu");
        if (f.radius) list << QStringLiteral("diameter");
        for (const QString &v : f.atomVariables) list << QLatin1String("v_") + v;
        // A column count of 0 adds "c_id". A positive count n adds c_id[1] through c_id[n], so
        // ("msd", 4) gives c_msd[1]..c_msd[4]. A count of -1 adds nothing, because the loop does
        // not run.
        for (const auto &[id, columns] : f.computes) {
            if (columns == 0)
                list << QLatin1String("c_") + id;
            else
                for (int k = 1; k <= columns; ++k) list << QStringLiteral("c_%1[%2]").arg(id).arg(k);
        }
        for (const auto &[id, columns] : f.fixes) {
            if (columns == 0)
                list << QLatin1String("f_") + id;
            else
                for (int k = 1; k <= columns; ++k) list << QStringLiteral("f_%1[%2]").arg(id).arg(k);
        }
    }
    // These eleven properties are always listed last, with or without an engine.
    list << QStringList{"id", "mass", "x", "y", "z", "vx", "vy", "vz", "fx", "fy", "fz"};
    return list;
}

ImageStyleTable parseImageStyleTable(const QByteArray &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    ImageStyleTable table;
    for (const QByteArray &raw : text.split('\n')) {
        // Only truly empty lines are skipped; a line of blanks only has no words and therefore
        // goes to badLines.
        if (raw.isEmpty()) continue;
        const QString line = QString::fromUtf8(raw);
        const QStringList words = line.trimmed().split(blanks, Qt::SkipEmptyParts);
        // A line is accepted only as exactly two words; a style line with a trailing comment or
        // extra word is collected as bad.
        if (words.size() == 2 && words[0] == QLatin1String("compute"))
            table.computeStyles << words[1];
        else if (words.size() == 2 && words[0] == QLatin1String("fix"))
            table.fixStyles << words[1];
        else
            table.badLines << line;
    }
    return table;
}

void parseHelpIndex(const QByteArray &text, const QStringList &computeStyles,
                    const QStringList &fixStyles, QMap<QString, QString> &computePages,
                    QMap<QString, QString> &fixPages)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QByteArray &raw : text.split('\n')) {
        const QStringList words = QString::fromUtf8(raw).trimmed().split(blanks, Qt::SkipEmptyParts);
        // Each index line is read as three words, "PAGE kind STYLE". Only styles in the given
        // lists are recorded, and a later line for the same style overwrites an earlier one. The
        // maps are not cleared, so entries from earlier calls remain.
        if (words.size() != 3) continue;
        if (words[1] == QLatin1String("fix") && fixStyles.contains(words[2]))
            fixPages[words[2]] = words[0];
        else if (words[1] == QLatin1String("compute") && computeStyles.contains(words[2]))
            computePages[words[2]] = words[0];
    }
}
