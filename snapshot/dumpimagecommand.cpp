/*
 * Builds the two text parts of the engine's image command from one DumpImageParams record.
 * argsText yields the keywords of the dump command itself, and modifyText yields those of its
 * dump_modify command. Both append piece by piece to a QString. Most keywords appear only when
 * their value differs from a fixed default, so a default scene gives short text. Region, compute
 * and fix entries walk their maps in key order and skip hidden or null entries. toWriteDumpCommand
 * joins both parts into one write_dump line.
 */
#include "snapshot/dumpimagecommand.h"

#include "snapshot/colormaps.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace {

// These defaults are what boxcolor and backcolor are compared against; equal colours are left out
// of the modify text.
const QString DEF_BOXCOLOR = QStringLiteral("gold");
const QString DEF_BACKCOLOR = QStringLiteral("black");
// Fixed so that repeated renders of the same scene give the same picture.
constexpr int kSsaoSeed = 453983;

// Shortest text that reads back as the same double. Precision -1 would mean six
// digits with this toolkit version, which loses colour fractions.
QString gs(double x)
{
    return QString::number(x, 'g', QLocale::FloatingPointShortest);
}

QString num(int i)
{
    return QString::number(i);
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

QString colorWord(const DumpImageParams &p)
{
    // Without explicit colouring and with known elements, atoms are coloured by element; otherwise
    // the stored atomColor word, for example "type", is used.
    return (!p.customColoring && p.elementsKnown) ? QStringLiteral("element") : p.atomColor;
}

QString diameterWord(const DumpImageParams &p)
{
    // An atomScale above 1 means the vdw switch is on; per-atom diameters are then used only when
    // the system has radii.
    const bool vdw = p.atomScale > 1.0;
    // With explicit colouring, an atom-style variable is passed through and "diameter" is kept
    // only under the rule above. Every other text, including a typed number, becomes "type".
    if (p.customColoring) {
        if (p.atomDiameter == QLatin1String("diameter") && p.hasRadius && vdw)
            return QStringLiteral("diameter");
        if (p.atomDiameter.startsWith(QLatin1String("v_"))) return p.atomDiameter;
        return QStringLiteral("type");
    }
    return (p.hasRadius && vdw) ? QStringLiteral("diameter") : QStringLiteral("type");
}

QString shapeWords(const DumpImageParams &p)
{
    // Only the first shown shape kind whose flag is 1 is written, in the order body, line, tri,
    // ellipsoid; if bodies and lines are both shown, only the body words appear.
    if (p.showBodies && p.bodyFlag == 1)
        return QStringLiteral(" body %1 %2 %3").arg(p.bodyColor, gs(p.bodySize), num(p.bodyStyle));
    if (p.showLines && p.lineFlag == 1)
        return QStringLiteral(" line %1 %2").arg(p.lineColor, gs(p.lineWidth));
    if (p.showTris && p.triFlag == 1)
        return QStringLiteral(" tri %1 %2 %3").arg(p.triColor, num(p.triStyle), gs(p.triSize));
    if (p.showEllipsoids && p.ellipsoidFlag == 1)
        return QStringLiteral(" ellipsoid %1 %2 %3 %4")
            .arg(p.ellipsoidColor, num(p.ellipsoidStyle), num(p.ellipsoidRefine),
                 gs(p.ellipsoidSize));
    return QString();
}

// The autobond diameter must be a number; a word such as "type" is not accepted there.
QString autobondDiameter(const QString &d)
{
    // This matches text that begins with digits, or with a dot followed by digits, so "0.3" and
    // ".5" pass; "type", "atom" or "-0.3" fall back to 0.5.
    static const QRegularExpression leadingNumber(QStringLiteral("(^\\d+\\.?\\d*|^\\d*\\.?\\d+)"));
    return leadingNumber.match(d).hasMatch() ? d : QStringLiteral("0.5");
}

QString argsText(const DumpImageParams &p, bool &usesFixCompute)
{
    QString a;
    // The colour and diameter words come first, before any keyword.
    a += blank + colorWord(p);
    a += blank + diameterWord(p);
    if (!p.showAtoms) a += QLatin1String(" atom no");
    a += shapeWords(p);
    a += QStringLiteral(" size %1 %2").arg(num(p.xsize), num(p.ysize));
    a += QLatin1String(" zoom ") + gs(p.zoom);
    a += QLatin1String(" shiny ") + gs(p.shiny) + blank;
    a += QLatin1String(" fsaa ") + yesNo(p.antialias);
    // Bond words appear only when the system has bond types; vdw mode or hidden bonds give "bond
    // none none".
    if (p.bondTypes > 0) {
        if (p.atomScale > 1.0 || !p.showBonds)
            a += QLatin1String(" bond none none ");
        else
            a += QStringLiteral(" bond %1 %2 ").arg(p.bondColor, p.bondDiameter);
    }
    if (p.dimension == 3)
        a += QStringLiteral(" view %1 %2").arg(num(p.hrot <= 180 ? p.hrot : 360 - p.hrot), num(p.vrot));
    if (p.ssao) a += QStringLiteral(" ssao yes %1 %2").arg(num(kSsaoSeed), gs(p.ssaoStrength));
    if (p.depthcue)
        a += QStringLiteral(" depthcue yes %1 %2 %3")
                 .arg(gs(p.depthcueIntensity), p.depthcueColor, p.depthcueStart);
    if (p.defocus)
        a += QStringLiteral(" defocus yes %1 %2").arg(gs(p.defocusIntensity), p.defocusStart);
    if (p.outline) a += QStringLiteral(" outline yes %1 %2").arg(num(p.outlineWidth), p.outlineColor);
    // The box keyword is always written, as "box no 0.0" when the box is hidden.
    a += p.showBox ? QLatin1String(" box yes ") + gs(p.boxDiameter) : QStringLiteral(" box no 0.0");
    if (p.showSubbox) a += QLatin1String(" subbox yes ") + gs(p.subboxDiameter);
    if (p.showAxes)
        a += QStringLiteral(" axes %1 %2 %3").arg(p.axesLocation, gs(p.axesLength), gs(p.axesDiameter));
    // Autobond needs both the switch and a pair style. bondcut is written with six significant
    // digits, and the diameter falls back to 0.5 when it is a word.
    if (p.autobond && p.hasPairStyle)
        a += QLatin1String(" autobond ") + g6(p.bondcut) + blank + autobondDiameter(p.bondDiameter);
    appendRegionArgs(a, p);
    usesFixCompute = appendFixComputeStyles(a, p);
    // A dynamic centre is always written; a static one is written only when it leaves 0.5 0.5 0.5.
    if (p.centerDynamic)
        a += QStringLiteral(" center d %1 %2 %3").arg(gs(p.centerX), gs(p.centerY), gs(p.centerZ));
    else if (p.centerX != 0.5 || p.centerY != 0.5 || p.centerZ != 0.5)
        a += QStringLiteral(" center s %1 %2 %3").arg(gs(p.centerX), gs(p.centerY), gs(p.centerZ));
    // The default up vector is 0 1 0 in 2-d and 0 0 1 in 3-d. Any other vector is written, so 0 0
    // 1 in a 2-d system gives "up 0 0 1".
    const double defUpY = p.dimension == 2 ? 1.0 : 0.0;
    const double defUpZ = p.dimension == 2 ? 0.0 : 1.0;
    if (p.upX != 0.0 || p.upY != defUpY || p.upZ != defUpZ)
        a += QStringLiteral(" up %1 %2 %3").arg(gs(p.upX), gs(p.upY), gs(p.upZ));
    return a;
}

void appendTypeColors(QString &m, const DumpImageParams &p)
{
    // The viewer always keeps at least one colour; an empty list still must not
    // divide by zero below.
    const QList<TypeColor> &colors = p.typeColors.isEmpty() ? deftypecolors : p.typeColors;
    // A list whose length differs from the default counts as changed at every index, so each name
    // outside the engine's colour list is redefined.
    const bool lengthDiffers = colors.size() != deftypecolors.size();
    for (qsizetype k = 0; k < colors.size(); ++k) {
        const TypeColor &c = colors[k];
        // A name of the engine's colour list is never redefined: the new value would
        // also colour the background, box, ... that use the name.
        if (imageColorValue(c.name)) continue;
        // When the lengths match, only entries whose name or colour differ from the default at the
        // same index are written, as RGB fractions.
        if (lengthDiffers || c.name != deftypecolors[k].name || c.color != deftypecolors[k].color)
            m += QStringLiteral(" color %1 %2 %3 %4")
                     .arg(c.name, gs(double(c.color.redF())), gs(double(c.color.greenF())),
                          gs(double(c.color.blueF())));
    }
    // Atom types cycle through the colour list, so with 3 colours type 4 takes index 0. acolor is
    // written only where that name differs from the default list's name for the same type.
    for (int t = 1; t <= p.atomTypes; ++t) {
        const QString &name = colors[(t - 1) % colors.size()].name;
        if (name != deftypecolors[(t - 1) % deftypecolors.size()].name)
            m += QStringLiteral(" acolor %1 %2").arg(num(t), name);
    }
}

void appendImageColors(QString &m, const char *colorWord, const char *transWord,
                       const std::map<std::string, ImageInfo *> &images)
{
    // Each shown image gives a colour keyword with its colour and a transparency keyword with its
    // opacity, per ID in key order.
    for (const auto &[id, info] : images) {
        if (!info || !info->show) continue;
        const QString qid = QString::fromStdString(id);
        m += QStringLiteral(" %1 %2 %3 %4 %5 %6 ")
                 .arg(QLatin1String(colorWord), qid, info->color, QLatin1String(transWord), qid,
                      g6(info->opacity));
    }
}

QString modifyText(const DumpImageParams &p)
{
    QString m;
    appendTypeColors(m, p);
    if (p.boxColor != DEF_BOXCOLOR) m += QLatin1String(" boxcolor ") + p.boxColor;
    // With a gradient, both background colours are always written; without one, backcolor is
    // written only when it is not black.
    if (p.useGradient)
        m += QLatin1String(" backcolor ") + p.backColor + QLatin1String(" backcolor2 ") + p.backColor2;
    else if (p.backColor != DEF_BACKCOLOR)
        m += QLatin1String(" backcolor ") + p.backColor;
    if (p.axesOpacity != 1.0) m += QLatin1String(" axestrans ") + gs(p.axesOpacity);
    if (p.boxOpacity != 1.0) m += QLatin1String(" boxtrans ") + gs(p.boxOpacity);
    if (p.atomOpacity != 1.0) m += QLatin1String(" atrans * ") + gs(p.atomOpacity);
    if (p.bondFlag == 1 && p.bondOpacity != 1.0) m += QLatin1String(" btrans * ") + gs(p.bondOpacity);
    // The four lights are written as a group as soon as any of them leaves 0, 0.9, 0.45, 0.9.
    if (p.ambientLight != 0.0 || p.keyLight != 0.9 || p.fillLight != 0.45 || p.backLight != 0.9)
        m += QStringLiteral(" lights %1 %2 %3 %4")
                 .arg(gs(p.ambientLight), gs(p.keyLight), gs(p.fillLight), gs(p.backLight));
    if (p.specular != QLatin1String("auto")) m += QLatin1String(" specular ") + p.specular;
    // Metal intensity is clamped to 0 to 1, and the satin finish is left out.
    if (p.metal && p.metalIntensity > 0.0) {
        m += QLatin1String(" metal ") + gs(std::clamp(p.metalIntensity, 0.0, 1.0));
        if (p.metalFinish != QLatin1String("satin")) m += QLatin1String(" metalfinish ") + p.metalFinish;
    }
    // Zero samples stand for automatic and are left out; other counts are clamped to 4 to 64, so 2
    // cannot appear here.
    if (p.ssao && p.ssaoSamples > 0)
        m += QLatin1String(" ssaosamples ") + num(std::clamp(p.ssaoSamples, 4, 64));
    if (p.gamma != 1.0) m += QLatin1String(" gamma ") + gs(std::clamp(p.gamma, 0.1, 10.0));
    // With known elements, both elementText and adiamText are appended; otherwise adiamText is
    // appended only when pair diameters or typed sizes exist.
    if (p.elementsKnown)
        m += blank + p.elementText + blank + p.adiamText + blank;
    else if (p.hasPairDiameters || p.typedAtomSize)
        m += blank + p.adiamText + blank;
    // The atom colour map is written only when the colour word is neither "type" nor "element".
    const QString w = colorWord(p);
    if (w != QLatin1String("type") && w != QLatin1String("element"))
        appendColorMapArgs(m, QStringLiteral("amap"), p.atomColorMap, p.atomMapMin, p.atomMapMax,
                           QStringLiteral("map"), p.atomMapReverse);
    if (p.bondByValue)
        appendColorMapArgs(m, QStringLiteral("bmap"), p.bondColorMap, p.bondMapMin, p.bondMapMax,
                           QStringLiteral("bm"), p.bondMapReverse);
    // Compute entries come before fix entries, each in ID order.
    appendImageColors(m, "ccolor", "ctrans", p.computeImages);
    appendImageColors(m, "fcolor", "ftrans", p.fixImages);
    return m;
}

bool appendImageStyles(QString &args, const char *word,
                       const std::map<std::string, ImageInfo *> &images)
{
    bool any = false;
    for (const auto &[id, info] : images) {
        if (!info || !info->show) continue;
        // colorStyle 0 writes type, 1 writes element and any other value writes const; flag1 and
        // flag2 follow with six significant digits.
        const char *style = info->colorStyle == 0 ? "type " : info->colorStyle == 1 ? "element " : "const ";
        args += blank + QLatin1String(word) + blank + QString::fromStdString(id) + blank +
                QLatin1String(style) + g6(info->flag1) + blank + g6(info->flag2) + blank;
        any = true;
    }
    return any;
}

} // namespace

