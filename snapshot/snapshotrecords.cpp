/*
 * Defines the shared constant tables and resolves colour names the way the engine draws them.
 * imageColorValue first checks that a name is in the engine's colour list. It then prefers the
 * engine's own default value from deftypecolors, and only after that asks the toolkit to parse the
 * name. namedTypeColor uses that result to override a caller's colour for any listed name.
 */
#include "snapshot/snapshotrecords.h"

#include "core/imagecolors.h"

// "orange" and "darkgray" deliberately differ from the toolkit's colours of the
// same names: these are the engine's own defaults.
const QList<TypeColor> deftypecolors = {
    {QStringLiteral("red"), QColor(255, 0, 0)},
    {QStringLiteral("forestgreen"), QColor(34, 139, 34)},
    {QStringLiteral("blue"), QColor(0, 0, 255)},
    {QStringLiteral("gold"), QColor(255, 215, 0)},
    {QStringLiteral("cyan"), QColor(0, 255, 255)},
    {QStringLiteral("magenta"), QColor(255, 0, 255)},
    {QStringLiteral("silver"), QColor(192, 192, 192)},
    {QStringLiteral("orange"), QColor(255, 128, 0)},
    {QStringLiteral("lime"), QColor(0, 255, 0)},
    {QStringLiteral("gray"), QColor(128, 128, 128)},
    {QStringLiteral("darkred"), QColor(139, 0, 0)},
    {QStringLiteral("darkgreen"), QColor(0, 100, 0)},
    {QStringLiteral("darkblue"), QColor(0, 0, 139)},
    {QStringLiteral("darkcyan"), QColor(0, 139, 139)},
    {QStringLiteral("darkmagenta"), QColor(139, 0, 139)},
    {QStringLiteral("darkgray"), QColor(69, 69, 69)},
};

// Names accepted as per-bond quantities; gatherDumpImageParams tests the viewer's bondColor
// against this list.
const QStringList bondLocalAttrs = {
    QStringLiteral("dist"),   QStringLiteral("dx"),     QStringLiteral("dy"),
    QStringLiteral("dz"),     QStringLiteral("engpot"), QStringLiteral("force"),
    QStringLiteral("fx"),     QStringLiteral("fy"),     QStringLiteral("fz"),
    QStringLiteral("engvib"), QStringLiteral("engrot"), QStringLiteral("engtrans"),
    QStringLiteral("omega"),  QStringLiteral("velvib"),
};

// A fixed ID, so the image command can refer to the per-bond compute by name as
// "c_imgviewer_bondcolor".
const QString bondComputeId = QStringLiteral("imgviewer_bondcolor");
const QString blank = QStringLiteral(" ");

std::optional<QColor> imageColorValue(const QString &name)
{
    // Names outside the engine's list give nullopt even when the toolkit knows them.
    if (!isImageColor(name)) return std::nullopt;
    for (const TypeColor &c : deftypecolors)
        if (c.name == name) return c.color;
    return QColor::fromString(name);
}

TypeColor namedTypeColor(const QString &name, const QColor &color)
{
    // A listed name always takes the engine's value, so "red" yields 255, 0, 0 whatever colour is
    // passed; a name the list lacks keeps `color`.
    return {name, imageColorValue(name).value_or(color)};
}
