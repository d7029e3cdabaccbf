// The engine instance: accelerators and thread count, opening and closing the
// instance, and the engine's style lists for the editor.
#include "mainwindow/varnokgui.h"

#include "core/constants.h"
#include "core/messages.h"
#include "core/outputsilencer.h"
#include "core/settingdecls.h"
#include "core/version.h"
#include "editor/highlighter.h"
#include "engine/enginesetup.h"
#include "engine/enginetasks.h"

#include <QLabel>
#include <QSettings>

#include <cstdlib>
#include <vector>

namespace {

constexpr int MIN_VARNOK_VERSION = 20260902;

void exitNow(int status)
{
    std::exit(status);
}

} // namespace

void (*VarnokGui::exitProgram)(int) = exitNow;

bool VarnokGui::engineOpen()
{
    // A closed wrapper reports version 0.
    return wrapper.version() > 0;
}

bool VarnokGui::runInProgress()
{
    return runActive || wrapper.isRunning();
}

void VarnokGui::setupAccelerators(QSettings &settings)
{
    // A first start, or a choice that is no accelerator, picks OpenMP; a package this
    // library lacks, none. The choice and the options are stored for the next start.
    int accelerator = readSetting(settings, Decl::ACCELERATOR, 2);
    if (accelerator > 0 && !wrapper.configHasPackage(acceleratorPackage(accelerator))) accelerator = 0;
    storeSetting(settings, Decl::ACCELERATOR, accelerator);
    storeSetting(settings, Decl::GPUNEIGH, readSetting(settings, Decl::GPUNEIGH));
    storeSetting(settings, Decl::GPUPAIRONLY, readSetting(settings, Decl::GPUPAIRONLY));
    storeSetting(settings, Decl::INTELPREC, readSetting(settings, Decl::INTELPREC));

    takeUserOmpThreads();
    engineStart = readEngineStart(settings, fallbackThreadCount());
    if (!qEnvironmentVariableIsSet("OMP_NUM_THREADS")) setOmpThreadCount(engineStart.threads);
}

void VarnokGui::startVarnok()
{
    engineStart = readEngineStart(QSettings(), engineStart.threads);
    setOmpThreadCount(engineStart.threads);

    const qsizetype entryCount = baseArgs.size();
    baseArgs.append(engineStartArgs(engineStart, wrapper.configHasPackage("OPENMP")));

    std::vector<char *> argv;
    for (QByteArray &word : baseArgs) argv.push_back(word.data());
    argv.push_back(nullptr);
    wrapper.open(int(argv.size()) - 1, argv.data());
    const QByteArray words = baseArgs.join(' ');
    baseArgs.resize(entryCount);

    if (!engineOpen()) {
        // The program goes on without an engine; editing and viewing still work.
        engineIcon->hide();
        critical(this, "VARNOK-GUI Error", "Error launching VARNOK:",
                 "The VARNOK library could not create an instance with the arguments: "
                     + QString::fromLocal8Bit(words));
        return;
    }
    engineIcon->show();

    if (wrapper.version() < MIN_VARNOK_VERSION) {
        critical(this, "VARNOK-GUI Error", "Incompatible VARNOK Version:",
                 "VARNOK-GUI version " VARNOK_GUI_VERSION " requires\na VARNOK version of at least "
                     + Cfg::MIN_VARNOK_VERSION_STR);
        exitProgram(1);
        // Reached only when a test replaced the exit: leave no old engine behind.
        closeVarnokInstance();
        return;
    }

    const QString message = wrapper.lastErrorMessage();
    // The box shows its informative text as rich text; the engine's words stay words.
    if (!message.isEmpty() && !message.contains("Invalid VARNOK handle"))
        critical(this, "VARNOK-GUI Error", "Error launching VARNOK:", message.toHtmlEscaped());
}

void VarnokGui::closeVarnokInstance()
{
    {
        ScopedStdoutSilencer silenced;
        wrapper.close();
    }
    engineIcon->hide();
}

void VarnokGui::renewVarnokInstance()
{
    // A new input gets a fresh instance at once, as at the start: the engine stays
    // ready and its icon in the status bar says so. Without an engine before, none is
    // tried now (its failure was reported).
    const bool hadEngine = engineOpen();
    closeVarnokInstance();
    if (hadEngine) startVarnok();
}

void VarnokGui::restartVarnok()
{
    if (runInProgress()) {
        warning(this, "VARNOK-GUI Warning", "Must stop current run before relaunching VARNOK");
        return;
    }
    closeVarnokInstance();
}

bool VarnokGui::hasSystemState()
{
    return engineOpen() && !runInProgress() && wrapper.extractSetting("box_exist") != 0;
}

// This build links the engine; there is no plug-in to set up.
void VarnokGui::setupPlugin(QSettings &) {}

void VarnokGui::populateSyntax()
{
    if (!engineOpen()) return;
    static const struct {
        const char *name;
        StyleCat category;
    } categories[] = {{"fix", StyleCat::Fix},           {"compute", StyleCat::Compute},
                      {"dump", StyleCat::Dump},         {"atom", StyleCat::Atom},
                      {"pair", StyleCat::Pair},         {"bond", StyleCat::Bond},
                      {"angle", StyleCat::Angle},       {"dihedral", StyleCat::Dihedral},
                      {"improper", StyleCat::Improper}, {"kspace", StyleCat::Kspace},
                      {"region", StyleCat::Region},     {"integrate", StyleCat::Integrate},
                      {"minimize", StyleCat::Minimize}};
    const EngineStyles styles = readEngineStyles(wrapper);
    syntax.setStyles(StyleCat::Command, styles.commands);
    for (const auto &row : categories) syntax.setStyles(row.category, styles.styles.value(row.name));
    if (highlighter) highlighter->rehighlightLazily(eagerHighlightLines());
}