void appendRegionArgs(QString &args, const DumpImageParams &p)
{
    // Style 0 writes a frame with its diameter, 1 filled and 2 transparent with its opacity, each
    // ending in hull_points. Any other style writes points with npoints and the diameter.
    for (const auto &[id, info] : p.regionImages) {
        if (!info || !info->show) continue;
        args += QLatin1String(" region ") + QString::fromStdString(id) + blank + info->color;
        const QString hull = QLatin1String(" hull_points ") + num(info->npoints);
        switch (info->style) {
        case 0:
            args += QLatin1String(" frame ") + g6(info->diameter) + hull;
            break;
        case 1:
            args += QLatin1String(" filled") + hull;
            break;
        case 2:
            args += QLatin1String(" transparent ") + g6(info->opacity) + hull;
            break;
        default:
            args += QLatin1String(" points ") + num(info->npoints) + blank + g6(info->diameter);
            break;
        }
        args += blank;
    }
}

bool appendFixComputeStyles(QString &args, const DumpImageParams &p)
{
    // Both calls run before their results are combined, so fixes are appended even when computes
    // were added; a short-circuiting || would skip them.
    const bool computes = appendImageStyles(args, "compute", p.computeImages);
    const bool fixes = appendImageStyles(args, "fix", p.fixImages);
    return computes || fixes;
}

