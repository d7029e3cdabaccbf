// The snapshot viewer's one door to the engine: every command the viewer, its
// render and its dialogs send, and every fact they read, goes through RenderEngine.
// Every member is virtual, so a test double can observe what is sent and answer any
// read for the engine. Without an engine wrapper every read gives its empty value and
// nothing is sent.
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

    virtual bool hasEngine() const { return engine != nullptr; }
    virtual int setting(const char *name);
    // A text or a number of the engine's globals; empty or nullopt when it has none.
    virtual QString globalText(const char *name);
    virtual std::optional<double> globalDouble(const char *name);
    // The mean of "boxlo" and "boxhi"; 0, 0, 0 when either is missing.
    virtual std::array<double, 3> boxCentre();
    virtual double step();
    virtual double variable(const char *name);
    // The facts of one render, read in one go.
    virtual RenderEngineFacts facts();
    // What atoms can be coloured or sized by (see peratomPropertyList).
    virtual PeratomFacts peratomFacts();
    // IDs of a category ("group", "molecule", "region", "compute", "fix").
    virtual QStringList idNames(const char *category);
    virtual bool hasId(const char *category, const std::string &id);
    // Everything the engine prints in answer to `command`, however long.
    virtual QString commandOutput(const QString &command);
    virtual bool pngSupport();
    virtual bool jpegSupport();

private:
    VarnokWrapper *engine;
};
