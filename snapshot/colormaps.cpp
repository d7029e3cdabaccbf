/*
 * Holds the fixed table of named colour maps and the menu list of their names. Small builders
 * shorten the stop literals; buildTable fills a map keyed by name once, through the static in
 * table(), and colorMapDef looks names up there. colorMapNames is a separate hand-kept list, so a
 * map can be stored without being offered, and any name the table lacks resolves to the "BWR"
 * entry.
 */
#include "snapshot/colormaps.h"

#include <QMap>

namespace {

// A stop given by colour name; its RGB fields stay zero and carry no meaning while the name is
// set.
ColorMapStop nm(double pos, const char *name)
{
    return {pos, QString::fromLatin1(name), 0.0, 0.0, 0.0};
}

// A stop given by RGB fractions; the empty name is what marks it as one.
ColorMapStop rgb(double pos, double r, double g, double b)
{
    return {pos, QString(), r, g, b};
}

// Sequential maps ignore positions, so every entry gets position 0.
ColorMapStop seq(double r, double g, double b)
{
    return rgb(0.0, r, g, b);
}

ColorMapStop seq(const char *name)
{
    return nm(0.0, name);
}

// Continuous maps list stops by rising position from 0 to 1; giving one colour at both 0 and 0.1,
// as several maps do, holds it flat over the first tenth before blending starts.
QMap<QString, ColorMapDef> buildTable()
{
    QMap<QString, ColorMapDef> t;
    t.insert("BWR", {true,
                     {rgb(0, 0.000, 0.227, 0.427), nm(0.5, "white"), rgb(1, 0.459, 0.055, 0.075)}});
    t.insert("RWB", {true,
                     {rgb(0, 0.459, 0.055, 0.075), rgb(0.1, 0.459, 0.055, 0.075), nm(0.5, "white"),
                      rgb(0.9, 0.000, 0.227, 0.427), rgb(1, 0.000, 0.227, 0.427)}});
    t.insert("PWT", {true,
                     {rgb(0, 0.286, 0.114, 0.553), rgb(0.1, 0.286, 0.114, 0.553), nm(0.5, "white"),
                      rgb(0.9, 0.000, 0.255, 0.267), rgb(1, 0.000, 0.255, 0.267)}});
    t.insert("BWG", {true,
                     {nm(0, "blue"), nm(0.1, "blue"), nm(0.5, "white"), nm(0.9, "green"),
                      nm(1, "green")}});
    t.insert("BGR", {true,
                     {nm(0, "blue"), nm(0.05, "blue"), nm(0.5, "green"), nm(0.95, "red"),
                      nm(1, "red")}});
    t.insert("Grayscale", {true, {nm(0, "black"), nm(1, "white")}});
    t.insert("Viridis", {true,
                         {rgb(0, 0.267, 0.005, 0.329), rgb(0.333, 0.191, 0.407, 0.556),
                          rgb(0.667, 0.208, 0.719, 0.473), rgb(1, 0.993, 0.906, 0.144)}});
    t.insert("Plasma", {true,
                        {rgb(0, 0.050, 0.030, 0.528), rgb(0.333, 0.611, 0.090, 0.620),
                         rgb(0.667, 0.928, 0.473, 0.326), rgb(1, 0.940, 0.975, 0.131)}});
    t.insert("Inferno", {true,
                         {rgb(0, 0.001, 0.000, 0.014), rgb(0.25, 0.342, 0.062, 0.429),
                          rgb(0.5, 0.736, 0.216, 0.330), rgb(0.75, 0.978, 0.558, 0.035),
                          rgb(1, 0.988, 0.998, 0.645)}});
    t.insert("Magma", {true,
                       {rgb(0, 0.001, 0.000, 0.014), rgb(0.25, 0.317, 0.072, 0.485),
                        rgb(0.5, 0.716, 0.215, 0.475), rgb(0.75, 0.987, 0.536, 0.382),
                        rgb(1, 0.987, 0.991, 0.750)}});
    t.insert("Cividis", {true,
                         {rgb(0, 0.000, 0.135, 0.305), rgb(0.25, 0.264, 0.308, 0.423),
                          rgb(0.5, 0.489, 0.485, 0.471), rgb(0.75, 0.736, 0.681, 0.424),
                          rgb(1, 0.996, 0.909, 0.218)}});
    t.insert("Turbo", {true,
                       {rgb(0, 0.190, 0.072, 0.232), rgb(0.2, 0.244, 0.609, 0.997),
                        rgb(0.4, 0.276, 0.971, 0.517), rgb(0.6, 0.883, 0.866, 0.217),
                        rgb(0.8, 0.941, 0.356, 0.070), rgb(1, 0.480, 0.016, 0.011)}});
    t.insert("Teal", {true,
                      {rgb(0, 0.071, 0.153, 0.251), rgb(0.25, 0.106, 0.282, 0.369),
                       rgb(0.5, 0.337, 0.545, 0.529), rgb(1, 0.710, 0.820, 0.682)}});
    t.insert("Rainbow", {true,
                         {nm(0, "red"), nm(0.25, "yellow"), nm(0.45, "green"), nm(0.65, "cyan"),
                          nm(0.85, "blue"), nm(1, "purple")}});
    // The last three maps are not continuous: their entries are discrete colours used in list
    // order.
    t.insert("Sequential", {false,
                            {seq(0.808, 0.808, 0.808), seq(0.647, 0.349, 0.667),
                             seq(0.349, 0.659, 0.612), seq(0.941, 0.772, 0.443),
                             seq(0.878, 0.169, 0.208), seq(0.031, 0.165, 0.329)}});
    t.insert("Landscape", {false,
                           {seq(0.145, 0.400, 0.463), seq(0.392, 0.867, 0.588),
                            seq(0.572, 0.192, 0.141), seq(0.392, 0.831, 0.992),
                            seq(0.020, 0.431, 0.071), seq(0.992, 0.349, 0.145),
                            seq(0.275, 0.953, 0.243), seq(0.729, 0.525, 0.361),
                            seq(0.780, 0.867, 0.529), seq(0.243, 0.298, 0.078)}});
    t.insert("Basic", {false,
                       {seq("red"), seq("cyan"), seq("green"), seq("black"), seq("magenta"),
                        seq("blue"), seq("yellow"), seq("purple"), seq("white"), seq("orange")}});
    return t;
}

// Function-local static: the table is built on the first call, the language guards that
// initialisation against concurrent first calls, and nothing modifies it afterwards.
const QMap<QString, ColorMapDef> &table()
{
    static const QMap<QString, ColorMapDef> t = buildTable();
    return t;
}

} // namespace

const QStringList &colorMapNames()
{
    // Names here must match the table's keys exactly, since lookup is case-sensitive and a
    // mismatch silently falls back to "BWR".
    static const QStringList names = {"BWR",     "PWT",   "BWG",     "BGR",  "Grayscale", "Viridis",
                                      "Plasma",  "Inferno", "Magma", "Cividis", "Turbo",  "Teal",
                                      "Rainbow", "Sequential", "Landscape", "Basic"};
    return names;
}

const ColorMapDef &colorMapDef(const QString &name)
{
    const auto &t = table();
    auto it = t.constFind(name);
    // Dereferencing the fallback relies on buildTable always inserting "BWR"; a name such as "bwr"
    // differs in case and falls back too.
    return it != t.constEnd() ? *it : *t.constFind(QStringLiteral("BWR"));
}
