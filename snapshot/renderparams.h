// Gathering of the render record: the viewer's settings plus what the engine says
// about the current system, and the three decisions that have no control in the
// viewer (the element of each atom type, per-type drawing diameters, and how bonds
// are coloured).
#pragma once

#include "snapshot/snapshotrecords.h"

#include <QString>

#include <optional>
#include <vector>

class VarnokWrapper;

// What a render needs to know of the engine, read in one go. Per-type arrays are
// indexed by atom type 1..atomTypes (entry 0 unused); an absent array is empty.
struct RenderEngineFacts {
    int atomTypes = 0;
    int bondTypes = 0;
    std::vector<double> masses;
    QString units;     // empty when the engine reports none
    QString pairStyle; // empty when the engine reports none
    int radiusFlag = 0;
    int bodyFlag = 0;
    int lineFlag = 0;
    int triFlag = 0;
    int ellipsoidFlag = 0;
    int bondFlag = 0;
    int moleculeFlag = 0;
    int dimension = 0;
    // Diagonals [i][i] of the pair coefficient arrays; nullopt when the pair style
    // has no such coefficient.
    std::optional<std::vector<double>> pairSigma;
    std::optional<std::vector<double>> pairR0;
    std::optional<std::vector<double>> pairD1;
};

// Reads the facts through the wrapper (renderengine.cpp, the viewer's one door to
// the engine); without an engine instance every count is 0 and every array absent.
RenderEngineFacts queryRenderEngineFacts(VarnokWrapper &engine);

// Which pair coefficients give per-type diameters for a pair style, by prefix:
// "lj/", "born/", "mie/" sigma; "morse", "nm/" r0; "colloid" d1 and sigma.
enum class PairDiameter { None, Sigma, R0, Colloid };
PairDiameter pairDiameterSource(const QString &pairStyle);

// The toolbar's atom size field sizes the atoms of a render with these settings and
// engine findings (elementsKnown, hasRadius, hasPairDiameters): the atoms are shown,
// and either nothing of the system sizes them, or a customised size is neither one
// the engine derives ("element", "diameter", "sigma") nor a per-atom variable ("v_").
// The field is shown and enabled exactly then.
bool typedAtomSizeApplies(const DumpImageParams &p);

// `view` carries the viewer's settings in the fields that are copies of viewer
// members (bondColor holds the viewer's own choice). The result is the complete
// record; its atomColor, elementsKnown, hasRadius and hasPairDiameters are the
// values the viewer stores back into its members of the same names. Where the
// toolbar's size field sizes the atoms (typedAtomSizeApplies), every type gets
// atomScale x atomSize and typedAtomSize is set, so that the size is always sent.
DumpImageParams gatherDumpImageParams(const DumpImageParams &view, const RenderEngineFacts &facts);
DumpImageParams gatherDumpImageParams(VarnokWrapper &engine, const DumpImageParams &view);
