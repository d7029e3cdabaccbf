/*
 * Wraps a possibly absent engine handle for the render code, and collects engine facts into plain
 * structs. Each RenderEngine method first checks the handle and returns an empty or zero value
 * when there is none. queryRenderEngineFacts gathers type counts, masses, flags and pair diameters
 * in one pass. peratomFacts lists variables, computes and fixes that expose per-atom data.
 * Command-sending methods silence stdout for their duration.
 */
#include "snapshot/renderengine.h"

#include "core/outputsilencer.h"
#include "engine/commandoutput.h"
#include "engine/stdcapture.h"
#include "engine/varnokwrapper.h"

#include <algorithm>

namespace {

// Styles and types of the engine's compute and fix look-ups: per-atom data, as a
// vector, as an array, and the array's column count.
constexpr int kPerAtom = 1;
constexpr int kVector = 1, kArray = 2, kColumns = 4;

// A null column-count pointer counts as 0 columns.
int columnCount(const void *n)
{
    return n ? *static_cast<const int *>(n) : 0;
}

// Returns entry [i][i] of a per-type pair table as a vector indexed by type, with index 0 unused.
// For example, with ntypes 2 the result is {0, sigma11, sigma22}. A missing row gives 0, and a
// missing table gives nullopt.
std::optional<std::vector<double>> pairDiagonal(VarnokWrapper &engine, const char *name, int ntypes)
{
    const auto *rows = static_cast<double *const *>(engine.extractPair(name));
    if (!rows) return std::nullopt;
    std::vector<double> d(size_t(ntypes) + 1, 0.0);
    for (int i = 1; i <= ntypes; ++i) d[i] = rows[i] ? rows[i][i] : 0.0;
    return d;
}

} // namespace

RenderEngineFacts queryRenderEngineFacts(VarnokWrapper &engine)
{
    RenderEngineFacts f;
    // The count is clamped at 0 so the mass copy below never uses a negative length.
    f.atomTypes = std::max(0, engine.extractSetting("ntypes"));
    f.bondTypes = engine.extractSetting("nbondtypes");
    if (const auto *mass = static_cast<const double *>(engine.extractAtom("mass")))
        f.masses.assign(mass, mass + f.atomTypes + 1);
    f.pairStyle = engine.globalText("pair_style").value_or(QString());
    f.units = engine.globalText("units").value_or(QString());
    f.radiusFlag = engine.extractSetting("radius_flag");
    f.bodyFlag = engine.extractSetting("body_flag");
    f.lineFlag = engine.extractSetting("line_flag");
    f.triFlag = engine.extractSetting("tri_flag");
    f.ellipsoidFlag = engine.extractSetting("ellipsoid_flag");
    f.bondFlag = engine.extractSetting("bond_flag");
    f.moleculeFlag = engine.extractSetting("molecule_flag");
    f.dimension = engine.extractSetting("dimension");
    // The pair style decides which coefficient tables describe particle diameters. Colloid styles
    // use both d1 and sigma.
    switch (pairDiameterSource(f.pairStyle)) {
    case PairDiameter::Sigma:
        f.pairSigma = pairDiagonal(engine, "sigma", f.atomTypes);
        break;
    case PairDiameter::R0:
        f.pairR0 = pairDiagonal(engine, "r0", f.atomTypes);
        break;
    case PairDiameter::Colloid:
        f.pairD1 = pairDiagonal(engine, "d1", f.atomTypes);
        f.pairSigma = pairDiagonal(engine, "sigma", f.atomTypes);
        break;
    case PairDiameter::None:
        break;
    }
    return f;
}

DumpImageParams gatherDumpImageParams(VarnokWrapper &engine, const DumpImageParams &view)
{
    return gatherDumpImageParams(view, queryRenderEngineFacts(engine));
}

void RenderEngine::command(const QString &line)
{
    if (!engine) return;
    // The silencer keeps the engine's echo off stdout until the command returns.
    ScopedStdoutSilencer quiet;
    engine->command(line);
}

