/*
 * An image viewer that renders the engine's current system through a render engine into a scratch
 * folder and shows the picture in a scroll area, with menus, a toolbar, a side panel and settings
 * dialogs. The viewer's members hold the drawing state. Each dialog is built from that state and
 * returns an input record on Apply; the matching apply function writes it back, and createImage
 * renders again. Rendering is skipped while the engine runs or the window is closing. Compute, fix
 * and region tables are refreshed from the engine before their dialogs open, and their records are
 * deleted in the destructor.
 */
#include "snapshot/imageviewer.h"

#include "core/constants.h"
#include "core/fileutils.h"
#include "core/imageexport.h"
#include "core/layoutmode.h"
#include "core/messages.h"
#include "core/openurl.h"
#include "core/shortcutregistry.h"
#include "core/smallwidgets.h"
#include "core/viewchrome.h"
#include "core/viewhost.h"
#include "core/windowplacement.h"
#include "snapshot/atomsettingsdialog.h"
#include "snapshot/colorscheme.h"
#include "snapshot/computefixdialog.h"
#include "snapshot/dialogrules.h"
#include "snapshot/dumpimagecommand.h"
#include "snapshot/globalsettingsdialog.h"
#include "snapshot/graphicstables.h"
#include "snapshot/regionsdialog.h"
#include "snapshot/rendercycle.h"
#include "snapshot/typecolorsdialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const QString RENDER_ERROR_TITLE = QStringLiteral("Image Viewer File Creation Error");

} // namespace

ImageViewer::ImageViewer(const QString &fileName, VarnokWrapper *wrapper, ViewHost *mainWindow,
                         QWidget *parent)
    : QDialog(parent), menuBar(new QMenuBar), imageLabel(new QLabel), scrollArea(new QScrollArea),
      mainWindow(mainWindow), fileName(fileName), engine(std::make_unique<RenderEngine>(wrapper))
{
    imageLabel->setBackgroundRole(QPalette::Base);
    imageLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    imageLabel->setScaledContents(false);
    scrollArea->setBackgroundRole(QPalette::Dark);
    scrollArea->setWidget(imageLabel);
    scrollArea->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    scrollArea->hide();

    loadStyleTables();
    readImageSettings();
    // When the engine reports a lattice spacing, it replaces the stored atom size.
    if (const auto lattice = engine->globalDouble("xlattice")) atomSize = *lattice;

    auto *body = new QHBoxLayout;
    body->addWidget(scrollArea, 10);
    body->addLayout(buildSidePanel());
    body->setSpacing(6);
    auto *mainLayout = new QVBoxLayout;
    mainLayout->addLayout(buildToolbar());
    mainLayout->addLayout(body);
    mainLayout->setSpacing(6);

    setProgramIcon(this);
    setWindowTitle(QStringLiteral("VARNOK-GUI - Image Viewer - ") + QFileInfo(fileName).fileName());

    // The widgets must be findable before the first render, so the layout is set now.
    setLayout(mainLayout);
    createActions();
    // resetView re-reads the stored settings, updates the toolbar widgets by name and renders the
    // first picture.
    resetView();

    syncToolbar();
    // The vdW button needs atoms to be shown and some source of sizes: known elements, a per-atom
    // radius or pair diameters.
    if (auto *vdw = findChild<QPushButton *>(QStringLiteral("vdw")))
        vdw->setEnabled(showAtoms && (elementsKnown || hasRadius || hasPairDiameters));
    if (auto *bond = findChild<QPushButton *>(QStringLiteral("autobond"))) bond->setEnabled(hasAutobonds());

    scrollArea->show();
    updateActions();
    mainLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    adjustWindowSize();
    updateFixes();
    updateRegions();
    menuBar->setFocus();
    // The size boxes and the group and molecule widgets, together with their direct children, get
    // the viewer as event filter; widgets that are not found are skipped.
    for (const char *name : {"xsize", "ysize", "group", "molecule"}) {
        auto *w = findChild<QWidget *>(QLatin1String(name));
        if (!w) continue;
        w->installEventFilter(this);
        for (QObject *child : w->children()) child->installEventFilter(this);
    }
    installEventFilter(this);
    applyWindowFlags(this);
}