void appendColorMapArgs(QString &modify, const QString &keyword, const QString &mapName,
                        const QString &lo, const QString &hi, const QString &prefix, bool reverse)
{
    const ColorMapDef &map = colorMapDef(mapName);
    // The bound "auto" maps to the engine's words min and max; any other text passes unchanged.
    const QString low = lo == QLatin1String("auto") ? QStringLiteral("min") : lo;
    const QString high = hi == QLatin1String("auto") ? QStringLiteral("max") : hi;

    QList<ColorMapStop> stops = map.stops;
    // Reversing swaps the stop order, and for continuous maps it also mirrors the positions, so a
    // stop at 0.25 moves to 0.75.
    if (reverse) {
        std::reverse(stops.begin(), stops.end());
        if (map.continuous)
            for (ColorMapStop &s : stops) s.pos = 1.0 - s.pos;
    }

    // Each distinct RGB colour is defined once per call, before the map uses it.
    QStringList keys;
    QStringList entryNames;
    for (const ColorMapStop &s : stops) {
        // Named stops are used as they are and get no definition or number.
        if (!s.colorName.isEmpty()) {
            entryNames << s.colorName;
            continue;
        }
        // The key rounds to three decimals, so two stops that are equal at that precision share
        // one definition.
        const QString key = QStringLiteral("%1 %2 %3")
                                .arg(QString::number(s.r, 'f', 3), QString::number(s.g, 'f', 3),
                                     QString::number(s.b, 'f', 3));
        // Stops (1,0,0), (1,1,1), (1,0,0) with prefix "map" define map1 and map2 once each and
        // give the entries map1 map2 map1.
        qsizetype index = keys.indexOf(key);
        if (index < 0) {
            keys << key;
            index = keys.size() - 1;
            modify += QLatin1String(" color ") + prefix + num(int(index + 1)) + blank + key;
        }
        entryNames << prefix + num(int(index + 1));
    }

    const int n = int(stops.size());
    // Continuous maps list each stop with its position, the first as min and the last as max, the
    // others with six digits such as 0.5.
    if (map.continuous) {
        modify += QStringLiteral(" %1 %2 %3 cf 0.0 %4").arg(keyword, low, high, num(n));
        for (int k = 0; k < n; ++k) {
            const QString pos = k == 0 ? QStringLiteral("min")
                                : k == n - 1 ? QStringLiteral("max")
                                             : g6(stops[k].pos);
            modify += blank + pos + blank + entryNames[k];
        }
    } else {
        // Discrete maps list only the colour names, in stop order.
        modify += QStringLiteral(" %1 %2 %3 sa 1.0 %4").arg(keyword, low, high, num(n));
        for (const QString &name : entryNames) modify += blank + name;
    }
}

DumpImageCommand buildDumpImageCommand(const DumpImageParams &p)
{
    DumpImageCommand cmd;
    cmd.args = argsText(p, cmd.usesFixCompute);
    cmd.modify = modifyText(p);
    return cmd;
}

QString toWriteDumpCommand(const DumpImageCommand &cmd, const QString &group, const QString &file)
{
    // noinit is added only when no compute or fix graphics entry is part of the args.
    return QLatin1String("write_dump ") + group + QLatin1String(" image '") + file +
           QLatin1Char('\'') + cmd.args + (cmd.usesFixCompute ? QString() : QStringLiteral(" noinit")) +
           QLatin1String(" modify") + cmd.modify;
}

QString g6(double x)
{
    return QString::number(x, 'g', 6);
}
