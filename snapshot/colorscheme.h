// Colour-scheme files of the snapshot viewer: the atom type colours and the four
// lights as a small JSON document, and the rules for reading one back. The file
// dialogs are thin wrappers; everything they decide lives in the plain functions.
#pragma once

#include "snapshot/snapshotrecords.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class QWidget;

// The four light intensities, in the file's order.
struct SceneLights {
    double ambient = 0.0;
    double key = 0.9;
    double fill = 0.45;
    double back = 0.9;
};

// Address of the schema that describes the format.
extern const QString kColorSchemaUrl;

// "colors" entries from type colours: name and the colour's channels.
QJsonArray typeColorsToJson(const QList<TypeColor> &colors);
QJsonObject lightsToJson(const SceneLights &lights);
// The indented document with every member of the format.
QByteArray colorSchemeDocument(const QJsonArray &colors, const QJsonObject &lights);

// One "colors" element: channels 1.0 when missing or not numbers, limited to 0..1; a
// missing name is empty (the caller may replace it); a non-object is an unnamed white.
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

// The file dialogs and message boxes around the functions above.
void saveJsonColors(QWidget *parent, const QJsonArray &colors, const QJsonObject &lights);
QJsonObject loadJsonColors(QWidget *parent);