// Unparseable style table lines are reported on stderr. A missing resource leaves the style lists
// empty, so no compute or fix ever gets a record. The help index is parsed second because it takes
// the style lists as input.
void ImageViewer::loadStyleTables()
{
    QFile table(QStringLiteral(":/image_style.table"));
    if (table.open(QIODevice::ReadOnly)) {
        const ImageStyleTable styles = parseImageStyleTable(table.readAll());
        computeImageStyles = styles.computeStyles;
        fixImageStyles = styles.fixStyles;
        for (const QString &bad : styles.badLines) fprintf(stderr, "unhandled image style: %s\n", qPrintable(bad));
    }
    QFile index(QStringLiteral(":/help_index.table"));
    if (index.open(QIODevice::ReadOnly))
        parseHelpIndex(index.readAll(), computeImageStyles, fixImageStyles, computeHelpPages, fixHelpPages);
}

ImageViewer::~ImageViewer()
{
    // Set before the tables are freed, so createImage returns at once if it is reached during
    // teardown.
    closing = true;
    for (auto &entry : computeImages) delete entry.second;
    for (auto &entry : fixImages) delete entry.second;
    for (auto &entry : regionImages) delete entry.second;
    computeImages.clear();
    fixImages.clear();
    regionImages.clear();
}

QString ImageViewer::renderFolder() const
{
    // Empty until the first render creates the scratch folder, and again after creating it failed.
    return scratch ? scratch->path() : QString();
}

void ImageViewer::setRenderEngine(std::unique_ptr<RenderEngine> replacement)
{
    // A null replacement is ignored, so `engine`, created in the constructor, never becomes null.
    if (replacement) engine = std::move(replacement);
}

void ImageViewer::readImageSettings()
{
    QSettings settings;
    // Without an engine the viewer assumes a 3d system.
    const int dimension = engine->hasEngine() ? engine->setting("dimension") : 3;
    readViewerSettings(*this, settings, dimension, engine->setting("molecule_flag"));
}

bool ImageViewer::engineBusy() const
{
    return engine->isRunning();
}

void ImageViewer::resetColors()
{
    resetViewerColors(*this);
}

SceneLights ImageViewer::sceneLights() const
{
    return {ambientLight, keyLight, fillLight, backLight};
}

void ImageViewer::setSceneLights(const SceneLights &lights)
{
    ambientLight = lights.ambient;
    keyLight = lights.key;
    fillLight = lights.fill;
    backLight = lights.back;
}

void ImageViewer::saveColors()
{
    saveJsonColors(this, typeColorsToJson(typeColors), lightsToJson(sceneLights()));
}

void ImageViewer::loadColors()
{
    SceneLights lights = sceneLights();
    // The lights are edited on a copy and stored only when the scheme was applied; on failure
    // nothing is stored and nothing is rendered.
    if (!applyColorScheme(loadJsonColors(this), typeColors, lights)) return;
    setSceneLights(lights);
    createImage();
}

void ImageViewer::colorSettings()
{
    // Needs type colours, an idle engine and at least one atom type.
    if (typeColors.isEmpty() || !engine->hasEngine() || engineBusy()) return;
    const int ntypes = engine->setting("ntypes");
    if (ntypes <= 0) return;
    TypeColorsDialog dialog(typeColors, ntypes, sceneLights());
    const int result = dialog.exec();
    if (result == QDialog::Rejected) return;
    // The dialog's extra result code ResetColors restores the default colours instead of taking
    // the dialog's rows and lights.
    if (result == TypeColorsDialog::ResetColors) {
        resetColors();
    } else {
        setSceneLights(dialog.lights());
        applyTypeColorRows(typeColors, dialog.rows());
    }
    createImage();
}

