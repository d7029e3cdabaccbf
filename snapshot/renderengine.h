// The snapshot viewer's one door to the engine: every command the viewer, its
// render and its dialogs send, and every fact they read, goes through RenderEngine.
// The virtual members let a test observe or answer for the engine. Without an engine
// wrapper every read gives its empty value and nothing is sent.
#pragma once

#include "snapshot/renderparams.h"
#include "snapshot/viewerstate.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string>

class VarnokWrapper;

class RenderEngine
{
public:
    explicit RenderEngine(VarnokWrapper *wrapper) : engine(wrapper) {}
    virtual ~RenderEngine() = default;
    RenderEngine(const RenderEngine &) = delete;
    RenderEngine &operator=(const RenderEngine &) = delete;

    // Commands run with standard output silenced.
    virtual void command(const QString &line);
    virtual void commandsString(const QString &text);
    virtual QString lastErrorMessage();
    virtual bool isRunning();

    bool hasEngine() const { return engine != nullptr; }
    int setting(const char *name);
    // A text or a number of the engine's globals; empty or nullopt when it has none.
    QString globalText(const char *name);
    std::optional<double> globalDouble(const char *name);
    // The mean of "boxlo" and "boxhi"; 0, 0, 0 when either is missing.
    std::array<double, 3> boxCentre();
    double step();
    double variable(const char *name);
    // The facts of one render, read in one go.
    RenderEngineFacts facts();
    // What atoms can be coloured or sized by (see peratomPropertyList).
    PeratomFacts peratomFacts();
    // IDs of a category ("group", "molecule", "region", "compute", "fix").
    QStringList idNames(const char *category);
    bool hasId(const char *category, const std::string &id);
    // Everything the engine prints in answer to `command`, however long.
    QString commandOutput(const QString &command);
    bool pngSupport();
    bool jpegSupport();

private:
    VarnokWrapper *engine;
};
