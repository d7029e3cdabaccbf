// The text of the engine's image command, built from one DumpImageParams record.
// A pure function of the record and the colour-map table: it never talks to the
// engine. Words whose value equals the engine's default are left out.
#pragma once

#include "snapshot/snapshotrecords.h"

#include <QString>

struct DumpImageCommand {
    QString args;   // appended to the image dump command; empty or starting with a blank
    QString modify; // appended to its dump_modify command; empty or starting with a blank
    bool usesFixCompute = false; // a compute or fix graphics entry is part of args
};

// A number with six significant digits, as the viewer's fields and commands show it.
QString g6(double x);

DumpImageCommand buildDumpImageCommand(const DumpImageParams &p);

// The shown regions, in ID order.
void appendRegionArgs(QString &args, const DumpImageParams &p);
// The shown computes, then the shown fixes, in ID order; true when any was added.
bool appendFixComputeStyles(QString &args, const DumpImageParams &p);
// One colour map: a definition per distinct RGB stop colour (named prefix1,
// prefix2, ...), then the map keyword. An unknown map name draws "BWR"; bounds
// "auto" become "min" and "max".
void appendColorMapArgs(QString &modify, const QString &keyword, const QString &mapName,
                        const QString &lo, const QString &hi, const QString &prefix,
                        bool reverse);

// A complete one-shot command that writes the same image.
QString toWriteDumpCommand(const DumpImageCommand &cmd, const QString &group,
                           const QString &file);
