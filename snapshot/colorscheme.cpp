/*
 * Converts type colours and light intensities to and from a versioned JSON document and applies a
 * read one to the viewer's lists. Writing goes through typeColorsToJson and lightsToJson into
 * colorSchemeDocument, then writeColorScheme; reading goes through parseColorScheme, which vets
 * only the top level, then applyColorScheme, which turns each entry through typeColorFromJson and
 * lightsFromJson. Bad channel or light values are clamped or defaulted rather than rejected.
 */
#include "snapshot/colorscheme.h"

#include "core/atomicsave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

// Written into every document's "schema" member; reading never checks it.
const QString kColorSchemaUrl = QStringLiteral("https://varnok-gui.example/json/color-schema.json");

namespace {

double channel(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // A missing or non-numeric channel reads as 1.0, so {"red": 0.2} yields red 0.2 with green and
    // blue at full; 1.7 is clamped to 1.0.
    return std::clamp(v.isDouble() ? v.toDouble() : 1.0, 0.0, 1.0);
}

double light(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Unlike a channel, a missing light defaults to 0.0, switching that light off; a value of 25
    // becomes kLightMax.
    return std::clamp(v.isDouble() ? v.toDouble() : 0.0, kLightMin, kLightMax);
}

} // namespace

QJsonArray typeColorsToJson(const QList<TypeColor> &colors)
{
    QJsonArray array;
    for (const TypeColor &c : colors) {
        QJsonObject entry;
        entry.insert("name", c.name);
        entry.insert("red", double(c.color.redF()));
        entry.insert("green", double(c.color.greenF()));
        entry.insert("blue", double(c.color.blueF()));
        array.append(entry);
    }
    return array;
}

QJsonObject lightsToJson(const SceneLights &l)
{
    return QJsonObject{{"ambient", l.ambient}, {"key", l.key}, {"fill", l.fill}, {"back", l.back}};
}

// The application tag, format and revision written here are exactly what parseColorScheme checks,
// so changing one means changing the reader too.
QByteArray colorSchemeDocument(const QJsonArray &colors, const QJsonObject &lights)
{
    QJsonObject top;
    top.insert("application", "VARNOK");
    top.insert("format", "colors");
    top.insert("revision", 1);
    top.insert("schema", kColorSchemaUrl);
    top.insert("colors", colors);
    top.insert("lights", lights);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

TypeColor typeColorFromJson(const QJsonValue &value)
{
    // An unnamed white keeps the colour list's length and order even when one element is damaged.
    if (!value.isObject()) return {QString(), QColor::fromRgbF(1.0f, 1.0f, 1.0f)};
    const QJsonObject o = value.toObject();
    return namedTypeColor(o.value("name").toString(),
                          QColor::fromRgbF(float(channel(o, "red")), float(channel(o, "green")),
                                           float(channel(o, "blue"))));
}

SceneLights lightsFromJson(const QJsonObject &o)
{
    return {light(o, "ambient"), light(o, "key"), light(o, "fill"), light(o, "back")};
}

ColorSchemeRead parseColorScheme(const QByteArray &content, const QString &path)
{
    ColorSchemeRead r;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        r.warning = "Invalid JSON colors file '" + path + "': " + error.errorString();
        return r;
    }
    const QJsonObject top = doc.object();
    if (top.value("application").toString() != QLatin1String("VARNOK") ||
        top.value("format").toString() != QLatin1String("colors")) {
        r.warning = "JSON colors file '" + path + "' is not a VARNOK colors file.";
        return r;
    }
    // A missing or non-integer revision reads as 0 and is refused; a file with revision 2 is
    // reported as "incompatible revision 2".
    const int revision = top.value("revision").toInt(0);
    if (revision != 1) {
        r.warning = QStringLiteral("JSON colors file '%1' has incompatible revision %2 instead of 1")
                        .arg(path)
                        .arg(revision);
        return r;
    }
    const QJsonValue colors = top.value("colors");
    const QJsonValue lights = top.value("lights");
    // Missing colours or lights only warn: the object is still returned, and applyColorScheme
    // later refuses a scheme without colours.
    if (!colors.isArray() || colors.toArray().isEmpty())
        r.warning = "JSON colors file '" + path + "' contains no colors entry";
    else if (!lights.isObject() || lights.toObject().isEmpty())
        r.warning = "JSON colors file '" + path + "' contains no lights entry";
    r.object = top;
    return r;
}

QString writeColorScheme(const QString &path, const QByteArray &document)
{
    return saveFileAtomically(path, document);
}

void growTypeColors(QList<TypeColor> &colors, int count)
{
    const qsizetype base = colors.size();
    if (base == 0) return;
    // Cycles the old entries: with 3 colours and count 7, entries 3..6 copy entries 0, 1, 2, 0. A
    // count at or below the current size changes nothing.
    for (qsizetype j = base; j < count; ++j) colors.append(colors[j % base]);
}

void applyTypeColorRows(QList<TypeColor> &colors, const QList<TypeColorRow> &rows)
{
    growTypeColors(colors, int(rows.size()));
    // Bounding by both sizes covers an empty list, which growTypeColors leaves empty.
    for (qsizetype i = 0; i < rows.size() && i < colors.size(); ++i) {
        TypeColor &entry = colors[i];
        const TypeColorRow &row = rows[i];
        entry = namedTypeColor(row.name,
                               QColor::fromRgbF(float(row.red.value_or(entry.color.redF())),
                                                float(row.green.value_or(entry.color.greenF())),
                                                float(row.blue.value_or(entry.color.blueF()))));
    }
}

bool applyColorScheme(const QJsonObject &scheme, QList<TypeColor> &colors, SceneLights &lights)
{
    const QJsonArray entries = scheme.value("colors").toArray();
    if (entries.isEmpty()) return false;
    // Colours are replaced wholesale, not merged, so a scheme with fewer entries shortens the
    // list; lights change only when the object has members.
    colors.clear();
    for (const QJsonValue &entry : entries) colors.append(typeColorFromJson(entry));
    const QJsonObject sceneLights = scheme.value("lights").toObject();
    if (!sceneLights.isEmpty()) lights = lightsFromJson(sceneLights);
    return true;
}