void RenderEngine::commandsString(const QString &text)
{
    if (!engine) return;
    ScopedStdoutSilencer quiet;
    engine->commandsString(text);
}

QString RenderEngine::lastErrorMessage()
{
    return engine ? engine->lastErrorMessage() : QString();
}

bool RenderEngine::isRunning()
{
    return engine && engine->isRunning();
}

int RenderEngine::setting(const char *name)
{
    return engine ? engine->extractSetting(name) : 0;
}

QString RenderEngine::globalText(const char *name)
{
    return engine ? engine->globalText(name).value_or(QString()) : QString();
}

// nullopt covers both a missing engine and a name the engine does not provide.
std::optional<double> RenderEngine::globalDouble(const char *name)
{
    if (!engine) return std::nullopt;
    const auto *value = static_cast<const double *>(engine->extractGlobal(name));
    if (!value) return std::nullopt;
    return *value;
}

std::array<double, 3> RenderEngine::boxCentre()
{
    if (!engine) return {0.0, 0.0, 0.0};
    const auto *lo = static_cast<const double *>(engine->extractGlobal("boxlo"));
    const auto *hi = static_cast<const double *>(engine->extractGlobal("boxhi"));
    if (!lo || !hi) return {0.0, 0.0, 0.0};
    // For example, boxlo (0,0,0) and boxhi (10,20,4) give (5,10,2).
    return {0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2])};
}

double RenderEngine::step()
{
    return engine ? engine->getThermo("step") : 0.0;
}

double RenderEngine::variable(const char *name)
{
    return engine ? engine->extractVariable(name) : 0.0;
}

RenderEngineFacts RenderEngine::facts()
{
    if (!engine) return {};
    return queryRenderEngineFacts(*engine);
}

PeratomFacts RenderEngine::peratomFacts()
{
    PeratomFacts facts;
    if (!engine) return facts;
    facts.hasEngine = true;
    ScopedStdoutSilencer quiet;
    // Stdout stays silenced for the whole query, including the look-ups below.
    facts.molecule = engine->extractSetting("molecule_flag") != 0;
    facts.charge = engine->extractSetting("q_flag") != 0;
    facts.dipole = engine->extractSetting("mu_flag") != 0;
    facts.radius = engine->extractSetting("radius_flag") != 0;
    for (const QString &name : engine->idNames("variable"))
        if (engine->extractVariableDatatype(name) == 1) facts.atomVariables << name;
    for (const QString &id : engine->idNames("compute")) {
        // A per-atom vector is recorded with 0 columns, and an array with its reported column
        // count. The vector test comes first, so a compute that offers both is listed as a vector.
        if (engine->extractCompute(id, kPerAtom, kVector))
            facts.computes.append({id, 0});
        else if (engine->extractCompute(id, kPerAtom, kArray))
            facts.computes.append({id, columnCount(engine->extractCompute(id, kPerAtom, kColumns))});
        else
            engine->lastErrorMessage(); // the failed look-up must not linger as an error
    }
    for (const QString &id : engine->idNames("fix")) {
        // Fixes are only checked for per-atom arrays.
        if (engine->extractFix(id, kPerAtom, kArray, -1, -1))
            facts.fixes.append({id, columnCount(engine->extractFix(id, kPerAtom, kColumns, -1, -1))});
        else
            engine->lastErrorMessage();
    }
    return facts;
}

QStringList RenderEngine::idNames(const char *category)
{
    return engine ? engine->idNames(category) : QStringList();
}

bool RenderEngine::hasId(const char *category, const std::string &id)
{
    return engine && engine->hasId(category, id.c_str()) != 0;
}

QString RenderEngine::commandOutput(const QString &command)
{
    if (!engine) return QString();
    // The capture object stays alive for the call, and the command's captured output is returned
    // as UTF-8 text.
    StdCapture capture;
    return QString::fromUtf8(capturedCommandOutput(*engine, capture, command));
}

bool RenderEngine::pngSupport()
{
    return engine && engine->configHasPngSupport();
}

bool RenderEngine::jpegSupport()
{
    return engine && engine->configHasJpegSupport();
}
