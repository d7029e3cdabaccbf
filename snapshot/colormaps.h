// The named colour maps offered for colouring atoms and bonds by a property. The
// table is built once on first use and never changes afterwards.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One stop of a map: a colour name the engine knows, or (when the name is empty)
// RGB fractions.
struct ColorMapStop {
    double pos = 0.0;
    QString colorName;
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

// A continuous map interpolates between positioned stops; a sequential one is a
// list of discrete colours whose positions carry no meaning.
struct ColorMapDef {
    bool continuous = true;
    QList<ColorMapStop> stops;
};

// The names offered to the user, in menu order ("RWB" exists but is not offered).
const QStringList &colorMapNames();
// The map stored under exactly this name; any other name (the empty one included)
// yields "BWR".
const ColorMapDef &colorMapDef(const QString &name);
