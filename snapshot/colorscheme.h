// Colour-scheme files of the snapshot viewer: the atom type colours and the four
// lights as a small JSON document, and the rules for reading one back. The file
// dialogs around them (typecolorsdialog.h) are thin wrappers; everything they decide
// lives in the plain functions.
#pragma once

#include "snapshot/snapshotrecords.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The four light intensities, in the file's order.
struct SceneLights {
    double ambient = 0.0;
    double key = 0.9;
    double fill = 0.45;
    double back = 0.9;
};

// A scheme of thousands of types is a few hundred kilobytes.
constexpr qint64 kColorSchemeMaxBytes = 16 * 1024 * 1024;

// Address of the schema that describes the format.
extern const QString kColorSchemaUrl;

// "colors" entries from type colours: name and the colour's channels.
QJsonArray typeColorsToJson(const QList<TypeColor> &colors);
QJsonObject lightsToJson(const SceneLights &lights);
// The indented document with every member of the format.
QByteArray colorSchemeDocument(const QJsonArray &colors, const QJsonObject &lights);

// One "colors" element: channels 1.0 when missing or not numbers, limited to 0..1; a
// missing name is empty (the caller may replace it); a non-object is an unnamed white.
// A name of the engine's colour list takes that colour (namedTypeColor).
TypeColor typeColorFromJson(const QJsonValue &value);
// The range of a light intensity the engine accepts.
constexpr double kLightMin = 0.0;
constexpr double kLightMax = 10.0;
// The four lights of a "lights" object, 0.0 for each that is missing, each kept in
// kLightMin..kLightMax (a damaged file must not stop every picture).
SceneLights lightsFromJson(const QJsonObject &lights);

// The checks of a read file. `object` is empty when nothing may be applied; `warning`
// is the text to show (it may accompany a usable object, for a missing part).
struct ColorSchemeRead {
    QJsonObject object;
    QString warning;
};
ColorSchemeRead parseColorScheme(const QByteArray &content, const QString &path);

// Writes the document atomically; an existing file survives a failed write. The
// empty string on success, else the reason.
QString writeColorScheme(const QString &path, const QByteArray &document);

// Makes the list at least `count` long: entry j (from the old size b on) copies entry
// j mod b. An empty list stays empty.
void growTypeColors(QList<TypeColor> &colors, int count);

// The type colours of a read scheme and, when it has them, its lights; false and
// nothing changed when it holds no colours.
bool applyColorScheme(const QJsonObject &scheme, QList<TypeColor> &colors, SceneLights &lights);

// One row of the type colours dialog: the name and the channels it accepted (a
// channel it refused is empty).
struct TypeColorRow {
    QString name;
    std::optional<double> red, green, blue;
};
// Stores rows 1..n into the first n type colours, growing the list as growTypeColors
// does; a refused channel keeps the colour's own, and a name of the engine's colour
// list takes that colour.
void applyTypeColorRows(QList<TypeColor> &colors, const QList<TypeColorRow> &rows);