void ImageViewer::createActions()
{
    auto *fileMenu = new QMenu(QStringLiteral("&File"), this);
    fileMenu->setObjectName(Cfg::VIEW_FILE_MENU);
    saveAsAction = addMenuAction(fileMenu, "&Save As...", ":/icons/document-save-as.svg", this,
                                 &ImageViewer::saveAs);
    scopeShortcut(this, saveAsAction, QKeySequence(Qt::CTRL | Qt::Key_S));
    saveAsAction->setEnabled(false);
    fileMenu->addSeparator();
    copyAction = addMenuAction(fileMenu, "Copy &Image", ":/icons/edit-copy.svg", this, &ImageViewer::copy);
    scopeShortcut(this, copyAction, QKeySequence::Copy);
    copyAction->setEnabled(false);
    cmdAction = addMenuAction(fileMenu, "Copy &dump image command", ":/icons/file-clipboard.svg", this,
                              &ImageViewer::cmdToClipboard);
    scopeShortcut(this, cmdAction, QKeySequence(Qt::CTRL | Qt::Key_D));
    fileMenu->addSeparator();
    addMenuAction(fileMenu, "&Load Colors from JSON...", ":/icons/document-open.svg", this,
                  &ImageViewer::loadColors);
    addMenuAction(fileMenu, "S&ave Colors to JSON...", ":/icons/document-save.svg", this,
                  &ImageViewer::saveColors);
    auto *resetAction = addMenuAction(fileMenu, "&Reset Colors", ":/icons/system-restart.svg", this,
                                      &ImageViewer::resetColors);
    connect(resetAction, &QAction::triggered, this, &ImageViewer::createImage);
    fileMenu->addSeparator();
    auto *closeAction = addMenuAction(fileMenu, "&Close", ":/icons/window-close.svg", this, &QWidget::close);
    scopeShortcut(this, closeAction, QKeySequence(Qt::CTRL | Qt::Key_W));
    auto *quitAction = addMenuAction(fileMenu, "&Quit", ":/icons/application-exit.svg", this,
                                     &ImageViewer::quit);
    scopeShortcut(this, quitAction, QKeySequence(Qt::CTRL | Qt::Key_Q));
    installViewMenuBar(menuBar, fileMenu, host() ? host()->sharedMenus() : QList<QMenu *>());
}

void ImageViewer::updateActions()
{
    // Save and copy become available only once an image exists.
    saveAsAction->setEnabled(!image.isNull());
    copyAction->setEnabled(!image.isNull());
}

void ImageViewer::setRenderStatus(bool active)
{
    // The label keeps its busy and idle pixmaps in the properties activePix and idlePix.
    if (auto *label = findChild<QLabel *>(QStringLiteral("renderstatus")))
        label->setPixmap(label->property(active ? "activePix" : "idlePix").value<QPixmap>());
}

void ImageViewer::requestRender()
{
    // Coalesces requests: any number of calls before the event loop runs yield one render. A
    // direct createImage in between clears renderPending, so the queued call then does nothing.
    if (renderPending) return;
    renderPending = true;
    QTimer::singleShot(0, this, [this]() {
        if (renderPending) createImage();
    });
}

