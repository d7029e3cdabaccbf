// The snapshot viewer: a picture of the engine's current system drawn by the engine's
// own image command, with a toolbar and side panel that turn, zoom and restyle it.
// The window is a thin layer over the plain state in viewerstate.h, the render in
// rendercycle.h and the engine seam in renderengine.h; each settings dialog is a
// class of its own that takes the state and returns a record the rules in
// dialogrules.h and graphicstables.h apply.
#pragma once

#include "snapshot/colorscheme.h"
#include "snapshot/rowbuilders.h"
#include "snapshot/viewerstate.h"

#include <QDialog>
#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QBoxLayout;
class QLabel;
class QMenuBar;
class QScrollArea;
class QTemporaryDir;
class QShowEvent;
class RenderEngine;
class ViewHost;
class VarnokWrapper;

class ImageViewer : public QDialog, private ViewerState
{
    Q_OBJECT

public:
    ImageViewer(const QString &fileName, VarnokWrapper *wrapper, ViewHost *mainWindow,
                QWidget *parent = nullptr);
    ~ImageViewer() override;

    // Renders at once (the main window calls it after its preferences changed).
    void createImage();
    // Renders on the next turn of the event loop; requests made before then are
    // served by one render.
    void requestRender();

    bool hasAutobonds();

    // For observers of the viewer (and its tests).
    const ViewerState &state() const { return *this; }
    const QImage &currentImage() const { return image; }
    QString currentGroup() const { return group; }
    QString currentMolecule() const { return molecule; }
    QString currentDumpId() const { return dumpId; }
    QString lastDumpArguments() const { return lastDumpArgs; }
    QString lastDumpModifyText() const { return lastDumpModify; }
    const QStringList &peratomPropertyNames() const { return peratomProperties; }
    int renderCount() const { return renders; }
    // The private folder the pictures are written into; empty before the first render.
    QString renderFolder() const;
    // Replaces the engine seen by renders (a test observes the commands this way).
    void setRenderEngine(std::unique_ptr<RenderEngine> engine);

    void updatePeratom();
    void syncAtomSizeWidgets();

    // Compute, fix and region records kept in step with the engine; they enable the
    // Compute/Fix and Regions buttons when there is something to draw.
    void updateFixes();
    void updateRegions();
    const std::map<std::string, ImageInfo *> &computeGraphics() const { return computeImages; }
    const std::map<std::string, ImageInfo *> &fixGraphics() const { return fixImages; }
    const std::map<std::string, RegionInfo *> &regionGraphics() const { return regionImages; }

public Q_SLOTS:
    void saveAs();
    void copy();
    void quit();
    void getHelp();
    void setAtomSize();
    void setBondSize();
    void editSize();
    void resetView();
    void resetWindowSize();
    void toggleSsao();
    void toggleAnti();
    void toggleDepthcue();
    void toggleDefocus();
    void toggleShiny();
    void toggleVdw();
    void toggleBond();
    void setBondcut();
    void vdwbondSync();
    void acolorSync();
    void toggleBox();
    void toggleAxes();
    void doZoomIn();
    void doZoomOut();
    void doRotLeft();
    void doRotRight();
    void doRotUp();
    void doRotDown();
    void doRecenter();
    void cmdToClipboard();
    void globalSettings();
    void atomSettings();
    void fixSettings();
    void regionSettings();
    void resetColors();
    void loadColors();
    void saveColors();
    void colorSettings();
    void changeGroup(int index);
    void changeMolecule(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void loadStyleTables();
    QBoxLayout *buildToolbar();
    QBoxLayout *buildSidePanel();
    void readImageSettings();
    void createActions();
    void updateActions();
    void adjustWindowSize();
    void setRenderStatus(bool active);
    // The toolbar's toggle buttons brought into line with the state.
    void syncToolbar();
    void syncBondSizeWidgets(bool shown);
    // Flips a toggle member from its checkable sender; false when the sender is not one.
    bool flipToggle(bool &member);
    void openHelpPage(const QString &page);
    SceneLights sceneLights() const;
    void setSceneLights(const SceneLights &lights);
    bool engineBusy() const;
    // Everything the viewer needs of the main window goes through here.
    ViewHost *host() const { return mainWindow; }

    QImage image;
    QMenuBar *menuBar = nullptr;
    QLabel *imageLabel = nullptr;
    QScrollArea *scrollArea = nullptr;
    QSize fittedSize{-1, -1};
    QAction *saveAsAction = nullptr;
    QAction *copyAction = nullptr;
    QAction *cmdAction = nullptr;

    QMap<QString, QString> fixHelpPages;
    QMap<QString, QString> computeHelpPages;
    QStringList computeImageStyles;
    QStringList fixImageStyles;
    QStringList peratomProperties;

    ViewHost *mainWindow = nullptr;
    QString group = QStringLiteral("all");
    QString molecule = QStringLiteral("none");
    QString fileName;
    QString lastDumpArgs;
    QString lastDumpModify;
    QString dumpId = QStringLiteral("WRITE_DUMP");

    bool closing = false;
    bool renderPending = false;
    int renders = 0;
    std::unique_ptr<QTemporaryDir> scratch;
    std::unique_ptr<RenderEngine> engine;
};
