// The engine instance: accelerators and thread count, start and close, the style
// lists for the editor, the about box and the preferences hand-off.
#include "mainwindow/varnokgui.h"

#include "core/constants.h"
#include "core/messages.h"
#include "core/outputsilencer.h"
#include "core/windowhelpers.h"
#include "editor/codeeditor.h"
#include "editor/findandreplace.h"
#include "editor/highlighter.h"
#include "engine/stdcapture.h"
#include "engine/varnokrunner.h"
#include "mainwindow/aboutdialog.h"
#include "mainwindow/mainwindowdata.h"
#include "mainwindow/mainwindowlogic.h"
#include "preferences/preferences.h"
#include "snapshot/imageviewer.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTextStream>
#include <QThread>

#include <cstdlib>
#include <vector>

namespace {

constexpr int MIN_VARNOK_VERSION = 20260902;

void exitNow(int status)
{
    std::exit(status);
}

bool validAccelerator(int accelerator)
{
    return accelerator >= 0 && accelerator <= 5;
}

void setOmpThreads(int threads)
{
    qputenv("OMP_NUM_THREADS", QByteArray::number(threads));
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
    int accelerator = settingInt(settings, Keys::ACCELERATOR, 2);
    if (!validAccelerator(accelerator)) accelerator = 2;
    if (accelerator > 0 && !wrapper.configHasPackage(acceleratorPackage(accelerator))) accelerator = 0;
    settings.setValue(Keys::ACCELERATOR, accelerator);
    settings.setValue(Keys::GPUNEIGH, settingBool(settings, Keys::GPUNEIGH, true));
    settings.setValue(Keys::GPUPAIRONLY, settingBool(settings, Keys::GPUPAIRONLY, false));
    int precision = settingInt(settings, Keys::INTELPREC, 1);
    if (precision < 0 || precision > 2) precision = 1;
    settings.setValue(Keys::INTELPREC, precision);

    const bool ompSet = qEnvironmentVariableIsSet("OMP_NUM_THREADS");
    const int fallback = defaultThreadCount(QThread::idealThreadCount(), qgetenv("OMP_NUM_THREADS"), ompSet);
    nthreads = settingInt(settings, Keys::NTHREADS, fallback);
    if (nthreads <= 0) nthreads = fallback;
    if (accelerator == 0 || accelerator == 1) nthreads = 1;
    if (!ompSet) setOmpThreads(nthreads);
}

void VarnokGui::appendAcceleratorArgs(int accelerator, QSettings &settings)
{
    AcceleratorOptions options;
    options.nthreads = nthreads;
    options.hasOpenMp = wrapper.configHasPackage("OPENMP");
    options.intelPrecision = settingInt(settings, Keys::INTELPREC, 1);
    options.gpuNeighbours = settingBool(settings, Keys::GPUNEIGH, true);
    options.gpuPairOnly = settingBool(settings, Keys::GPUPAIRONLY, false);
    baseArgs.append(acceleratorArgs(accelerator, options));
}

void VarnokGui::startVarnok()
{
    QSettings settings;
    int accelerator = settingInt(settings, Keys::ACCELERATOR, 0);
    if (!validAccelerator(accelerator)) accelerator = 0;
    if (accelerator == 0 || accelerator == 1) nthreads = 1;
    if (nthreads <= 0) nthreads = 1;
    setOmpThreads(nthreads);

    const qsizetype entryCount = baseArgs.size();
    appendAcceleratorArgs(accelerator, settings);
    if (settingBool(settings, Keys::ECHO, false)) baseArgs << "-echo" << "screen";
    if (settingBool(settings, Keys::CITE, false)) baseArgs << "-cite" << "screen";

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
                 "VARNOK-GUI version 3.1.1 requires\na VARNOK version of at least "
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
    silenceStdout();
    wrapper.close();
    restoreStdout();
    engineIcon->hide();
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

void VarnokGui::setupPlugin(QSettings &) {}

void VarnokGui::populateSyntax()
{
    if (!engineOpen()) return;
    QStringList commands;
    QFile internal(":/varnok_internal_commands.txt");
    if (internal.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!internal.atEnd()) commands.append(QString::fromUtf8(internal.readLine()).trimmed());
    }
    const int commandCount = wrapper.styleCount("command");
    for (int i = 0; i < commandCount; ++i) {
        const QString name = wrapper.styleName("command", i);
        if (!name.isEmpty()) commands.append(name);
    }
    syntax.setStyles(StyleCat::Command, commands);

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
    for (const auto &row : categories) {
        QStringList names;
        const int count = wrapper.styleCount(row.name);
        for (int i = 0; i < count; ++i) {
            const QString name = wrapper.styleName(row.name, i);
            if (!name.isEmpty()) names.append(name);
        }
        syntax.setStyles(row.category, names);
    }
    if (highlighter) highlighter->rehighlight();
}

QString VarnokGui::aboutVersionText() const
{
    QString text = "<b>This is VARNOK-GUI version 3.1.1</b>\n";
    text += "<ul><li> with Qt version " QT_VERSION_STR "</li>\n";
    text += isLightTheme() ? "<li>with light theme</li>\n" : "<li>with dark theme</li>\n";
    text += dockedLayout() ? "<li>with combined main window layout</li>\n"
                           : "<li>with individual windows layout</li>\n";
    text += "</ul>\nVARNOK library linked to executable";
    return text;
}

void VarnokGui::about()
{
    const QString version = aboutVersionText();
    QString clip = version + "\n\n";
    AboutTexts texts{"VARNOK is currently running. VARNOK config info not available.\n", QString()};
    if (!runInProgress()) {
        startVarnok();
        capture->beginCapture();
        wrapper.command("info config styles");
        capture->endCapture();
        QString captured = QString::fromStdString(capture->getCapture());
        while (captured.endsWith('\n') || captured.endsWith('\r')) captured.chop(1);
        texts = splitAboutCapture(captured);
    }
    texts.info += citeMe();
    clip += texts.info + texts.config;
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(clip, QClipboard::Clipboard);
    const int width = QFontMetrics(QApplication::font()).boundingRect(QRect(), Qt::TextSingleLine, citeMe()).width();
    AboutDialog dialog(version.trimmed(), texts.info.trimmed(), texts.config.trimmed(), width, this);
    dialog.exec();
}

void VarnokGui::preferences()
{
    QSettings before;
    const int oldThreads = settingInt(before, Keys::NTHREADS, 1);
    const int oldAccel = settingInt(before, Keys::ACCELERATOR, 0);
    const bool oldEcho = settingBool(before, Keys::ECHO, false);
    const bool oldCite = settingBool(before, Keys::CITE, false);
    const int oldPrec = settingInt(before, Keys::INTELPREC, 1);
    const bool oldNeigh = settingBool(before, Keys::GPUNEIGH, true);
    const bool oldPairOnly = settingBool(before, Keys::GPUPAIRONLY, false);

    Preferences dialog(&wrapper, this, nullptr);
    dialog.setFont(font());
    dialog.setObjectName("preferences");
    if (dialog.exec() != QDialog::Accepted) return;

    QSettings after;
    const int newThreads = settingInt(after, Keys::NTHREADS, nthreads);
    const int newAccel = settingInt(after, Keys::ACCELERATOR, 0);
    const int newPrec = settingInt(after, Keys::INTELPREC, 1);
    bool restart = newThreads != oldThreads || newAccel != oldAccel || newPrec != oldPrec;
    if (!restart)
        restart = settingBool(after, Keys::ECHO, false) != oldEcho
                  || settingBool(after, Keys::CITE, false) != oldCite
                  || settingBool(after, Keys::GPUNEIGH, true) != oldNeigh
                  || settingBool(after, Keys::GPUPAIRONLY, false) != oldPairOnly;
    if (restart) {
        abortRun();
        closeVarnokInstance();
        nthreads = (newAccel == 0 || newAccel == 1 || newThreads <= 0) ? 1 : newThreads;
        setOmpThreads(nthreads);
    }
    if (imageWindow && engineOpen() && !runInProgress() && wrapper.extractSetting("box_exist") != 0)
        imageWindow->createImage();
    after.beginGroup(Keys::GROUP_REFORMAT);
    editor->reformatOnReturn = settingBool(after, Keys::RETURN, false);
    editor->automaticCompletion = settingBool(after, Keys::AUTOMATIC, true);
}

// The run life cycle, restart files, snapshots, outside viewers, the input check and
// the input-script variables are in varnokgui_run.cpp.