void ImageViewer::createImage()
{
    renderPending = false;
    if (closing || engineBusy()) return;
    // The scratch folder is created on first use and kept. If it cannot be created, the pointer is
    // reset, a warning is shown, and the next render tries again.
    if (!scratch) {
        scratch = std::make_unique<QTemporaryDir>(scratchTemplate(Scratch::SNAPSHOT));
        if (!scratch->isValid()) {
            const QString reason = scratch->errorString();
            scratch.reset();
            warning(this, RENDER_ERROR_TITLE, QStringLiteral("Cannot create a folder for the image:"),
                    reason.toHtmlEscaped());
            return;
        }
    }

    setRenderStatus(true);
    // Repaints at once, so the busy indicator is visible before the blocking render starts.
    repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RenderRequest request;
    request.view = viewParams(*this);
    request.group = group;
    request.molecule = molecule;
    request.dumpId = dumpId;
    request.folder = scratch->path();
    request.baseName = snapshotBaseName(fileName);
    request.moleculeFlag = engine->setting("molecule_flag") == 1;
    const RenderResult result = renderSnapshot(*engine, request);
    QApplication::restoreOverrideCursor();
    // Nothing reached the engine, so the picture and the stored dump state stay as they were.
    if (!result.sent) {
        setRenderStatus(false);
        return;
    }
    ++renders;

    // The dump arguments and the learned atom facts are kept even when the image failed.
    // cmdToClipboard relies on lastDumpArgs and lastDumpModify.
    lastDumpArgs = result.dumpArgs;
    lastDumpModify = result.dumpModify;
    dumpId = result.dumpId;
    atomColor = result.params.atomColor;
    elementsKnown = result.params.elementsKnown;
    hasRadius = result.params.hasRadius;
    hasPairDiameters = result.params.hasPairDiameters;
    syncAtomSizeWidgets();

    if (result.error.isEmpty()) {
        // A run without error but also without an image keeps the previous picture.
        if (!result.image.isNull()) {
            image = result.image;
            imageLabel->setPixmap(QPixmap::fromImage(image));
            imageLabel->setMinimumSize(image.size());
            imageLabel->resize(image.size());
            adjustWindowSize();
            updateActions();
        }
        setRenderStatus(false);
        repaint();
        return;
    }
    setRenderStatus(false);
    // An invalid-handle error is not reported to the user; any other engine error is shown
    // HTML-escaped as code.
    if (!result.error.contains(QLatin1String("Invalid VARNOK handle")))
        warning(this, RENDER_ERROR_TITLE, QStringLiteral("VARNOK failed to create the image:"),
                QStringLiteral("<code>%1</code>").arg(result.error.toHtmlEscaped()));
}

bool ImageViewer::hasAutobonds()
{
    // Automatic bonds need an engine and a pair style other than none.
    if (!engine->hasEngine()) return false;
    const QString style = engine->globalText("pair_style");
    return !style.isEmpty() && style != QLatin1String("none");
}

void ImageViewer::adjustWindowSize()
{
    // Nothing is done while docked or before both image sizes are positive. The size limit is 80%
    // of the available width minus 150 and 90% of the height minus 100: a 1920×1080 area gives
    // 1386×872.
    if (dockedLayout() || xsize <= 0 || ysize <= 0) return;
    const QScreen *s = screen() ? screen() : QApplication::primaryScreen();
    if (!s) return;
    const QSize avail = s->availableSize();
    fittedSize = fitViewerWindow(this, scrollArea, QSize(xsize, ysize),
                                 QSize(4 * avail.width() / 5 - 150, 9 * avail.height() / 10 - 100),
                                 fittedSize);
}

void ImageViewer::resetWindowSize()
{
    // -1 is the same "not yet fitted" marker that showEvent checks.
    fittedSize = QSize(-1, -1);
    adjustWindowSize();
}

void ImageViewer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A first show without a fitted size schedules the fit for when control returns to the event
    // loop.
    if (fittedSize.width() < 0 || fittedSize.height() < 0)
        QTimer::singleShot(0, this, &ImageViewer::adjustWindowSize);
}

void ImageViewer::quit()
{
    if (host()) host()->quit();
}

void ImageViewer::saveAs()
{
    exportImage(this, &image, QStringLiteral("ImageViewer"), defaultFileStem(fileName) + ".png");
}

void ImageViewer::copy()
{
    QClipboard *clip = QGuiApplication::clipboard();
    if (!clip || image.isNull()) {
        fprintf(stderr, "Copy image to clipboard currently not available\n");
        return;
    }
    clip->setImage(image, QClipboard::Clipboard);
    if (clip->supportsSelection()) clip->setImage(image, QClipboard::Selection);
}

void ImageViewer::cmdToClipboard()
{
    CopiedCommandInput in;
    in.dumpArgs = lastDumpArgs;
    in.dumpModify = lastDumpModify;
    in.group = group;
    in.bondColor = bondColor;
    // Whether bonds are coloured by value depends on the molecular flag of the system.
    in.bondByValue = bondByValue(*this, engine->setting("molecule_flag"));
    in.png = engine->pngSupport();
    in.jpeg = engine->jpegSupport();
    const QString text = copiedDumpCommand(in);
    QClipboard *clip = QGuiApplication::clipboard();
    if (!clip) {
        // Without a clipboard the command is written to stderr instead.
        fprintf(stderr, "# customized dump image command:\n%s", qPrintable(text));
        return;
    }
    clip->setText(text, QClipboard::Clipboard);
    if (clip->supportsSelection()) clip->setText(text, QClipboard::Selection);
}

void ImageViewer::getHelp()
{
    if (const QObject *button = sender()) openHelpPage(button->objectName());
}

void ImageViewer::openHelpPage(const QString &page)
{
    // The box naming the address belongs over the window whose Help was pressed: the
    // viewer's own, or a settings dialog's.
    const auto *asking = qobject_cast<const QWidget *>(sender());
    QWidget *parent = asking ? asking->window() : this;
    openUrlOrWarn(parent, helpUrl(page, engine->hasEngine(), engine->globalText("git_branch")));
}

void ImageViewer::resetView()
{
    readImageSettings();
    // Stored settings replace the current ones and custom colouring is dropped. The autobond
    // button is checked only when autobonds are both configured and possible, and the group goes
    // back to all before re-rendering.
    customColoring = false;

    if (auto *x = findChild<QSpinBox *>(QStringLiteral("xsize"))) x->setValue(xsize);
    if (auto *y = findChild<QSpinBox *>(QStringLiteral("ysize"))) y->setValue(ysize);
    syncToolbar();
    const bool bondsPossible = hasAutobonds();
    if (auto *button = findChild<QPushButton *>(QStringLiteral("autobond"))) {
        button->setEnabled(bondsPossible);
        button->setChecked(autobond && bondsPossible);
    }
    if (auto *cut = findChild<QLineEdit *>(QStringLiteral("bondcut"))) {
        cut->setEnabled(autobond && bondsPossible);
        cut->setText(g6(bondcut));
    }
    if (auto *groupCombo = findChild<QComboBox *>(QStringLiteral("group")))
        groupCombo->setCurrentText(QStringLiteral("all"));
    createImage();
}

void ImageViewer::updatePeratom()
{
    if (engineBusy()) return;
    // The list depends on whether the last render found element names, as well as on the engine's
    // per-atom facts.
    peratomProperties = peratomPropertyList(elementsKnown, engine->peratomFacts());
}

void ImageViewer::acolorSync()
{
    // Brings the colour choices of the sibling widgets in line with the combo box that changed.
    if (auto *source = qobject_cast<QComboBox *>(sender())) syncAtomColorChoices(source->parentWidget(), source);
}

void ImageViewer::vdwbondSync()
{
    auto *source = qobject_cast<QCheckBox *>(sender());
    if (!source) return;
    std::optional<bool> molecular;
    // While the engine is busy, `molecular` stays unset, so the sync is not told either way.
    if (!engineBusy()) molecular = engine->setting("molecule_flag") == 1;
    syncVdwAndAutobonds(source->parentWidget(), source, molecular);
}

void ImageViewer::globalSettings()
{
    // The engine is busy with a run: its dimension cannot be asked, nor a picture made.
    if (engineBusy()) return;
    // In 2d the dialog fixes the view angles and the camera's z direction; without an engine, 3d
    // is assumed.
    GlobalSettingsDialog dialog(*this, engine->hasEngine() ? engine->setting("dimension") : 3);
    connect(&dialog, &SnapshotDialog::helpRequested, this, &ImageViewer::openHelpPage);
    if (dialog.exec() != QDialog::Accepted) return;
    // The dialog input is written into the viewer, the toolbar is brought in line with it, and
    // only then is the picture rendered again.
    applyGlobalSettings(*this, dialog.input());
    syncToolbar();
    createImage();
}

void ImageViewer::atomSettings()
{
    // During a run the engine can neither be asked what the system holds nor draw it.
    if (engineBusy()) return;
    updatePeratom();
    AtomDialogFacts facts;
    facts.peratomProperties = peratomProperties;
    facts.molecular = engine->setting("molecule_flag") == 1;
    facts.bodies = engine->setting("body_flag") == 1;
    facts.ellipsoids = engine->setting("ellipsoid_flag") == 1;
    facts.lines = engine->setting("line_flag") == 1;
    facts.tris = engine->setting("tri_flag") == 1;
    facts.autobondsPossible = hasAutobonds();
    facts.neighCutmax = engine->globalDouble("neigh_cutmax").value_or(0.0);
    // Without molecular topology there are no bonds to draw, whatever the outcome.
    if (!facts.molecular) showBonds = false;

    AtomSettingsDialog dialog(*this, facts);
    connect(&dialog, &SnapshotDialog::helpRequested, this, &ImageViewer::openHelpPage);
    if (dialog.exec() != QDialog::Accepted) return;
    // The returned record says which toolbar widgets must change; each widget is updated only if
    // it is found by name.
    const AtomToolbarSync sync = applyAtomSettings(*this, dialog.input(), facts.autobondsPossible);

    if (auto *button = findChild<QPushButton *>(QStringLiteral("vdw"))) {
        button->setEnabled(sync.vdwEnabled);
        button->setChecked(sync.vdwChecked);
    }
    auto *atomField = findChild<QLineEdit *>(QStringLiteral("atomSize"));
    setShownEnabled(atomField, sync.atomSizeShown);
    setShownEnabled(findChild<QLabel *>(QStringLiteral("AtomLabel")), sync.atomSizeShown);
    if (atomField && sync.atomSizeShown) atomField->setText(atomDiameter);
    // The autobond button and cut-off field are touched only when the dialog reports that autobond
    // changed.
    if (sync.autobondTouched) {
        setChecked(this, "autobond", autobond);
        if (auto *field = findChild<QLineEdit *>(QStringLiteral("bondcut"))) {
            field->setEnabled(autobond);
            field->setText(g6(bondcut));
        }
    }
    syncBondSizeWidgets(sync.bondSizeShown);
    if (sync.shinyOff) setChecked(this, "shiny", false);
    createImage();
}

void ImageViewer::fixSettings()
{
    updateFixes();
    // The tables are refreshed before the empty check, so computes and fixes added since the last
    // render are listed.
    if ((computeImages.empty() && fixImages.empty()) || engineBusy()) return;
    ComputeFixDialog dialog(computeImages, fixImages, computeHelpPages, fixHelpPages);
    connect(&dialog, &SnapshotDialog::helpRequested, this, &ImageViewer::openHelpPage);
    if (dialog.exec() != QDialog::Accepted) return;
    // Rows of IDs that vanished while the dialog was open are ignored by applyGraphicsRows.
    applyGraphicsRows(computeImages, dialog.computeRows());
    applyGraphicsRows(fixImages, dialog.fixRows());
    createImage();
}

void ImageViewer::regionSettings()
{
    updateRegions();
    if (regionImages.empty() || engineBusy()) return;
    RegionsDialog dialog(regionImages);
    connect(&dialog, &SnapshotDialog::helpRequested, this, &ImageViewer::openHelpPage);
    if (dialog.exec() != QDialog::Accepted) return;
    applyRegionRows(regionImages, dialog.rows());
    createImage();
}

void ImageViewer::updateFixes()
{
    if (!engine->hasEngine() || engineBusy()) return;
    // Existence is checked through the render engine; records of IDs it denies are deleted before
    // new ones are merged.
    dropVanished(computeImages, [this](const std::string &id) { return engine->hasId("compute", id); });
    dropVanished(fixImages, [this](const std::string &id) { return engine->hasId("fix", id); });
    const QString listing = engine->commandOutput(QStringLiteral("info computes fixes"));
    mergeComputeFixListing(computeImages, fixImages, parseComputeFixListing(listing), computeImageStyles,
                           fixImageStyles);
    if (auto *button = findChild<QPushButton *>(QStringLiteral("image_styles")))
        button->setEnabled(!computeImages.empty() || !fixImages.empty());
}

void ImageViewer::updateRegions()
{
    if (!engine->hasEngine() || engineBusy()) return;
    dropVanished(regionImages, [this](const std::string &id) { return engine->hasId("region", id); });
    // New regions take their colour from their index in the engine's list of region names.
    mergeRegionNames(regionImages, engine->idNames("region"));
    if (auto *button = findChild<QPushButton *>(QStringLiteral("regions"))) button->setEnabled(!regionImages.empty());
}
